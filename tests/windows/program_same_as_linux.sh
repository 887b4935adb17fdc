#!/usr/bin/env bash
# The program of the Windows build (every window and operation but the browser) against the
# Linux build's, on one data server: the Linux build's limu-dataserver on loopback, serving the
# demo's rules, the category tables of the whole real tree and the saved item pages (in GBK and
# in UTF-8) when the shared data is there, else the demo's sample export and pages. Each build's
# test_program_outputs runs the start-up, a single query of every item and a batch saved as .xlsx
# and .csv into folders named in Chinese with a space; the titles, paths and rows it saw and the
# saved files must be the same, the workbooks cell for cell (their zip entries carry the time of
# writing). Then limu.exe itself starts under Wine against a server on the port it was built
# for (taken in turn with the other tests that serve a program there), and must ask for the
# probe and the version and stay up with its main window.
#   program_same_as_linux.sh <Linux build folder> <Windows build folder> <source folder> <shared data>
set -euo pipefail
linux=$1 windows=$2 source=$3 data=$4
work=$(mktemp -d)
source "$source/tests/support/program_start.sh"
finish() {
    for pid in "${data_servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait
    rm -rf "$work"
}
trap finish EXIT
export QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=120000
source "$source/tests/windows/comparisons.sh"

# The data: tables and item pages of one tree.
export_file=$data/itemcats-2020-07-27.txt
pages=$data/pages
site=$work/site
cp -r "$source/tools/demo/site" "$site"
chmod -R u+w "$site"
if [ -f "$export_file" ] && [ -d "$pages" ]; then
    tree=real
    "$linux/tools/limu-tables" build "$export_file" --out "$work/tables" \
        --replace U+00A0=U+0020 >/dev/null
    # The server sends a page in the charset it declares, and the program reads desktop pages
    # as GBK, the marketplace's charset of old. Pages saved later from a browser's document
    # declare UTF-8 and hold a few characters that GBK has not (left out here: their titles
    # keep every character); they go out in GBK, and the mobile page in UTF-8.
    put() { # charset, saved page, where it is served
        iconv -c -f UTF-8 -t CP936 "$pages/$2" 2>/dev/null | iconv -f CP936 -t UTF-8 |
            sed "s/charset=\"[a-z0-9-]*\"/charset=\"$1\"/" >"$site/demo/$3"
    }
    put gbk tmall_desktop_item_18959526273_2015_gitwuhao-zmnxksdf_item.123.html \
        detail.tmall.com/item-18959526273.htm
    put gbk tmall_desktop_item_18959526273_2015_gitwuhao-zmnxksdf_item.123.html \
        item.taobao.com/item-18959526273.htm
    put gbk taobao_desktop_item_45383717461_2017_outerHTML_glqglq-Crawler.html \
        item.taobao.com/item-45383717461.htm
    put gbk tmall_desktop_item_543520169712_2017_outerHTML_glqglq-Crawler.html \
        detail.tmall.com/item-543520169712.htm
    put gbk taobao_desktop_item_690907579222_2023-08_bs4_HCL2001-TAOBAO_CRAWL_DATA_REDACTED.html \
        item.taobao.com/item-690907579222.htm
    put utf-8 tmall_mobile_detail.m.tmall_18959526273_2015_gitwuhao-zmnxksdf_item.m.123.html \
        m.taobao.com/item-18959526273.htm
else
    echo "no real category tree and saved pages in $data: the demo's sample export and pages"
    tree=demo
    "$linux/tools/limu-tables" build "$source/tools/demo/sample-itemcats.txt" \
        --out "$work/tables" >/dev/null
fi

start_data_server 0 "$work/server.log" "$site" "$work/tables"
port=$served_port
# The demo's rules name the category page on the demo's port.
sed -i "s/:8931/:$port/g" "$site/plsplm/rules.conf"

run() { # build name, output folder, program and its arguments
    local name=$1 out=$2
    shift 2
    if ! LIMU_PROGRAM_SERVER="http://127.0.0.1:$port/" LIMU_PROGRAM_TREE=$tree \
        LIMU_PROGRAM_OUT="$out" "$@" >"$work/$name.log" 2>&1; then
        different "test_program_outputs of the $name build" "it failed; its output:"
        cat "$work/$name.log"
    fi
}
linux_out="$work/linux/栎目 输出"
windows_out="$work/windows/栎目 输出"
run linux "$linux_out" "$linux/tests/windows/test_program_outputs"
run windows "Z:$windows_out" "$windows/wine-run.sh" --qtest \
    "$windows/tests/windows/test_program_outputs.exe"
echo "the $tree tree: $(wc -l <"$linux_out/queries.txt") items queried, then one batch of them"

same "titles and paths of the single queries" "$linux_out/queries.txt" "$windows_out/queries.txt"
same "rows of the batch" "$linux_out/batch.txt" "$windows_out/batch.txt"
same "the saved CSV file" "$linux_out/导出 结果/查询 结果.csv" "$windows_out/导出 结果/查询 结果.csv"
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
    cells() { # workbook, output: every cell's value and type, sheet by sheet
        /usr/bin/python3 - "$1" >"$2" <<'EOF'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("sheet", repr(sheet.title))
    for row in sheet.iter_rows():
        print([(cell.value, cell.data_type) for cell in row])
EOF
    }
    cells "$linux_out/导出 结果/查询 结果.xlsx" "$work/cells-linux.txt"
    # A workbook openpyxl cannot read leaves its cells short: the comparison says so.
    cells "$windows_out/导出 结果/查询 结果.xlsx" "$work/cells-windows.txt" || true
    same "cells of the saved workbook" "$work/cells-linux.txt" "$work/cells-windows.txt"
else
    echo "workbooks not compared: /usr/bin/python3 with openpyxl is missing (scripts/deps.sh)"
fi

# limu.exe itself, built with its data servers on a loopback port: with a server there it
# probes, asks for the version and stays up, its main window idle, until it is stopped.
smoke_port=$(first_server_port "$windows/CMakeCache.txt")
if [ -z "$smoke_port" ]; then
    echo "limu.exe not started: its first data server is not on 127.0.0.1"
elif ! take_port "$smoke_port"; then
    echo "limu.exe not started: other tests held port $smoke_port"
elif ! start_data_server "$smoke_port" "$work/smoke.log" "$site" "$work/tables"; then
    echo "limu.exe not started: port $smoke_port is taken"
else
    # Wine's programs get their sockets from its server, which runs in the machine's
    # network: the port is taken in turn, and the lock stays with the data server alone, not
    # with what Wine may leave running.
    "$windows/wine-run.sh" "$windows/app/limu.exe" {port_lock}>&- >"$work/limu.log" 2>&1 &
    limu=$!
    if program_came_up "$work/smoke.log" $limu; then
        same_seen "limu.exe asked for the probe and the version and stays up"
    else
        different "limu.exe did not come up" "the requests it sent, then its output:"
        cat "$work/smoke.log" "$work/limu.log"
    fi
    kill $limu 2>/dev/null || true
    wait $limu 2>/dev/null || true
fi
end_comparisons
