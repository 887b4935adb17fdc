#!/usr/bin/env bash
# Writes text/gbk_table.inc, the program's GBK table, from the GBK converter of Debian's Qt
# (ICU's windows-936-2000 table: code page 936 as Windows has it). Builds in build/ (or
# $LIMU_BUILD_DIR); the tests then prove the program's decoder and encoder against that
# converter for every byte sequence they can meet.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LIMU_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target limu-gbk-table >/dev/null
"$build_dir/tools/limu-gbk-table" text/gbk_table.inc
echo "text/gbk_table.inc: $(wc -c <text/gbk_table.inc) bytes"
