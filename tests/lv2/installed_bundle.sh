#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The bundle as cmake --install puts it in place: under the library folder's
# lv2/, where a host's LV2_PATH finds both plugins; and its module exports
# lv2_descriptor alone, none of the engine it carries.
set -eu
build=$1
libdir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bundle="$work/prefix/$libdir/lv2/velmora12.lv2"
for f in manifest.ttl velmora12.ttl presets.ttl velmora12.so; do
    [ -f "$bundle/$f" ] || fail "$f is not installed in $bundle"
done
found=$(LV2_PATH="$work/prefix/$libdir/lv2" lv2ls)
for uri in urn:velmora12:lv2:section-mono urn:velmora12:lv2:section-stereo; do
    printf '%s\n' "$found" | grep -qx "$uri" || fail "lv2ls does not list $uri: $found"
done

exports=$(nm -D --defined-only "$bundle/velmora12.so" | awk '$2 ~ /^[TDBVW]$/ { print $3 }')
[ "$exports" = lv2_descriptor ] || fail "the module exports more than lv2_descriptor: $exports"
echo "installed bundle: both plugins found, lv2_descriptor alone exported"
