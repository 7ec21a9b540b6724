#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velmora12 --version and --help answer and exit 0 without a display: with no
# display and no platform plugin chosen, opening a window would fail.
#   program_options_test.sh PROGRAM VERSION
set -euo pipefail
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

run_bare() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_CACHE_HOME="$work/cache" timeout 20 "$program" "$@"
}

#        option      the first line it prints
for row in "--version|velmora12 $version" "--help|Usage: velmora12 [FILE.wav]" "-h|Usage: velmora12 [FILE.wav]"; do
    option=${row%%|*}
    want=${row#*|}
    if ! output=$(run_bare "$option" 2>"$work/stderr"); then
        echo "FAIL $option exits non-zero: $(cat "$work/stderr")"
        failures=$((failures + 1))
    elif [[ $(head -n1 <<<"$output") != "$want" ]]; then
        echo "FAIL $option prints '$output', want a first line '$want'"
        failures=$((failures + 1))
    fi
done
# Nothing was created on the way: no settings, no working folder.
if [[ -n $(ls -A "$work" | grep -v stderr) ]]; then
    echo "FAIL --help or --version created $(ls -A "$work")"
    failures=$((failures + 1))
fi

((failures == 0))
