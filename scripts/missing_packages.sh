#!/usr/bin/env bash
# missing_packages.sh CMAKE_LOG: names the Debian packages whose absence
# made the configure step fail, read from CMake's messages, one line each:
#   PACKAGE<TAB>WHAT CMAKE LOOKED FOR<TAB>installed|not installed
# A dependency comes before what needs it (Qt6OpenGL before Qt6Charts).
# Prints nothing when the log names nothing it knows.
set -euo pipefail
log=$1

# What CMake looked for -> the Debian 12 package that provides it.
package_of() {
  case "$1" in
    Qt6 | Qt6Core | Qt6Gui | Qt6Widgets | Qt6Test | Qt6DBus | Qt6Network | Qt6Concurrent) echo qt6-base-dev ;;
    Qt6OpenGL | Qt6OpenGLWidgets) echo libqt6opengl6-dev ;;
    Qt6Charts) echo qt6-charts-dev ;;
    Qt6Svg | Qt6SvgWidgets) echo qt6-svg-dev ;;
    GTest) echo libgtest-dev ;;
    GMock) echo libgmock-dev ;;
    benchmark) echo libbenchmark-dev ;;
    OpenGL | GL | WrapOpenGL) echo libgl1-mesa-dev ;;
    Ninja) echo ninja-build ;;
    CXX) echo g++ ;;
    *) echo "" ;;
  esac
}

# CMake wraps its messages: the log is read as one line. A "dependency X
# could not be found" is put before the component that needed it.
joined=$(tr '\n' ' ' <"$log" | tr -s ' ')
names=$(
  grep -oE 'dependency [A-Za-z0-9_]+ could not be found|provided by "[A-Za-z0-9_]+"|Qt component "[A-Za-z0-9_]+"|Could NOT find [A-Za-z0-9_]+|program corresponding to "Ninja"|No CMAKE_CXX_COMPILER could be found' \
    <<<"$joined" | tr -d '"' |
    awk '/^dependency/ {print 0, $2; next}
         /^provided by/ {print 1, $3; next}
         /^Qt component/ {print 1, "Qt6" $3; next}
         /^Could NOT find/ {print 1, $4; next}
         /Ninja$/ {print 1, "Ninja"; next}
         /CXX_COMPILER/ {print 1, "CXX"}' |
    sort -s -k1,1 | awk '!seen[$2]++ {print $2}' || true
)

declare -A done_packages=()
for name in $names; do
  pkg=$(package_of "$name")
  [[ -z "$pkg" || -n "${done_packages[$pkg]:-}" ]] && continue
  done_packages[$pkg]=1
  state="not installed"
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" && state=installed
  printf '%s\t%s\t%s\n' "$pkg" "$name" "$state"
done
