#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program's share of a core with the audition window open, as the
# user sees it in top: velmora12 itself under Xvfb, a private PulseAudio
# server with a null sink (or PipeWire serving PulseAudio's clients, as a
# desktop runs it), a 60 s 44.1 kHz stereo file open. Read from
# /proc/<pid>/stat (all the program's threads) over N seconds each: the idle
# program before the window opens, the window open and paused, playing, paused
# again after playing, and the window closed. Prints % of one core per phase,
# the busiest threads of each, and the machine.
#
#   bench/audition/process_cpu.sh [--seconds N] [--program path/to/velmora12] [--server pulseaudio|pipewire]
#
# Needs xvfb-run, xdotool, pulseaudio, pactl and sox, and for PipeWire
# pipewire, pipewire-pulse, wireplumber and dbus-daemon (scripts/setup.sh
# installs them).
set -euo pipefail

seconds=10
program=""
server=pulseaudio
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    --server) server="$2"; shift 2 ;;
    --inside) inside=1; shift ;;
    *) echo "usage: $0 [--seconds N] [--program velmora12] [--server pulseaudio|pipewire]" >&2; exit 2 ;;
  esac
done
here="$(cd "$(dirname "$0")" && pwd)"
[ -n "$program" ] || program="$here/../../build/bin/velmora12"
program="$(realpath "$program")"

# PulseAudio with a null sink "bench", answering at $work/runtime/pulse.sock.
start_pulseaudio() {
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    --log-level=error \
    "--load=module-null-sink sink_name=bench rate=44100 channels=2" \
    "--load=module-native-protocol-unix auth-anonymous=1 socket=$work/runtime/pulse.sock" \
    2>"$work/pulse.log" &
  servers+=($!)
  export PULSE_SERVER="unix:$work/runtime/pulse.sock"
}

# PipeWire with a null sink "bench" on a session bus of its own, its
# session manager opening no device, and pipewire-pulse for the program.
start_pipewire() {
  local config="$work/home/.config"
  mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" "$config/wireplumber/bluetooth.lua.d"
  cat >"$config/pipewire/pipewire.conf.d/50-bench.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = bench
            node.description = "Bench"
            media.class      = Audio/Sink
            audio.rate       = 44100
            audio.channels   = 2
            audio.position   = [ FL FR ]
        }
    }
]
CONF
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$config/wireplumber/main.lua.d/51-bench.lua"
  echo "bluez_monitor.enabled = false" >"$config/wireplumber/bluetooth.lua.d/51-bench.lua"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/bus" PIPEWIRE_RUNTIME_DIR="$work/runtime" \
    PULSE_RUNTIME_PATH="$work/runtime/pulse" XDG_STATE_HOME="$work/home/.state" XDG_DATA_HOME="$work/home/.data"
  unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_PREFIX PIPEWIRE_CONFIG_NAME WIREPLUMBER_CONFIG_DIR \
    WIREPLUMBER_DATA_DIR
  dbus-daemon --session --nofork --nopidfile "--address=$DBUS_SESSION_BUS_ADDRESS" 2>"$work/dbus.log" &
  servers+=($!)
  for _ in $(seq 100); do [ -S "$work/runtime/bus" ] && break; sleep 0.05; done
  pipewire 2>"$work/pipewire.log" &
  servers+=($!)
  for _ in $(seq 100); do [ -S "$work/runtime/pipewire-0" ] && break; sleep 0.05; done
  wireplumber 2>"$work/wireplumber.log" &
  servers+=($!)
  pipewire-pulse 2>"$work/pulse.log" &
  servers+=($!)
  export PULSE_SERVER="unix:$work/runtime/pulse/native"
}

