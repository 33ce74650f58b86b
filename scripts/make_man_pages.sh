#!/bin/bash
# Writes the man pages of tamboril-cli and of each of its commands from
# their --help and --version texts (help2man), in the program's own
# language, Spanish (LC_ALL=C.UTF-8 selects it).
# usage: make_man_pages.sh TAMBORIL_CLI OUTDIR
set -euo pipefail
cli=$1
out=$2
mkdir -p "$out"
export LC_ALL=C.UTF-8
# help2man reads the program through a wrapper: "Usage:" starts the
# SYNOPSIS section (the help says "uso:"), and of --version only the
# first line, the version, is kept (the configuration line would otherwise
# land in the description).
wrapper=$(mktemp "${TMPDIR:-/tmp}/tamboril-man-XXXXXX")
trap 'rm -f "$wrapper"' EXIT
{
  echo '#!/bin/bash'
  echo 'if [[ " $* " == *" --version "* ]]; then'
  printf '  %q "$@" | head -n 1\n' "$cli"
  echo 'else'
  printf '  %q "$@" | sed -e "1s/^uso: /Usage: /"\n' "$cli"
  echo 'fi'
} >"$wrapper"
chmod +x "$wrapper"
help2man --no-info --no-discard-stderr --section=1 --locale=C.UTF-8 \
  --name="identifica modelos estocásticos CEGH a partir de archivos de datos de series" \
  --output="$out/tamboril-cli.1" "$wrapper"
# The commands are the lines under "Órdenes:" of the overview, up to the
# blank line after them.
"$cli" --help | sed -n '/^Órdenes:/,/^$/p' | awk 'NF >= 2 { print $1 }' | while read -r name; do
  summary=$("$cli" --help | awk -v n="$name" '$1 == n { $1 = ""; sub(/^ +/, ""); print; exit }')
  help2man --no-info --section=1 --locale=C.UTF-8 --name="$summary" \
    --help-option="$name --help" --version-option="$name --version" \
    --output="$out/tamboril-cli-$name.1" "$wrapper"
done
