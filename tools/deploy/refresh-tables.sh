#!/bin/sh
# The daily refresh of the category tables, for cron: walks the marketplace's tree, says what
# changed, builds a new table set beside the published one (keeping retired leaves readable)
# and switches limu-dataserver to it in one rename. limu-dataserver runs with
# --tables SITE/sets/current. The app key and secret come from LIMU_APP_CREDENTIALS
# (default ~/.config/limu/app.conf, chmod 600); LIMU_GATEWAY names another gateway, and
# LIMU_FETCH_OPTIONS adds options to the walk (e.g. "--rate 10 --parallel 2").
#
# usage: refresh-tables.sh BUILD_DIR SITE_DIR
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SITE_DIR" >&2
    exit 2
fi
tables_tool=$1/tools/limu-tables
site=$2
tree=$site/tree # exports, their diffs, the walk's checkpoint
sets=$site/sets # one folder a build; "current" names the published one
credentials=${LIMU_APP_CREDENTIALS:-$HOME/.config/limu/app.conf}
fetch_options="${LIMU_GATEWAY:+--gateway $LIMU_GATEWAY} ${LIMU_FETCH_OPTIONS:-}"
day=$(date -u +%Y-%m-%dT%H%M%S) # a set's folder is never written again once published
mkdir -p "$tree" "$sets"

# Under one name, so that a walk cut short by an earlier run goes on from its checkpoint
# (fetching.txt.checkpoint); one that has not moved for a day holds another day's tree.
find "$tree" -maxdepth 1 -name fetching.txt.checkpoint -mmin +1440 -delete
# shellcheck disable=SC2086 # options, split into words
"$tables_tool" fetch --credentials "$credentials" --out "$tree/fetching.txt" $fetch_options
mv "$tree/fetching.txt" "$tree/$day.txt"

if [ -f "$tree/published.txt" ]; then
    status=0
    "$tables_tool" diff "$tree/published.txt" "$tree/$day.txt" --replace U+00A0=U+0020 \
        >"$tree/$day.diff" || status=$?
    if [ "$status" -eq 0 ]; then
        echo "refresh-tables: no change since the published tree"
        exit 0
    fi
    [ "$status" -eq 1 ] || exit "$status"
    grep '^count' "$tree/$day.diff"
fi

keep=
if [ -e "$sets/current" ]; then
    keep="--keep-retired $sets/current"
fi
# shellcheck disable=SC2086 # $keep is two words or none
"$tables_tool" build "$tree/$day.txt" --out "$sets/$day" --replace U+00A0=U+0020 $keep

# The switch: a new link beside the old one, renamed over it (rename is atomic).
ln -sfn "$day" "$sets/current.new"
mv -T "$sets/current.new" "$sets/current"
cp "$tree/$day.txt" "$tree/published.txt"

# Sets older than the last seven go; the server holds in memory what clients still read.
find "$sets" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | sort | head -n -7 |
    while read -r old; do rm -rf "$old"; done
