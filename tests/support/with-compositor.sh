#!/usr/bin/env bash
# Runs a command under a Wayland compositor nested in the X server of $DISPLAY (the test's
# Xvfb), as on a Wayland desktop: weston with its panel, mutter (GNOME's compositor) or KWin,
# each with its XWayland. MODE "native" runs the command as a Wayland client
# (QT_QPA_PLATFORM=wayland, no DISPLAY), "xwayland" as an X client of the compositor's XWayland.
# The compositor gets a runtime folder, a socket name and a session bus of its own; it and
# everything it started are stopped when the command ends, whatever its end. All of it runs in
# a process namespace of its own (with-own-processes.sh), this script its first process, so
# that what a compositor starts in a session of its own (KWin's and mutter's clients) ends with
# it too, and everything ends if this script is killed.
# The command finds OUTER_DISPLAY and OUTER_XAUTHORITY (the Xvfb, where the compositor's
# output is drawn), COMPOSITOR, COMPOSITOR_MODE, COMPOSITOR_OUTPUT, COMPOSITOR_WORK_AREA and
# COMPOSITOR_CLOSE_KEY in its environment.
# Usage: with-compositor.sh weston|mutter|kwin native|xwayland COMMAND...
set -u
[ "$$" -eq 1 ] || exec sh "$(dirname "$0")/with-own-processes.sh" bash "$0" "$@"
compositor=$1
mode=$2
shift 2
: "${DISPLAY:?with-compositor.sh needs the X server to nest the compositor in}"

# The output's size: the whole of the Xvfb's screen, which the tests make 1280 x 1024.
width=1280
height=1024
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=tagpad-wayland-${runtime##*.}
log=$runtime/compositor.log
ready=$runtime/client-env
group=
started=$runtime/started
touch -d '-1 second' "$started"
x_server_answers() {
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \
        "/tmp/.X11-unix/X$1" 2>/dev/null
}
cleanup() {
    if [ -n "$group" ]; then
        ours=" $(pgrep -g "$group" | tr '\n' ' ') "
        kill -TERM -- "-$group" 2>/dev/null
        for _ in $(seq 50); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null
        # A compositor may make its XWayland displays' locks and sockets itself and leave them
        # when stopped (mutter does): a lock made since it started, whose process was the
        # compositor's and is gone, goes with it. A lock's number is a process of the namespace
        # it was made in: one of another X server that still answers stays, whatever its number.
        for lock in /tmp/.X*-lock; do
            [ -f "$lock" ] && [ "$lock" -nt "$started" ] || continue
            holder=$(tr -d ' \n' <"$lock")
            number=${lock#/tmp/.X}
            number=${number%-lock}
            case "$ours" in
                *" $holder "*)
                    kill -0 "$holder" 2>/dev/null || x_server_answers "$number" ||
                        rm -f "$lock" "/tmp/.X11-unix/X$number"
                    ;;
            esac
        done
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

# A client the compositor starts itself: it tells the displays the compositor gave it and
# stays until the compositor goes.
reporter="printf '%s\n%s\n' \"\${DISPLAY:-}\" \"\${XAUTHORITY:-}\" >'$ready.tmp' && mv '$ready.tmp' '$ready' && exec sleep 100000"

outer=$DISPLAY
outer_xauthority=${XAUTHORITY:-}
export XDG_RUNTIME_DIR=$runtime
# Its settings and caches are its own too, never the user's.
for folder in config data cache state; do mkdir "$runtime/$folder"; done
export XDG_CONFIG_HOME=$runtime/config XDG_DATA_HOME=$runtime/data XDG_CACHE_HOME=$runtime/cache \
    XDG_STATE_HOME=$runtime/state
case "$compositor" in
    weston)
        # Its desktop shell puts a panel along the top of the output.
        printf '[core]\nidle-time=0\n[shell]\npanel-position=top\nlocking=false\n' >"$runtime/weston.ini"
        setsid dbus-run-session -- weston --backend=x11-backend.so --use-pixman \
            --width="$width" --height="$height" --socket="$socket" --xwayland \
            --config="$runtime/weston.ini" >"$log" 2>&1 &
        ;;
    mutter)
        MUTTER_DEBUG_DUMMY_MODE_SPECS=${width}x$height \
            setsid dbus-run-session -- mutter --wayland --nested --wayland-display="$socket" \
            -- sh -c "$reporter" >"$log" 2>&1 &
        ;;
    kwin)
        # Debian gives kwin_wayland a file capability the container's bounding set may lack,
        # so that the kernel refuses to start it: it then runs through the dynamic loader,
        # which starts it as an ordinary program. Its platform plugin must then be told that it
        # is in KWin.
        kwin=(kwin_wayland)
        if ! kwin_wayland --version >/dev/null 2>&1; then
            kwin=(/lib64/ld-linux-x86-64.so.2 "$(command -v kwin_wayland)")
            export KWIN_FORCE_OWN_QPA=1
        fi
        setsid dbus-run-session -- "${kwin[@]}" --x11-display "$outer" --width "$width" \
            --height "$height" --socket "$socket" --xwayland --no-lockscreen \
            --no-kactivities "sh -c \"$reporter\"" >"$log" 2>&1 &
        ;;
    *)
        echo "with-compositor.sh: no compositor $compositor" >&2
        exit 2
        ;;
esac
group=$!

# Ready once its socket is there and, for XWayland, once it names its X display.
xdisplay=
xauthority=
for _ in $(seq 300); do
    if ! kill -0 "$group" 2>/dev/null; then
        echo "$compositor did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    if [ -S "$runtime/$socket" ]; then
        if [ "$compositor" = weston ]; then
            xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
            [ -n "$xdisplay" ] && break
        elif [ -f "$ready" ]; then
            xdisplay=$(sed -n 1p "$ready")
            xauthority=$(sed -n 2p "$ready")
            break
        fi
    fi
    sleep 0.1
done
if [ -z "$xdisplay" ] && [ "$mode" = xwayland ]; then
    echo "$compositor gave no XWayland display:" >&2
    cat "$log" >&2
    exit 1
fi

# What the test sees on the outer screen: the output at its top left corner, the work area (the
# output less weston's panel of 32 pixels) and the key that closes a window, if any.
export COMPOSITOR_OUTPUT=${width}x$height
case "$compositor" in
    weston) export COMPOSITOR_WORK_AREA="0 32 $width $((height - 32))" COMPOSITOR_CLOSE_KEY= ;;
    *) export COMPOSITOR_WORK_AREA="0 0 $width $height" COMPOSITOR_CLOSE_KEY=alt+F4 ;;
esac
export OUTER_DISPLAY=$outer OUTER_XAUTHORITY=$outer_xauthority COMPOSITOR=$compositor COMPOSITOR_MODE=$mode
export WAYLAND_DISPLAY=$socket
unset KWIN_FORCE_OWN_QPA
case "$mode" in
    native) export QT_QPA_PLATFORM=wayland; unset DISPLAY ;;
    xwayland)
        export QT_QPA_PLATFORM=xcb DISPLAY=$xdisplay
        if [ -n "$xauthority" ]; then export XAUTHORITY=$xauthority; fi
        ;;
    *) echo "with-compositor.sh: no mode $mode" >&2; exit 2 ;;
esac
"$@"
