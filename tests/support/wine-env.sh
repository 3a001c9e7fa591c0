#!/usr/bin/env bash
# The wine side of the Windows test run: one private prefix per build tree, and an X display for
# the tests that open windows. STATE is a folder of the build tree (build-win/wine).
#   wine-env.sh setup STATE          make the prefix (once), keep its wine server up for the run
#   wine-env.sh stop STATE           end every process of the prefix
#   wine-env.sh run STATE PROG ARGS  run a Windows program in the prefix (ctest's emulator)
#   wine-env.sh xvfb-start STATE     start a private X display for the tests labelled gui
#   wine-env.sh xvfb-stop STATE
#   wine-env.sh env STATE            print the variables, for a shell: eval "$(wine-env.sh env STATE)"
set -euo pipefail
# A failing step says which one: a test that ends at once shows this line and nothing else.
trap 'echo "wine-env: \"$BASH_COMMAND\" ended with exit code $?" >&2' ERR

usage() {
    sed -n '2,9p' "$0" >&2
    exit 2
}
[ $# -ge 2 ] || usage
cmd=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

export WINEPREFIX="$state/prefix"
export HOME="$state/home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe,mscoree,mshtml=d'
# A display started by xvfb-start serves every program of the run.
if [ -s "$state/display" ]; then
    DISPLAY=":$(cat "$state/display")"
    export DISPLAY
fi

# Creates the prefix once; concurrent callers wait for the first one.
ensure_prefix() {
    [ -f "$WINEPREFIX/.qav-ready" ] && return 0
    mkdir -p "$HOME"
    exec 9>"$state/prefix.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.qav-ready" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i >"$state/wineboot.log" 2>&1
        # Without this wine reports Windows 7.
        wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >>"$state/wineboot.log" 2>&1
        wineserver -w
        touch "$WINEPREFIX/.qav-ready"
    fi
    flock -u 9
    exec 9>&-
}

# Starts the prefix's server when none runs. Its system processes (services.exe and others) start
# with the first program and keep that program's output open for their lifetime: a first program
# with no output of the caller's starts them, else ctest would wait for them on a test's pipe.
# The server outlives each program, which saves its start-up on every test; it ends by itself ten
# minutes after the last program, or with stop.
ensure_server() {
    exec 8>"$state/server.lock"
    flock 8
    if wineserver -p600 </dev/null >/dev/null 2>&1; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    fi
    flock -u 8
    exec 8>&-
}

case $cmd in
setup)
    ensure_prefix
    # A server left by the build (test discovery runs the test programs) started its desktop
    # without the run's X display, and windows made through it fail: the run starts its own.
    # No program of the run is up yet: every test waits for this set-up.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    ensure_server
    ;;
stop)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    ;;
run)
    [ $# -ge 1 ] || usage
    ensure_prefix
    ensure_server
    # Processes that a program starts on demand (the desktop, rpcss) inherit its output handles
    # and outlive it: ctest would wait for them on its pipe long after the program ended. The
    # program writes to files instead, shown when it ends; wine returns when the program ends.
    mkdir -p "$state/runs"
    out=$(mktemp "$state/runs/out.XXXXXX")
    err=$(mktemp "$state/runs/err.XXXXXX")
    trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
    wine "$@" >"$out" 2>"$err"
    ;;
xvfb-start)
    if [ -s "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then exit 0; fi
    rm -f "$state/display" "$state/xvfb.pid"
    # Xvfb picks a free display number and writes it to the file; it must hold no pipe of ctest's.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display.new" \
        </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$state/display.new" ] && break
        kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$state/display.new" ]; then
        echo "wine-env: Xvfb did not start, see $state/xvfb.log" >&2
        exit 1
    fi
    tr -dc '0-9' <"$state/display.new" >"$state/display"
    rm -f "$state/display.new"
    echo "X display :$(cat "$state/display")"
    ;;
xvfb-stop)
    if [ -s "$state/xvfb.pid" ]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
    rm -f "$state/display" "$state/xvfb.pid"
    ;;
env)
    for v in WINEPREFIX HOME WINEDEBUG WINEDLLOVERRIDES DISPLAY; do
        [ -n "${!v:-}" ] && printf 'export %s=%q\n' "$v" "${!v}"
    done
    ;;
*)
    usage
    ;;
esac
