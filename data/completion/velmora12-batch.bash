# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for velmora12-batch                      -*- shell-script -*-
#
# Options, and 16-bit WAV inputs: files ending in .wav in any case and
# folders to descend into. Needs nothing from the bash-completion package.

_velmora12_batch_options='--gain -g --freq -f --width -w --level -l --engineer --jobs -j
    --output -o --output-dir -d --force -y --no-clobber -n --no-sync --no-clip --info --json --report
    --section --bits --keep-metadata --help -h --version'

# COMPREPLY from the lines a compgen call prints, names with blanks kept whole.
_velmora12_batch_reply() {
    local IFS=$'\n'
    COMPREPLY+=($(compgen "$@"))
}

_velmora12_batch() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # After "--" every word is an input.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _velmora12_batch_reply -d -- "$cur"
            _velmora12_batch_reply -f -X '!*.[wW][aA][vV]' -- "$cur"
            return 0
        fi
    done

    case $prev in
        --gain | -g | --freq | -f | --width | -w | --level | -l | --jobs | -j | --engineer)
            return 0 ;; # a number or a text: nothing to offer
        --bits)
            COMPREPLY=($(compgen -W "16 24 32 32f" -- "$cur"))
            return 0 ;;
        --section)
            return 0 ;; # F,W,G[,L]: numbers, nothing to offer
        --output | -o)
            _velmora12_batch_reply -f -- "$cur"
            return 0 ;;
        --output-dir | -d)
            _velmora12_batch_reply -d -- "$cur"
            return 0 ;;
    esac

    if [[ $cur == -* ]]; then
        # Split on blanks: the reply helper splits on line ends only.
        COMPREPLY=($(compgen -W "$_velmora12_batch_options" -- "$cur"))
        return 0
    fi
    _velmora12_batch_reply -d -- "$cur"
    _velmora12_batch_reply -f -X '!*.[wW][aA][vV]' -- "$cur"
    return 0
}

complete -o filenames -F _velmora12_batch velmora12-batch
