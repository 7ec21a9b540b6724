#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velmora12 --version and --help answer and exit 0 without a display: with no
# display and no platform plugin chosen, opening a window would fail. An
# unknown option or a second file is refused the same way, with status 2; a
# command line of one file and Qt's own options gets past that to the display.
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
#        command line          what standard error says first
refusals=(
    "--bogus|velmora12: unknown option '--bogus'"
    "-x|velmora12: unknown option '-x'"
    "a.wav b.wav|velmora12: more than one file given ('b.wav' after 'a.wav'); one file is opened at a time"
    "a.wav -- b.wav|velmora12: more than one file given ('b.wav' after 'a.wav'); one file is opened at a time"
    "-style|velmora12: option '-style' requires an argument"
    "-platform=xcb a.wav|velmora12: unknown option '-platform=xcb'"
    "a.wav --bogus|velmora12: unknown option '--bogus'"
)
for row in "${refusals[@]}"; do
    read -r -a words <<<"${row%%|*}"
    want=${row#*|}
    status=0
    output=$(run_bare "${words[@]}" 2>"$work/stderr") || status=$?
    mapfile -t said <"$work/stderr"
    if ((status != 2)); then
        echo "FAIL '${words[*]}' exits $status, want 2"
        failures=$((failures + 1))
    elif [[ -n $output || ${#said[@]} -ne 2 || ${said[0]} != "$want" || ${said[1]} != "Try 'velmora12 --help'." ]]; then
        echo "FAIL '${words[*]}' says '${said[*]}' on standard error and '$output' on standard output;"
        echo "     want '$want' and the hint"
        failures=$((failures + 1))
    fi
done

# Accepted command lines go on to open the display, which fails here: no
# refusal, and not status 2. (-platform xcb keeps a platform plugin that
# needs a display from being chosen otherwise.)
accepted=(
    "-platform xcb"
    "-platform xcb a.wav"
    "--platform xcb -- -a.wav"
    "-platform xcb -style fusion -reverse -style=fusion a.wav"
    "-platform xcb -"
)
for line in "${accepted[@]}"; do
    read -r -a words <<<"$line"
    status=0
    run_bare "${words[@]}" >/dev/null 2>"$work/stderr" || status=$?
    if ((status == 2 || status == 0)) || grep -q "Try 'velmora12 --help'" "$work/stderr"; then
        echo "FAIL '$line' exits $status: $(head -n2 "$work/stderr")"
        failures=$((failures + 1))
    fi
done

# Nothing was created on the way: no settings, no working folder.
if [[ -n $(ls -A "$work" | grep -v stderr) ]]; then
    echo "FAIL an answered or refused command line created $(ls -A "$work")"
    failures=$((failures + 1))
fi

((failures == 0))
