#!/usr/bin/env bash
# Fails when a tracked C++ file is not as clang-format, with the repository's .clang-format,
# would write it (clang-format --dry-run --Werror names each place). Skips (status 77) with one
# line when clang-format or the git checkout is missing. Run `clang-format -i FILE` to fix.
#   scripts/check_format.sh [source folder, default this script's tree]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
# The .clang-format is written for clang-format 14, Debian 12's: another version may break
# lines elsewhere.
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "format check skipped: clang-format not found (scripts/deps.sh installs it)"
    exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format check skipped: $(pwd) is not a git checkout, so no tracked files to check"
    exit 77
fi
files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.cpp' '*.h')
if "$format" --dry-run --Werror "${files[@]}"; then
    echo "clang-format: ${#files[@]} files as it would write them ($("$format" --version))"
else
    echo "clang-format: the files above differ; run clang-format -i on them"
    exit 1
fi
