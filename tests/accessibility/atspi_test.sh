#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the program on a private D-Bus session with its own AT-SPI bus, under
# xvfb-run, and has a pyatspi probe find its controls as a screen reader
# would. Nothing of the user's session is used: the home, configuration,
# cache and runtime folders are temporary.
#   atspi_test.sh PROGRAM PROBE
set -euo pipefail
program=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# A second of a quiet 44.1 kHz mono tone for the program to open at start.
/usr/bin/python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(i / 20))) for i in range(44100)))
PY

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
# Inside the private session: the accessibility bus, then the program, then the probe.
set -euo pipefail
program=$1 probe=$2 sound=$3
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 100); do
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null || true)
    [[ -n ${address// /} ]] && break
    sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" "$sound" &
velmora=$!
status=0
# pyatspi is Debian's python3-pyatspi, which only the system interpreter sees.
/usr/bin/python3 "$probe" || status=$?
kill "$velmora" "$launcher" 2>/dev/null || true
wait "$velmora" 2>/dev/null || true
exit "$status"
INNER
chmod +x "$work/session.sh"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$program" "$probe" "$work/tone.wav"
