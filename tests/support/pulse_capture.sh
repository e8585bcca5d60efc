#!/bin/sh
# A private PulseAudio server with a null sink as its default output, recorded by parec into a raw file
# (s16le, 44100 Hz, stereo) for as long as this script runs. What a program plays through it (SDL with
# SDL_AUDIODRIVER=pulseaudio, Wine's winepulse) lands in the file in real time, with silence where it
# played nothing.
#
#   pulse_capture.sh OUT.raw [READY_FILE]
#
# Once the server answers and the recording has started, the line
#     PULSE_SERVER=unix:/tmp/.../native
# is printed (and written to READY_FILE when given); a client needs only that variable (and no
# ~/.config/pulse of its own: the server lets anyone on the socket in). Stop it with SIGTERM or SIGINT:
# the recorder and the server are stopped and the temp folder removed. The server runs as whoever runs
# this script, also root (the --system=false server refuses root only when told it is a system one).
set -eu

out=${1:?usage: pulse_capture.sh OUT.raw [READY_FILE]}
ready_file=${2:-}

dir=$(mktemp -d "${TMPDIR:-/tmp}/pulse_capture.XXXXXX")
server_pid=
rec_pid=
zeros_pid=

cleanup() {
    trap - EXIT INT TERM
    if [ -n "$rec_pid" ]; then kill "$rec_pid" 2>/dev/null || true; wait "$rec_pid" 2>/dev/null || true; fi
    if [ -n "$zeros_pid" ]; then kill "$zeros_pid" 2>/dev/null || true; wait "$zeros_pid" 2>/dev/null || true; fi
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config"
export PULSE_RUNTIME_PATH="$dir/runtime/pulse" PULSE_STATE_PATH="$dir/state"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE 2>/dev/null || true
socket="$dir/runtime/native"

# -n: no default.pa (no hardware probing, no X11 or D-Bus modules); everything needed is loaded here.
pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit -n \
    --use-pid-file=false --log-target=file:"$dir/server.log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    --load="module-null-sink sink_name=capture rate=44100 channels=2 format=s16le" \
    --load="module-always-sink" \
    >/dev/null 2>&1 &
server_pid=$!

# Waits until CHECK succeeds while PROCESS runs, for at most TRIES tenths of a second; else says WHAT did
# not happen, shows LOG and gives up.   wait_for TRIES PROCESS LOG WHAT CHECK...
wait_for() {
    local tries=$1 process=$2 log=$3 what=$4
    shift 4
    until "$@"; do
        tries=$((tries - 1))
        if [ "$tries" -lt 0 ] || ! kill -0 "$process" 2>/dev/null; then
            echo "pulse_capture: $what:" >&2
            cat "$log" >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
}

export PULSE_SERVER="unix:$socket"
server_answers() { pactl info >/dev/null 2>&1; }
wait_for 100 "$server_pid" "$dir/server.log" "the PulseAudio server did not start" server_answers
pactl set-default-sink capture >/dev/null

# A null sink with nothing playing into it stops producing (its monitor then records nothing, not
# silence): a stream of zeros keeps it running, so the recording carries silence in real time.
pacat --playback --raw --device=capture --format=s16le --rate=44100 --channels=2 --latency-msec=50 \
    --client-name=keep-running </dev/zero >/dev/null 2>"$dir/pacat.log" &
zeros_pid=$!

# A short latency keeps the file close to real time; --raw writes bare samples.
parec --raw --device=capture.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    >"$out" 2>"$dir/parec.log" &
rec_pid=$!
# Ready once samples arrive: the first second or two after parec connects can pass without any.
wait_for 100 "$rec_pid" "$dir/parec.log" "parec did not start recording" test -s "$out"

echo "PULSE_SERVER=$PULSE_SERVER"
if [ -n "$ready_file" ]; then echo "PULSE_SERVER=$PULSE_SERVER" >"$ready_file.tmp" && mv "$ready_file.tmp" "$ready_file"; fi

# Waits in the foreground of the shell so that a signal is handled at once.
while kill -0 "$server_pid" 2>/dev/null && kill -0 "$rec_pid" 2>/dev/null && kill -0 "$zeros_pid" 2>/dev/null; do
    sleep 0.2 &
    wait $! || true
done
echo "pulse_capture: the server, the recorder or the stream of zeros stopped on its own" >&2
cat "$dir/server.log" "$dir/parec.log" "$dir/pacat.log" >&2 2>/dev/null || true
exit 1
