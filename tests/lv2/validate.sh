#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The bundle's description checked by sord_validate against the LV2
# specifications Debian's lv2-dev installs (every bundle of /usr/lib/lv2 or
# /usr/share/lv2 that declares a specification or an ontology).
set -eu
bundle=$1
set --
for manifest in /usr/lib/lv2/*/manifest.ttl /usr/share/lv2/*/manifest.ttl; do
    [ -f "$manifest" ] || continue
    grep -q 'lv2:Specification\|owl:Ontology' "$manifest" || continue
    for ttl in "$(dirname "$manifest")"/*.ttl; do set -- "$@" "$ttl"; done
done
[ $# -gt 0 ] || { echo "no LV2 specifications found (lv2-dev)" >&2; exit 1; }
for ttl in "$bundle"/*.ttl; do set -- "$@" "$ttl"; done
report=$(sord_validate "$@" 2>&1) || { printf '%s\n' "$report"; exit 1; }
printf '%s\n' "$report"
case $report in
*"Found 0 errors"*) ;;
*) exit 1 ;;
esac
