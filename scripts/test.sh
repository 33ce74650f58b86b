#!/usr/bin/env bash
# Runs every test: the normal build (the window tests on the offscreen
# platform and, each under its own Xvfb server, on the X11 one); the
# Python package's pytest tests; its
# command-line end-to-end tests once
# more with the program under Valgrind's memcheck; the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer; the multi-threaded tests
# under ThreadSanitizer; then each fuzz target for 60 seconds in the
# sanitizer fuzz build (when clang++ is there).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The window tests run on X11 too, each starting its own Xvfb
# (tests/app/with_xvfb.sh); without it they would silently run offscreen only.
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is missing (Debian package xvfb): run bash scripts/setup.sh first" >&2
  exit 1
fi

# The build the set-up makes (scripts/setup.sh).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g" >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Python package's tests (python/tests), on the package of this build
# and its command line. pytest exits with 5 when it collected no test: the
# tests went missing, which is a failure too.
echo "== Python package tests"
python=$(cat build/python/interpreter 2>/dev/null || true)
if [ ! -d build/python/tamboril ] || [ -z "$python" ]; then
  echo "the Python package was not built (Debian packages pybind11-dev, python3-dev): run bash scripts/setup.sh first" >&2
  exit 1
fi
set +e
PYTHONPATH="$PWD/build/python" TAMBORIL_CLI="$PWD/build/cli/tamboril-cli" \
  "$python" -m pytest -q -p no:cacheprovider python/tests --junitxml=build/python/pytest.xml
status=$?
set -e
if [ "$status" -eq 5 ]; then
  echo "pytest collected no test in python/tests" >&2
  exit 1
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
pytests=$(sed -n 's/.*<testsuite [^>]*tests="\([0-9]*\)".*/\1/p' build/python/pytest.xml | head -1)

# The end-to-end tests run tamboril-cli through the wrapper (tests/testutil.cpp).
# Valgrind computes x87 long doubles in double precision, so the test of the
# evaluator's 17 printed digits of its 80-bit results cannot hold under it.
echo "== command-line tests under Valgrind memcheck"
TAMBORIL_CLI_WRAPPER="valgrind --error-exitcode=99 --leak-check=full -q --suppressions=$PWD/scripts/valgrind.supp" \
  ctest --test-dir build --output-on-failure -j "$jobs" -R '^cli_' -E '^cli_eval_test\.CliEval\.PrintsTheValue$'

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBORIL_SANITIZE=ON \
  -DTAMBORIL_BUILD_BENCH=OFF -DTAMBORIL_BUILD_PYTHON=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The passes that run on several threads, under ThreadSanitizer: the pool,
# the parallel reader and writers, the sums, the deferred commits, and the
# command line on several threads. Address-space randomisation is off for
# them (setarch -R): this sanitizer cannot map its shadow memory beside a
# layout randomised over the whole address space.
tsan_tests="core_thread_pool_test numeric_least_squares_test text_text_file_test text_disk_failures_test
  model_series_file_parallel_test
  model_cegh_model_parallel_test identification_gaussianisation_test identification_gaussianisation_sliding_test
  commands_synthesis_test commands_order_selection_test commands_concurrent_commands_test cli_threads_test"
tsan_filter="^($(echo $tsan_tests | tr ' ' '|'))\\."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBORIL_TSAN=ON -DTAMBORIL_BUILD_APP=OFF \
  -DTAMBORIL_BUILD_BENCH=OFF -DTAMBORIL_BUILD_PYTHON=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target tamboril-cli $tsan_tests
echo "== multi-threaded tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$tsan_filter"

if command -v clang++ >/dev/null; then
  for src in fuzz/*_fuzz.cpp; do
    target=$(basename "$src" _fuzz.cpp)
    echo "== fuzzing $target for 60 seconds"
    # Standard output and error of the target are closed: the model readers
    # warn there for every cache they set aside. Findings are still reported.
    bash scripts/fuzz.sh "$target" 60 -rss_limit_mb=512 -malloc_limit_mb=64 -close_fd_mask=3
  done
fi

# Every step above stops the script on a failure: reaching here means all passed.
total=$(ctest --test-dir build -N | sed -n 's/^Total Tests: *//p')
asan=$(ctest --test-dir build-asan -N | sed -n 's/^Total Tests: *//p')
tsan=$(ctest --test-dir build-tsan -N -R "$tsan_filter" | sed -n 's/^Total Tests: *//p')
echo
echo "tests: $((total + pytests + asan + tsan)) passed, 0 failed"
