#!/usr/bin/env bash
# Installs what is missing (apt-get), builds tamboril, and runs the main job
# on the example data. Safe to run again: it installs only what is missing
# and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/packages.txt
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

jobs=$(nproc)
# A failed configure step names the packages it lacked.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Release (-O3) runs identify about 10 % faster than RelWithDebInfo (-O2) on
# one thread; -g keeps the debug information, which changes no code.
if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g" >"$log" 2>&1; then
  cat "$log" >&2
  echo >&2
  needed=$(bash scripts/missing_packages.sh "$log")
  absent=()
  while IFS=$'\t' read -r pkg what state; do
    [[ -z "$pkg" ]] && continue
    echo "The configure step failed: it did not find $what (Debian package $pkg, $state)." >&2
    [[ "$state" == "not installed" ]] && absent+=("$pkg")
  done <<<"$needed"
  if ((${#absent[@]})); then
    echo "Install the missing package(s) with: apt-get install ${absent[*]}" >&2
    echo "and add them to scripts/packages.txt." >&2
  elif [[ -z "$needed" ]]; then
    echo "The configure step failed (messages above); scripts/packages.txt lists the packages it needs." >&2
  fi
  exit 1
fi
cmake --build build -j "$jobs"

# The main job: identify a CEGH model from the weekly example.
out="$root/out"
mkdir -p "$out"
if [[ "${1:-}" == "--window" && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/app/tamboril ]]; then
  (cd "$out" && exec "$root/build/app/tamboril")
  exit 0
fi
example=examples/co2_semanal.txt
if build/cli/tamboril-cli --help | grep -q '^  identify '; then
  echo "== tamboril-cli identify $example (outputs in $out)"
  build/cli/tamboril-cli -C "$out" identify "$example"
  ls -l "$out"
else
  echo "== tamboril-cli load $example"
  build/cli/tamboril-cli load "$example"
fi
