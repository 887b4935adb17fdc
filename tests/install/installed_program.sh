#!/usr/bin/env bash
# The program as it is installed: `cmake --install` into a scratch prefix and the Debian
# package that CPack makes, unpacked with dpkg-deb into a scratch root. Each holds the program,
# its readme and licence, the desktop entry and the icon; the package depends on the Qt 6
# runtime packages; and each installed program, started headless with its Qt from the system,
# comes up against a data server on the port it was built for: it asks for the probe and the
# version and stays up with its main window until it is stopped.
#   installed_program.sh <build folder> <source folder>   (exit 77: skipped)
set -euo pipefail
build=$1 source=$2
source "$source/tests/support/program_start.sh"
own_network "$0" "$@"
linux=$build
work=$(mktemp -d)
programs=()
finish() {
    for pid in "${programs[@]}" "${data_servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait
    rm -rf "$work"
}
trap finish EXIT

port=$(first_server_port "$build/CMakeCache.txt")
if [ -z "$port" ]; then
    echo "skipped: the program's first data server is not on 127.0.0.1"
    exit 77
fi
if ! take_port "$port"; then
    echo "skipped: other tests held port $port, where the program looks for its data server"
    exit 77
fi
"$build/tools/limu-tables" build "$source/tools/demo/sample-itemcats.txt" --out "$work/tables" \
    >/dev/null
if ! start_data_server "$port" "$work/server.log" "$source/tools/demo/site" "$work/tables"; then
    echo "skipped: port $port, where the program looks for its data server, is taken"
    exit 77
fi

with_browser=$(sed -n 's/^LIMU_WEB_ENGINE:BOOL=//p' "$build/CMakeCache.txt")
# The embedded browser's process beside the program, where the program starts it from.
browser_files=()
[ "$with_browser" = ON ] && browser_files=(bin/limu-browser)
installed_files() { # root of an installed tree
    for file in bin/limu "${browser_files[@]}" share/doc/limu/README.md share/doc/limu/LICENSE \
        share/applications/limu.desktop share/icons/hicolor/scalable/apps/limu.svg; do
        [ -f "$1/$file" ] || { echo "missing: $file"; return 1; }
    done
}
# Its Qt from the system: no run path into a build folder or anywhere else.
own_run_path() { ! readelf -d "$1" | grep -E 'R(UN)?PATH'; }
comes_up() { # program
    local before
    before=$(wc -l <"$work/server.log")
    QT_QPA_PLATFORM=offscreen "$1" >"$work/program.log" 2>&1 &
    programs+=($!)
    tail -n +"$((before + 1))" -f "$work/server.log" >"$work/requests.log" &
    local tail_pid=$!
    local came_up=0
    program_came_up "$work/requests.log" "${programs[-1]}" || came_up=1
    kill "$tail_pid" "${programs[-1]}" 2>/dev/null || true
    wait "${programs[-1]}" 2>/dev/null || true
    [ $came_up = 0 ] || { cat "$work/requests.log" "$work/program.log"; return 1; }
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check "cmake --install: program, readme, licence, desktop entry, icon" \
    installed_files "$work/prefix"
check "installed program without a run path" own_run_path "$work/prefix/bin/limu"
if [ "$with_browser" = ON ]; then
    check "installed browser process without a run path" own_run_path \
        "$work/prefix/bin/limu-browser"
fi
check "installed program comes up headless" comes_up "$work/prefix/bin/limu"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1
then
    cat "$work/cpack.log"
    exit 1
fi
package=$(echo "$work"/package/limu_*.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "package limu, version $version" test "$(dpkg-deb -f "$package" Package Version)" = \
    "$(printf 'Package: limu\nVersion: %s' "$version")"
depends=$(dpkg-deb -f "$package" Depends)
for runtime in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6; do
    check "package depends on $runtime" grep -q "\b$runtime\b" <<<"$depends"
done
# Qt WebEngine only with the embedded browser: a build without it must not pull it in.
if [ "$with_browser" = ON ]; then
    check "package depends on libqt6webenginewidgets6" \
        grep -q "\blibqt6webenginewidgets6\b" <<<"$depends"
else
    check "package without the browser does not depend on Qt WebEngine" \
        bash -c '! grep -q "libqt6webengine" <<<"$1"' _ "$depends"
fi
dpkg-deb -x "$package" "$work/root"
check "package: program, readme, licence, desktop entry, icon" installed_files "$work/root/usr"
check "packaged program comes up headless" comes_up "$work/root/usr/bin/limu"
exit $failed
