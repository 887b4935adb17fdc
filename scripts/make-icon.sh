#!/usr/bin/env bash
# Makes app/share/limu.ico, the Windows program's icon, from the project's drawing
# app/share/limu.svg: the sizes Windows shows (16 to 48 pixels for menus, lists and the task
# bar, 256 as PNG for large views), drawn with rsvg-convert and packed with icotool (Debian:
# librsvg2-bin, icoutils). The .ico is kept in the repository, so that a build on Windows, which
# has neither tool, has it too; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in rsvg-convert icotool; do
    command -v $tool >/dev/null || { echo "make-icon: $tool is missing (librsvg2-bin, icoutils)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=()
for size in 16 20 24 32 40 48 64; do
    rsvg-convert -w $size -h $size app/share/limu.svg -o "$work/$size.png"
    images+=("$work/$size.png")
done
rsvg-convert -w 256 -h 256 app/share/limu.svg -o "$work/256.png"
icotool -c -o app/share/limu.ico "${images[@]}" --raw="$work/256.png"
