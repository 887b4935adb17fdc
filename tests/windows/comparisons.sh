# Sourced by the scripts that hold the Windows build against the Linux build. Every comparison
# is run and reported, a difference or a missing file included, and end_comparisons fails the
# script at its end when any differed, so one difference never hides the ones after it.
compared=0
differences=0

same() { # what, file from Linux, file from Windows
    compared=$((compared + 1))
    if [ -f "$2" ] && [ -f "$3" ] && cmp -s "$2" "$3"; then
        echo "same: $1"
        return 0
    fi
    differences=$((differences + 1))
    echo "DIFFERENT: $1"
    [ -f "$2" ] || echo "  no file from Linux: $2"
    [ -f "$3" ] || echo "  no file from Windows: $3"
    if [ -f "$2" ] && [ -f "$3" ]; then
        # The first lines that differ, cut short: a table file is one line of megabytes.
        diff "$2" "$3" | head -n 8 | cut -c 1-160 || true
    fi
    return 0
}

same_seen() { # what: a comparison made otherwise that found the builds alike
    compared=$((compared + 1))
    echo "same: $1"
}

different() { # what, why: a comparison that failed before it could compare
    compared=$((compared + 1))
    differences=$((differences + 1))
    echo "DIFFERENT: $1"
    echo "  $2"
}

end_comparisons() {
    if [ "$differences" -gt 0 ]; then
        echo "$differences of $compared comparisons differ"
        exit 1
    fi
    echo "all $compared comparisons the same"
    exit 0
}
