#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when missing.
# Usage: scripts/deps.sh [windows]   (windows: also the cross compilers and Wine of the
# Windows build, scripts/build-windows.sh)
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    qt6-base-dev qt6-webengine-dev libqt6sql6-sqlite
    libxlsxwriter-dev libgl-dev qt6-translations-l10n
    fonts-wqy-microhei xvfb xauth
    python3-openpyxl openssl libnss3-tools
    clang-14 libclang-rt-14-dev clang-format-14 libbenchmark-dev
    zlib1g-dev libqt6sql6-psql nginx postgresql iproute2
)

case "${1:-}" in
    "") ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
                        libz-mingw-w64-dev wine wine64 nsis icoutils) ;;
    *) echo "usage: scripts/deps.sh [windows]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
