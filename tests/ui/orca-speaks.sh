#!/usr/bin/env bash
# What the Orca screen reader says as a user tabs round the main window and moves in the tag
# list: the program runs on the tag library, Orca beside it with its debug log on, and each key
# press waits until Orca has said what it should, read from the log.
# Usage: orca-speaks.sh PROGRAM LIBRARY_FOLDER   (under X, with a window manager)
set -euo pipefail

if [ -z "${TAGPAD_SESSION_BUS:-}" ]; then
    # Again, in a process namespace of its own, where Orca can't see or stop the user's own
    # Orca and whatever the test starts ends with it, on a private session bus with the
    # accessibility bus started on it.
    export TAGPAD_SESSION_BUS=1
    exec "$(dirname "$0")/../support/with-own-processes.sh" dbus-run-session -- "$0" "$@"
fi

program=$1
library=$2
# The tag list as the library gives it: its length and its first two names.
names=$library/Теги.txt
tags=$(grep -c '' "$names")
first=$(sed -n 1p "$names" | tr -d '\r')
second=$(sed -n 2p "$names" | tr -d '\r')
home=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

# Nothing of Orca's or the program's reaches the user's own folders.
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run GSETTINGS_BACKEND=memory
mkdir -p "$XDG_RUNTIME_DIR" "$home/prefs" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
# The services the bus starts (the accessibility bus's own daemons) get the same folders.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME \
    XDG_RUNTIME_DIR GSETTINGS_BACKEND
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null

log=$home/orca.log
touch "$log"
# What Orca has said so far, one utterance a line.
said() { tr -d '\r' <"$log" | sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)' \{0,1\}{'established.*$/\1/p"; }
# Waits until Orca's utterances after the first $1 hold the rest of the arguments, in order,
# for at most 20 s.
heard() {
    local mark=$1
    shift
    local phrases=("$@") line found
    for _ in $(seq 200); do
        found=0
        while IFS= read -r line; do
            if [ "$found" -lt ${#phrases[@]} ] && [ "$line" = "${phrases[$found]}" ]; then
                found=$((found + 1))
            fi
        done < <(said | tail -n +"$((mark + 1))")
        [ "$found" -eq ${#phrases[@]} ] && return 0
        sleep 0.1
    done
    echo "FAIL: Orca did not say: $*" >&2
    echo "It said:" >&2
    said | tail -n +"$((mark + 1))" | sed 's/^/    /' >&2
    return 1
}
count() { said | wc -l; }

cd "$library"
"$program" &
pids+=($!)
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "Ворсетка" >/dev/null 2>&1 && break
    sleep 0.1
done

# Orca speaks to a speech server of the test's own, which plays what it hears to libao's null
# output: nothing is heard, no sound card is needed, and the server ends with the test. (The
# server Orca would start itself plays to the sound server: where there is none, it stops
# answering after the first words and Orca, waiting on it, says nothing more.)
speech=$home/speech
mkdir -p "$speech/log"
echo 'AudioOutputMethod "libao"' >"$speech/speechd.conf"
echo 'default_driver=null' >"$home/.libao"
speech-dispatcher --run-single --config-dir "$speech" --log-dir "$speech/log" --timeout 0 \
    --communication-method unix_socket --socket-path "$speech/socket" \
    --pid-file "$speech/pid" >"$speech/log/output" 2>&1 &
pids+=($!)
export SPEECHD_ADDRESS=unix_socket:$speech/socket SPEECHD_CMD=/bin/false
for _ in $(seq 100); do
    [ -S "$speech/socket" ] && break
    sleep 0.1
done
[ -S "$speech/socket" ] || { echo "FAIL: the speech server did not start" >&2; exit 1; }

# Nothing but the test's own Orca is in its sight; it starts without --replace, so that beside
# another one it would refuse to start rather than stop it.
if pgrep -a -x orca >&2; then
    echo "FAIL: another Orca runs where the test's would" >&2
    exit 1
fi
# Orca writes its log through a buffer that only a terminal's line buffering empties line by
# line: it writes to a terminal of its own, which script(1) copies into the log as it comes.
script -qfec "orca -u '$home/prefs' --debug-file /dev/tty" "$log" >/dev/null 2>&1 &
pids+=($!)
# Orca greets the active window.
heard 0 "Приложение к программе Ворсетка frame."

passed=0
failures=0
step() {
    local key=$1
    shift
    local mark
    mark=$(count)
    xdotool key "$key"
    if heard "$mark" "$@"; then
        echo "PASS: $key: $*"
        passed=$((passed + 1))
    else
        failures=$((failures + 1))
    fi
}
step Tab "Загрузить push button."
step Tab "Документ text."
step Tab "Описание тега text."
step Tab "Вставить тег со всеми параметрами push button."
step Tab "Просмотр результата push button."
step Tab "Адрес просмотра text."
step Tab "Папка."
step Tab "Теги." "List with $tags items."
step Tab "Шаблоны тегов." "List with $tags items."
step shift+Tab "Теги."
# The first arrow key selects the entry under the focus frame, without moving it.
step Down "$first."
step Down "$second."
step Up "$first."
# Not one control heard by the name the program gives it (the panes and the address field
# still say their design text, which is what they hold).
if said | grep -E "^(Button|ListBox|DirectoryListBox|Label)[0-9]"; then
    echo "FAIL: a control announced by its name in the program" >&2
    failures=$((failures + 1))
else
    passed=$((passed + 1))
fi
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
