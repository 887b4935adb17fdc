# Sourced by the scripts: how many jobs builds, test runs and fuzz runs take at once.
# LIMU_JOBS sets it (on a machine shared with other work, for one); else the processor count.
limu_jobs=${LIMU_JOBS:-$(nproc)}
case $limu_jobs in
    "" | *[!0-9]* | 0*)
        echo "LIMU_JOBS must be a whole number from 1, not \"$limu_jobs\"" >&2
        exit 2
        ;;
esac
