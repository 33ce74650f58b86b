#!/bin/bash
# Regenerates the charts of docs/guide.md by running the guide's commands
# in a scratch copy and copying the pictures into docs/images.
# usage: scripts/make_doc_charts.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/examples" "$scratch/examples"
mkdir -p "$scratch/build"
ln -s "$build/cli" "$scratch/build/cli"
(cd "$scratch" && bash -e <("$root/scripts/guide_commands.sh" "$root/docs/guide.md")) >/dev/null
mkdir -p "$root/docs/images"
cp "$scratch"/trabajo/*.png "$root/docs/images/"
ls "$root/docs/images"
