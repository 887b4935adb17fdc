#!/usr/bin/env bash
# The Windows build against the Linux build of the same tree, on the same inputs: limu-tables.exe
# writes the five table files byte for byte as limu-tables does, looks every category up to the
# same output, and the GBK table, in a Qt that has no converter of its own, reads the table
# files and the saved pages to the same text. The whole real tree when the shared data is
# there, else the demo's sample export.
#   same_as_linux.sh <Linux build folder> <Windows build folder> <source folder> <shared data>
set -euo pipefail
linux=$1 windows=$2 source=$3 data=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export_file=$data/itemcats-2020-07-27.txt
build_options=(--replace U+00A0=U+0020) # the three names with a no-break space
if [ ! -f "$export_file" ]; then
    echo "no real category tree at $export_file: the demo's sample export instead"
    export_file=$source/tools/demo/sample-itemcats.txt
    build_options=()
fi
wine_run() { "$windows/wine-run.sh" "$@"; }
source "$source/tests/windows/comparisons.sh"

# A folder name with Chinese characters and a space, as a maker's Windows has them.
windows_tables="$work/类目 表格"
"$linux/tools/limu-tables" build "$export_file" --out "$work/linux" "${build_options[@]}" \
    >"$work/build-linux.txt"
wine_run "$windows/tools/limu-tables.exe" build "$export_file" --out "$windows_tables" \
    "${build_options[@]}" >"$work/build-windows.txt" ||
    different "limu-tables.exe build" "it ended with status $?; its output ends:
$(tail -n 3 "$work/build-windows.txt")"
grep -E '^(categories|verified)' "$work/build-linux.txt"
for file in "$work"/linux/*; do
    same "$(basename "$file")" "$file" "$windows_tables/$(basename "$file")"
done

# Every id of the export, parents among them (in no table), one lookup run each side, both at
# once.
cut -d, -f1 "$export_file" | tr -d '\r' >"$work/ids.txt"
"$linux/tools/limu-tables" lookup --ids "$work/ids.txt" --tables "$work/linux" \
    >"$work/lookup-linux.txt" &
wine_run "$windows/tools/limu-tables.exe" lookup --ids "$work/ids.txt" --tables "$windows_tables" |
    tr -d '\r' >"$work/lookup-windows.txt" || true
wait $! || true # some ids are in no table: the status is 1
echo "lookups: $(wc -l <"$work/ids.txt") ids, $(grep -c '^path:' "$work/lookup-linux.txt") paths"
same "lookups of every id" "$work/lookup-linux.txt" "$work/lookup-windows.txt"

inputs=("$work"/linux/* "$export_file")
[ -d "$data/pages" ] && inputs+=("$data"/pages/*)
"$linux/tests/text/gbk-digests" "${inputs[@]}" >"$work/digests-linux.txt"
wine_run "$windows/tests/text/gbk-digests.exe" "${inputs[@]}" | tr -d '\r' \
    >"$work/digests-windows.txt" || different "gbk-digests.exe" "it ended with status $?"
same "GBK text of every byte pair, code unit and input ($(wc -l <"$work/digests-linux.txt") digests)" \
    "$work/digests-linux.txt" "$work/digests-windows.txt"
end_comparisons
