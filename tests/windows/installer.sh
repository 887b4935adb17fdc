#!/usr/bin/env bash
# The Windows installer that scripts/build-windows.sh makes (package/limu-<version>-win64.exe),
# under Wine in the build's prefix, as a user on Windows meets it: installed silently into a
# folder named in Chinese with a space, it holds limu.exe with its icon and version
# information, the DLLs and plugins it needs, the readme, the licence and an uninstaller, a
# Start-menu folder and the entry under Apps and Features. The installed limu.exe, started
# headless with no folder but its own to load DLLs from (the offscreen platform plugin is the
# test's: a user's Windows has a screen), asks a data server on the port it was built for for
# the probe and the version and stays up. The portable .zip holds the same files. Then the
# silent uninstall leaves nothing of it: no file, no Start-menu entry, no registry key.
#   installer.sh <Linux build folder> <Windows build folder> <source folder> <wine> <plugins>
#   (exit 77: skipped)
set -euo pipefail
linux=$1 windows=$2 source=$3 wine=$4 plugins=$5
work=$(mktemp -d)
source "$source/tests/support/program_start.sh"
limu= installed=
finish() {
    for pid in $limu "${data_servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait
    # A run that stopped half-way takes what it installed away all the same.
    if [ -n "$installed" ] && [ -f "$installed/uninstall.exe" ]; then
        "$wine" "$target\\uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap finish EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
installer=$windows/package/limu-$version-win64.exe
zip=$windows/package/limu-$version-win64.zip
for file in "$installer" "$zip"; do
    [ -f "$file" ] || { echo "FAILED: no $file: scripts/build-windows.sh makes it"; exit 1; }
done
port=$(first_server_port "$windows/CMakeCache.txt")
if [ -z "$port" ]; then
    echo "skipped: limu.exe's first data server is not on 127.0.0.1"
    exit 77
fi

# Wine without the build's folders of DLLs and plugins, and without adding the Start-menu
# entries to this machine's desktop menus.
export WINEPREFIX=$windows/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
export LC_ALL=C.UTF-8
unset WINEPATH
drive=$WINEPREFIX/drive_c
folder_name="栎目 测试 $$"
target="C:\\$folder_name"
installed=$drive/$folder_name
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/栎目"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\limu'
# What Wine holds before, to compare with after the uninstall (Wine's and the tests' own
# temporary files aside).
listing() { (cd "$drive" && find . -path '*/Temp' -prune -o -path ./windows -prune -o -print | sort); }
listing >"$work/before.txt"
uninstall_key() { # the key's values, or nothing when there is no key
    rm -f "$work/key.reg"
    "$wine" regedit /E "Z:${work//\//\\}\\key.reg" "$key" </dev/null >/dev/null 2>&1 || true
    [ ! -f "$work/key.reg" ] || iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r' | grep '^"'
}

# The installer as Windows's command line starts it: /D= takes the rest of the line, spaces
# and all, unquoted. Its last step writes the uninstall key.
cp "$installer" "$work/setup.exe"
"$wine" cmd /c "Z:${work//\//\\}\\setup.exe /S /D=$target" </dev/null >"$work/install.log" 2>&1 ||
    { echo "FAILED: the installer ended with $?"; cat "$work/install.log"; exit 1; }
for _ in $(seq 120); do
    [ -z "$(uninstall_key)" ] || break
    sleep 0.5
done
check "installed into $target: program, DLLs, plugins, readme, licence, uninstaller" \
    test -f "$installed/bin/limu.exe" -a -f "$installed/bin/Qt6Widgets.dll" \
    -a -f "$installed/bin/platforms/qwindows.dll" -a -f "$installed/bin/tls/qschannelbackend.dll" \
    -a -f "$installed/README.md" -a -f "$installed/LICENSE" -a -f "$installed/uninstall.exe"
check "Start-menu folder 栎目 with the program and its uninstaller" \
    test -f "$menu/栎目.lnk" -a -f "$menu/卸载栎目.lnk"
key_holds() {
    uninstall_key >"$work/key.txt"
    grep -qxF '"DisplayName"="栎目"' "$work/key.txt" &&
        grep -qxF "\"DisplayVersion\"=\"$version\"" "$work/key.txt" &&
        grep -qx "\"UninstallString\"=.*:.*$folder_name.*uninstall.exe.*" "$work/key.txt" ||
        { cat "$work/key.txt"; return 1; }
}
check "Apps and Features: 栎目 $version, uninstalled by $target\\uninstall.exe" key_holds

# limu.exe's resources: the project's icon, and the version of this build in Chinese.
if ! command -v wrestool >/dev/null || ! command -v icotool >/dev/null; then
    echo "limu.exe's icon and version not checked: wrestool and icotool (icoutils) are missing"
else
    wrestool -x -t 14 "$installed/bin/limu.exe" -o "$work/exe.ico" 2>/dev/null || true
    mkdir "$work/icons-exe" "$work/icons-source"
    icotool -x -o "$work/icons-exe" "$work/exe.ico" 2>/dev/null || true
    cp "$source/app/share/limu.ico" "$work/exe.ico"
    icotool -x -o "$work/icons-source" "$work/exe.ico"
    check "limu.exe carries app/share/limu.ico" diff -r "$work/icons-exe" "$work/icons-source"
    wrestool -x --raw -t 16 "$installed/bin/limu.exe" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 |
        tr -d '\0' >"$work/version.txt" || true
    check "limu.exe's version information: 栎目查询淘宝商品类目 $version" \
        grep -q "FileDescription栎目查询淘宝商品类目.*ProductVersion$version" "$work/version.txt"
fi

mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
check "the .zip holds what the installer installed" \
    diff -r -x uninstall.exe "$work/zip/limu-$version-win64" "$installed"

"$linux/tools/limu-tables" build "$source/tools/demo/sample-itemcats.txt" --out "$work/tables" \
    >/dev/null
if ! start_data_server "$port" "$work/server.log" "$source/tools/demo/site" "$work/tables"; then
    echo "installed limu.exe not started: port $port is taken"
else
    WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_PLATFORM_PLUGIN_PATH="Z:$plugins/platforms" \
        "$wine" "$target\\bin\\limu.exe" >"$work/limu.log" 2>&1 &
    limu=$!
    if program_came_up "$work/server.log" $limu; then
        echo "ok: the installed limu.exe asked for the probe and the version and stays up"
    else
        echo "FAILED: the installed limu.exe did not come up (requests it sent, then its output):"
        cat "$work/server.log" "$work/limu.log"
        failed=1
    fi
    kill $limu 2>/dev/null || true
    wait $limu 2>/dev/null || true
    limu=
fi

# The uninstaller runs from a copy of itself and returns at once: wait for it to finish.
"$wine" "$target\\uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 ||
    { echo "FAILED: the uninstaller ended with $?"; cat "$work/uninstall.log"; failed=1; }
for _ in $(seq 1200); do
    [ -e "$installed" ] || [ -e "$menu" ] || break
    sleep 0.1
done
listing >"$work/after.txt"
check "uninstalled: no file or folder of it left" diff "$work/before.txt" "$work/after.txt"
check "uninstalled: no uninstall key left" test -z "$(uninstall_key)"
exit $failed
