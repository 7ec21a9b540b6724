# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the packaging tests: two batch outputs of one input and one
# setting are the same bytes, but for the date entry of their information
# chunks, which may differ when the two runs lie on both sides of midnight.
same_output_but_run_date() {
    local a=$1 b=$2
    cmp -s "$a" "$b" && return 0
    [[ $(stat -c %s "$a") == $(stat -c %s "$b") ]] || return 1
    local icrd
    icrd=$(grep -obUaF ICRD "$a" | tail -n1 | cut -d: -f1)
    [[ -n $icrd ]] || return 1
    # cmp -l counts from 1; the ten date characters follow the id and the size.
    cmp -l "$a" "$b" | awk -v first=$((icrd + 9)) -v last=$((icrd + 18)) \
        '$1 < first || $1 > last { outside = 1 } END { exit outside }'
}
