#!/bin/bash
# Lists the lines of the command line's help that the Spanish catalogue
# (po/es.po) does not translate yet: the lines that --help prints alike in
# English and in Spanish and that hold words, per command. Each one is a
# msgid to add (an option's help line, or the part of a command's help it
# belongs to); option names and file names alone are left out.
# usage: untranslated_texts.sh TAMBORIL_CLI
# (lines of file names or of a command's own output, such as load's
# summary, are listed too: they stay as they are)
set -euo pipefail
cli=$1
help() { env -u LC_ALL -u LANGUAGE LC_MESSAGES="$1" "$cli" ${2:+"$2"} --help; }
commands=$(help en_US.UTF-8 | sed -n '/^Commands:/,/^$/p' | awk 'NF >= 2 { print $1 }')
for name in "" $commands; do
  # Lines alike in both, with at least three words of letters.
  grep -Fxf <(help en_US.UTF-8 "$name") <(help C.UTF-8 "$name") |
    grep -E '([[:alpha:]]{2,}[^[:alpha:]]+){3}' |
    sed "s/^/${name:-overview}: /" || true
done
