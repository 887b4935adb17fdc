# Shell helpers of the tests that start the program as its users do and watch it from outside
# (the program reads no command line and no environment): that it came up shows in what it asks
# of its data server, and in its still running afterwards. Sourced; the caller sets work (a
# scratch folder) and linux (a Linux build folder, for limu-dataserver), and stops the servers
# listed in data_servers when it ends.
data_servers=()

# Runs command and says "ok: what" or "FAILED: what"; a failure sets failed, which the caller
# exits with once every check has run.
failed=0
check() { # what, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failed=1
    fi
}

# Starts limu-dataserver on 127.0.0.1:port (0: any free port) serving site and tables, every
# request logged in log; sets served_port. False when it cannot listen there.
start_data_server() { # port, log, site, tables
    local out=$work/data-server-$1.out
    "$linux/tools/limu-dataserver" --data "$3" --tables "$4" --db "$work/reports-$1.sqlite" \
        --port "$1" --verbose >"$out" 2>"$2" &
    data_servers+=($!)
    served_port=
    for _ in $(seq 100); do
        served_port=$(sed -n 's|.*serving.* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$out")
        [ -n "$served_port" ] && return 0
        kill -0 "${data_servers[-1]}" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The program looks for its data server on the port it was built for, which other tests, other
# runs of the suite on the machine and the demo may want at the same time. own_network runs the
# calling script again from its start in a network of its own when the system grants one: a new
# network namespace, only its loopback in it, where that port is free whatever else runs. It
# returns where none is granted (no namespaces in a container, say), and the script then takes
# the machine's port in turn with take_port.
in_own_network=${LIMU_TEST_OWN_NETWORK:-}
own_network() { # the calling script, its arguments
    [ -n "$in_own_network" ] && return
    local new
    for new in "unshare --net" "unshare --user --map-current-user --net"; do
        if $new ip link set lo up 2>/dev/null; then
            LIMU_TEST_OWN_NETWORK=1 exec $new bash -c 'ip link set lo up && exec bash "$@"' \
                own-network "$@"
        fi
    done
}

# Waits, at most 100 s, for the machine-wide lock of a port that every test serving a program
# on its built-in port takes; held until the script and what it started have ended. True at
# once in a network of the script's own.
take_port() { # port
    [ -n "$in_own_network" ] && return
    exec {port_lock}>>"${TMPDIR:-/tmp}/limu-test-port-$1.lock"
    flock -w 100 "$port_lock"
}

# The port of a build's first data server when it is on loopback, else nothing.
first_server_port() { # CMakeCache.txt of the build
    sed -n 's|^LIMU_FIRST_SERVER_BASE:STRING=http://127.0.0.1:\([0-9]*\)/$|\1|p' "$1"
}

# True once the program running as pid has asked the server logging into log for the probe
# and the version, within a minute, and still runs two seconds later, when a start-up that
# failed after its requests would have ended.
program_came_up() { # log, pid
    asked() { grep -q "GET /plsplm/g_splm20.asp" "$1" && grep -q "GET /plsplm/s_ver.txt" "$1"; }
    for _ in $(seq 600); do
        asked "$1" || ! kill -0 "$2" 2>/dev/null && break
        sleep 0.1
    done
    sleep 2
    asked "$1" && kill -0 "$2" 2>/dev/null
}
