#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's GNU parallel recipe, run against this machine alone (--sshlogin
# ":", no ssh), gives the same bytes as one local batch over the same files.
#   parallel_recipe_test.sh README BATCH
set -euo pipefail
# shellcheck source=sameoutput.sh
source "$(dirname "${BASH_SOURCE[0]}")/sameoutput.sh"
readme=$1
batch=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export PATH=$(dirname "$batch"):$PATH

# The recipe: from its settings line to the parallel call's last line.
recipe=$(sed -n '/^    settings=/,/::: takes\/\*\.wav$/p' "$readme" | sed 's/^    //')
[[ $recipe == *"parallel --sshlogin "* ]] || { echo "FAIL no parallel recipe in $readme"; exit 1; }
recipe=$(sed -E 's/--sshlogin [^ ]+/--will-cite --sshlogin :/' <<<"$recipe")

cd "$work"
mkdir takes local
sox -n -r 44100 -b 16 -c 2 takes/stereo.wav synth 1 sine 3000 pinknoise vol 0.6
sox -n -r 16000 -b 16 -c 1 takes/mono.wav synth 1 sine 200:7000 vol 0.9
sox -n -r 48000 -b 16 -c 2 "takes/with blank.wav" synth 1 brownnoise vol 0.8
eval "$recipe"
TZ=UTC velmora12-batch $settings --output-dir local takes/*.wav

failures=0
for input in takes/*.wav; do
    name=$(basename "$input")
    if ! same_output_but_run_date "out/$name" "local/$name"; then
        echo "FAIL out/$name differs from the local batch's"
        failures=$((failures + 1))
    fi
done
((failures == 0))
