#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The bundle's description checked by sord_validate against the vocabularies
# and schemas of LV2 that Debian's lv2-dev installs (its Turtle files).
set -eu
bundle=$1
set --
for ttl in $(dpkg -L lv2-dev 2>/dev/null | grep '\.ttl$'); do
    if [ -f "$ttl" ]; then set -- "$@" "$ttl"; fi
done
[ $# -gt 0 ] || { echo "no LV2 vocabularies found (lv2-dev)" >&2; exit 1; }
for ttl in "$bundle"/*.ttl; do set -- "$@" "$ttl"; done
report=$(sord_validate "$@" 2>&1) || { printf '%s\n' "$report"; exit 1; }
printf '%s\n' "$report"
case $report in
*"Found 0 errors"*) ;;
*) exit 1 ;;
esac
