#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every batch command line of the README's command blocks (an indented line
# that runs velmora12-batch) runs as written and succeeds, each in a fresh
# folder holding the example files the README names: take1.wav, take.flac and
# takes/*.wav. aplay stands for the sound card: it takes the stream and checks
# that it is a WAV file.
#   readme_commands_test.sh README BATCH
set -euo pipefail
readme=$1
batch=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
mkdir -p "$HOME" "$work/tools"
cat >"$work/tools/aplay" <<'EOF'
#!/bin/sh
head -c 4 | grep -q RIFF && cat >/dev/null
EOF
chmod +x "$work/tools/aplay"
PATH=$(dirname "$batch"):$work/tools:$PATH
export PATH

make_examples() {
    local folder=$1
    mkdir -p "$folder/takes"
    sox -n -r 44100 -b 16 -c 2 "$folder/take1.wav" synth 1 sine 200:4000 pinknoise vol 0.5
    sox -n -r 48000 -b 16 -c 2 "$folder/take.flac" synth 1 sine 2500 brownnoise vol 0.4
    sox -n -r 44100 -b 16 -c 1 "$folder/takes/take1.wav" synth 1 sine 80 vol 0.6
    sox -n -r 48000 -b 16 -c 2 "$folder/takes/take2.wav" synth 1 pinknoise vol 0.3
}

mapfile -t commands < <(grep -E '^    (.*\| *)?velmora12-batch( |$)' "$readme" | sed 's/^    //')
((${#commands[@]} > 0)) || { echo "FAIL no batch command in $readme"; exit 1; }

failures=0
for i in "${!commands[@]}"; do
    folder=$work/run$i
    make_examples "$folder"
    if ! (cd "$folder" && bash -o pipefail -c "${commands[$i]}") >"$work/out$i" 2>&1; then
        echo "FAIL: ${commands[$i]}"
        sed 's/^/    /' "$work/out$i"
        failures=$((failures + 1))
    fi
done
((failures == 0))
