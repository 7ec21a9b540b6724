#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A manual page formats without a single warning, the way groff and man (as
# lintian calls it) read it, and documents every long option its program's
# usage lists, and has each section named after the executable.
#   manpage_test.sh PAGE [EXECUTABLE [SECTION...]]
set -euo pipefail
page=$1
executable=${2:-}
shift $(($# < 2 ? $# : 2))
failures=0

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
warnings+=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
    printf 'FAIL %s formats with warnings:\n%s\n' "$page" "$warnings"
    failures=$((failures + 1))
fi

if [[ -n $executable ]]; then
    for option in $("$executable" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        # In roff source every hyphen of an option is written \-.
        if ! grep -qF -- "${option//-/\\-}" "$page"; then
            echo "FAIL $page does not document $option, which the usage lists"
            failures=$((failures + 1))
        fi
    done
fi

for section in "$@"; do
    if ! grep -qxF ".SH $section" "$page"; then
        echo "FAIL $page has no section $section"
        failures=$((failures + 1))
    fi
done

((failures == 0))
