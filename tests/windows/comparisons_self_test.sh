#!/usr/bin/env bash
# Plants differences among equal files under set -e, as the comparison scripts run, and fails
# unless every comparison is reported, the ones after a difference too, and the script ends
# with status 1; then sees a run of equal files end with 0.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a\nb\n' >"$work/linux-1"
printf 'a\nb\n' >"$work/windows-1"
printf 'a\nb\n' >"$work/linux-2"
printf 'a\nB\n' >"$work/windows-2" # planted
printf 'c\n' >"$work/linux-3"
printf 'c\n' >"$work/windows-3"
printf 'd\n' >"$work/linux-4" # its Windows file is missing

# Each run is a script of its own: set -e holds there, as in the comparison scripts (it does
# not in a function whose status is tested).
cat >"$work/planted.sh" <<PLANTED
set -euo pipefail
source "$here/comparisons.sh"
same "first" "$work/linux-1" "$work/windows-1"
same "second" "$work/linux-2" "$work/windows-2"
same "third" "$work/linux-3" "$work/windows-3"
same "fourth" "$work/linux-4" "$work/windows-4"
false || different "fifth" "its step ended with status 1"
end_comparisons
PLANTED
status=0
output=$(bash "$work/planted.sh" 2>&1) || status=$?
echo "$output"
expected=("same: first" "DIFFERENT: second" "> B" "same: third" "DIFFERENT: fourth"
          "  no file from Windows: $work/windows-4" "DIFFERENT: fifth"
          "3 of 5 comparisons differ")
missing=0
for line in "${expected[@]}"; do
    grep -qxF -- "$line" <<<"$output" || { echo "self-test: not reported: $line"; missing=1; }
done
[ "$status" -eq 1 ] || { echo "self-test: status $status after differences, not 1"; missing=1; }

cat >"$work/equal.sh" <<EQUAL
set -euo pipefail
source "$here/comparisons.sh"
same "first" "$work/linux-1" "$work/windows-1"
same "third" "$work/linux-3" "$work/windows-3"
end_comparisons
EQUAL
status=0
output=$(bash "$work/equal.sh" 2>&1) || status=$?
[ "$status" -eq 0 ] && grep -qxF "all 2 comparisons the same" <<<"$output" ||
    { echo "self-test: equal files gave status $status: $output"; missing=1; }
[ $missing -eq 0 ] && echo "self-test: every comparison reported, the differences counted"
exit $missing
