#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The batch's bash completion: what it offers for a table of command lines,
# in a folder of WAV files, other files and sub-folders.
#   completion_test.sh COMPLETION_FILE BATCH_EXECUTABLE
set -euo pipefail
completion=$1
batch=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir takes "two words" out
touch take1.wav TAKE2.WAV notes.txt "my take.wav" takes/inner.wav takes/inner.txt -- -dash.wav

# shellcheck source=/dev/null
source "$completion"

# The sorted offers for a command line whose last word is being completed.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velmora12_batch
    ((${#COMPREPLY[@]})) || return 0
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}

failures=0
expect() {
    local name=$1 want=$2
    shift 2
    local got
    got=$(offers "$@")
    if [[ $got != "$want" ]]; then
        echo "FAIL $name: got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

#      name                          offers                                  command line
expect wav_files_and_folders_only   "-dash.wav|TAKE2.WAV|my take.wav|out|take1.wav|takes|two words" velmora12-batch --gain 3 ""
expect upper_case_ending            "TAKE2.WAV"                             velmora12-batch T
expect lower_case_ending            "take1.wav|takes"                       velmora12-batch tak
expect blank_in_a_name              "my take.wav"                           velmora12-batch my
expect inside_a_folder              "takes/inner.wav"                       velmora12-batch takes/
expect long_option_prefix           "--no-clip|--no-clobber"                velmora12-batch --no-c
expect output_options               "--output|--output-dir"                 velmora12-batch --out
expect output_dir_takes_folders     "out|takes|two words"                   velmora12-batch --output-dir ""
expect short_output_dir             "out|takes|two words"                   velmora12-batch -d ""
expect output_takes_any_file        "notes.txt"                             velmora12-batch -o n
expect number_gets_nothing          ""                                      velmora12-batch --gain ""
expect jobs_gets_nothing            ""                                      velmora12-batch -j ""
expect after_double_dash_all_inputs "-dash.wav"                             velmora12-batch -- -d

# Every long option the batch's usage lists is completed.
options=$(compgen -W "$_velmora12_batch_options" -- --)
for option in $("$batch" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    if ! grep -qxF -- "$option" <<<"$options"; then
        echo "FAIL usage lists $option, the completion does not offer it"
        failures=$((failures + 1))
    fi
done

((failures == 0))
