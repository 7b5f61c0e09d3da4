#!/usr/bin/env bash
# Sourced: starts a virtual X server when no display is available and sets DISPLAY.
# ZARVO_XVFB_PID holds the server's process id when this script started one.
ZARVO_XVFB_PID=""
zarvo_start_xvfb() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local d
    for d in $(seq 90 120); do
        [ -e "/tmp/.X${d}-lock" ] && continue
        Xvfb ":${d}" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        ZARVO_XVFB_PID=$!
        for _ in $(seq 50); do
            DISPLAY=":${d}" xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
        if DISPLAY=":${d}" xdpyinfo >/dev/null 2>&1; then
            export DISPLAY=":${d}"
            return 0
        fi
        kill "$ZARVO_XVFB_PID" 2>/dev/null || true
        ZARVO_XVFB_PID=""
    done
    echo "Could not start a virtual X server" >&2
    return 1
}
zarvo_stop_xvfb() {
    if [ -n "$ZARVO_XVFB_PID" ]; then
        kill "$ZARVO_XVFB_PID" 2>/dev/null || true
        wait "$ZARVO_XVFB_PID" 2>/dev/null || true
        ZARVO_XVFB_PID=""
    fi
}
