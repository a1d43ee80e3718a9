#!/usr/bin/env bash
# Remakes the program's pictures from the vector drawings beside this script.
# Needs ImageMagick (Debian package imagemagick); the results are committed,
# so a build never needs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
im=/usr/bin/convert   # the real ImageMagick, not a wrapper earlier on PATH
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Each icon size is rendered from the drawing at four times its size and then
# reduced, so edges stay clean at 16 pixels too.
for size in 48 32 24 16; do
  "$im" -background none -density $((72 * size * 4 / 256)) "$here/icon.svg" \
    -filter Lanczos -resize "${size}x${size}" "PNG32:$tmp/icon-$size.png"
done
"$im" "$tmp"/icon-48.png "$tmp"/icon-32.png "$tmp"/icon-24.png "$tmp"/icon-16.png "$out/vrbolan.ico"
echo "wrote $out/vrbolan.ico"
