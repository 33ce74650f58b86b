#!/bin/bash
# Prints the commands of the sh code blocks of a Markdown file, in order.
# usage: guide_commands.sh FILE.md
set -euo pipefail
awk '/^```sh[[:space:]]*$/ { on = 1; next } /^```/ { on = 0; next } on { print }' "$1"
