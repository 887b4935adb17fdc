#!/usr/bin/env bash
# Builds limu in its demo configuration and starts it against a data server on this machine:
# tables built from the sample category list, the sample item pages, reports into a local
# SQLite file. Everything the demo serves is sample data written for the project; no internet
# is needed. The data server stops when the program exits.
#
#   tools/demo/run-demo.sh               build, start the server, start the program
#   tools/demo/run-demo.sh --serve-only  build, start the server in the foreground (Ctrl-C ends)
set -euo pipefail
cd "$(dirname "$0")/../.."

serve_only=0
case "${1:-}" in
    "") ;;
    --serve-only) serve_only=1 ;;
    *) echo "usage: $0 [--serve-only]" >&2; exit 2 ;;
esac

build_dir=${LIMU_DEMO_BUILD_DIR:-build-demo}
port=8931
base=http://127.0.0.1:$port
# The demo's marketplace: the same server under the name localhost, which the demo build names
# as the marketplace's domain, so its pages may hand over to the login window and receive the
# login's cookies while the data server (127.0.0.1) stays a host of its own. The item pages
# stand behind the marketplace's address shapes, so the program's address rules (marketplace
# domain in the address, "//m." for mobile pages) accept them as they are.
market=http://localhost:$port

LIMU_BUILD_DIR=$build_dir scripts/build.sh \
    -DLIMU_BUILD_TESTS=OFF \
    -DLIMU_FIRST_SERVER_BASE=$base/ \
    -DLIMU_SECOND_SERVER_BASE=$base/ \
    -DLIMU_DOWNLOAD_PAGE_URL=$base/tblm.asp \
    -DLIMU_COMPANION_SOFTWARE_PAGE=$base/derezura.html \
    -DLIMU_REPORT_BASE=$base/ \
    -DLIMU_MARKET_DOMAIN=localhost \
    -DLIMU_ITEM_PAGE_BASE=$market/demo/item.taobao.com/ \
    -DLIMU_LOGIN_PAGE_ADDRESS=$market/demo/login.htm \
    -DLIMU_MARKET_HOME_PAGE=$market/demo/index.htm

"$build_dir/tools/limu-tables" build tools/demo/sample-itemcats.txt --out "$build_dir/demo-tables"

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port on 127.0.0.1 is in use (an earlier demo server still running?)." >&2
    echo "Stop it, or run the program against it: $build_dir/app/limu" >&2
    exit 1
fi

log=$build_dir/demo-server.log
server_args=(--data tools/demo/site --tables "$build_dir/demo-tables"
             --db "$build_dir/demo-reports.sqlite" --port "$port")
if [ $serve_only = 1 ]; then
    exec "$build_dir/tools/limu-dataserver" "${server_args[@]}" --verbose
fi

"$build_dir/tools/limu-dataserver" "${server_args[@]}" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The server prints its address once it listens.
for _ in $(seq 100); do
    grep -q "serving" "$log" && break
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done

cat <<TEXT
Demo data server: $base/ (sample data; log in $log, reports in $build_dir/demo-reports.sqlite)
Paste one of these into the address box and press 查询类目:
  $market/demo/item.taobao.com/item.htm?id=600000000101    desktop item page
  $market/demo/detail.tmall.com/item.htm?id=600000000201   mall item page
  $market/demo//m.taobao.com/item.htm?id=600000000301     mobile item page
  $market/demo/item.taobao.com/item.htm?id=600000000501    category not in the tables
Today's page shapes:
  $market/demo/item.taobao.com/item.htm?id=600000000701    login wall: log in in the window that opens
  $market/demo/item.taobao.com/item.htm?id=600000000801    slider check: click the slider in the window
  $market/demo/item.taobao.com/item.htm?id=600000000901    category id written by a script after load
  $market/demo/m.tb.cn/h.Demo101.htm                       share link whose script holds the target
For 导入网址查询 choose tools/demo/addresses.txt.
TEXT
"$build_dir/app/limu"