if [ -z "${inside:-}" ]; then
  tools=(xvfb-run xdotool pactl sox)
  case "$server" in
    pulseaudio) tools+=(pulseaudio) ;;
    pipewire) tools+=(pipewire pipewire-pulse wireplumber dbus-daemon) ;;
    *) echo "$0: --server is pulseaudio or pipewire" >&2; exit 2 ;;
  esac
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
  done
  work="$(mktemp -d)"
  servers=()
  trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
  mkdir -p "$work/runtime" "$work/home" && chmod 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  "start_$server"
  for _ in $(seq 200); do [ "$(pactl get-default-sink 2>/dev/null)" = bench ] && break; sleep 0.05; done
  [ "$(pactl get-default-sink 2>/dev/null)" = bench ] \
    || { echo "$0: the sound server did not start" >&2; cat "$work"/*.log >&2; exit 1; }
  # Programme material: a tone with noise, 60 s, 16-bit stereo.
  sox -n -r 44100 -b 16 -c 2 "$work/programme.wav" synth 60 sine 440 synth 60 pinknoise mix vol 0.3
  export BENCH_WORK="$work"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside --seconds "$seconds" --program "$program" --server "$server"
  exit
fi

# ---- Inside the X server ----------------------------------------------------
set +e
ticks=$(getconf CLK_TCK)
export QT_QPA_PLATFORM=xcb

# utime + stime of a process or thread, in clock ticks (fields 14 and 15;
# the name in parentheses may hold spaces).
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{print $12 + $13}'; }

# Clock ticks over the phase as a percentage of one core.
share() { awk -v used="$1" -v ticks="$ticks" -v seconds="$seconds" 'BEGIN { print used * 100 / ticks / seconds }'; }

# The share of a core the whole program took over `seconds`, and its threads'.
measure() {
  local phase="$1" before after
  declare -A threads
  before=$(cpu_ticks "/proc/$pid/stat")
  for t in /proc/"$pid"/task/*; do threads[$t]=$(cpu_ticks "$t/stat" 2>/dev/null || echo 0); done
  sleep "$seconds"
  after=$(cpu_ticks "/proc/$pid/stat")
  printf '%-28s %6.2f %% of a core' "$phase" "$(share $((after - before)))"
  local busiest=""
  for t in /proc/"$pid"/task/*; do
    local now name
    now=$(cpu_ticks "$t/stat" 2>/dev/null) || continue
    name=$(cat "$t/comm" 2>/dev/null) || continue
    local used=$((now - ${threads[$t]:-0}))
    if [ "$used" -gt 0 ]; then busiest+="$used $name"$'\n'; fi
  done
  printf '   (threads:'
  sort -rn <<<"$busiest" | head -4 | while read -r used name; do
    if [ -n "$used" ]; then printf ' %s %.2f %%' "$name" "$(share "$used")"; fi
  done
  printf ')\n'
}

# The program's visible window titled exactly `title`, once it shows.
window_of() {
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$pid" --name "." 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return; }
    done
    sleep 0.1
  done
}
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key --clearmodifiers "$2"
}

"$program" "$BENCH_WORK/programme.wav" >"$BENCH_WORK/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The logo gives way to the tool window, named after the file, at a click.
logo=$(window_of velmora12)
[ -n "$logo" ] || { echo "the program showed no window" >&2; cat "$BENCH_WORK/program.log" >&2; exit 1; }
xdotool mousemove --window "$logo" 100 100 click 1
tool=$(window_of programme.wav)
[ -n "$tool" ] || { echo "the tool window did not open" >&2; cat "$BENCH_WORK/program.log" >&2; exit 1; }
sleep 3  # the file opened, its forecast and spectrum made

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $seconds s a phase; server $server"
measure "idle program"
press "$tool" ctrl+l
audition=$(window_of Audition)
[ -n "$audition" ] || { echo "the audition window did not open" >&2; exit 1; }
sleep 1
measure "audition open, paused"
press "$audition" space
sleep 1
[ -n "${BENCH_SHOT:-}" ] && import -window root "$BENCH_SHOT"
pactl list sink-inputs | grep -q "Corked: no" || { echo "the audition does not play" >&2; exit 1; }
# BENCH_PERF=file: where the time goes while playing, for perf report.
[ -n "${BENCH_PERF:-}" ] && perf record -q -g -p "$pid" -o "$BENCH_PERF" -- sleep "$seconds" 2>/dev/null
measure "audition playing"
press "$audition" space
sleep 3  # the peak marks go out
measure "audition paused after play"
press "$audition" Escape
sleep 1
measure "audition closed"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
