#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` from the build tree makes a package that lintian finds no
# error in, whose dependencies are computed, and which, unpacked into a
# scratch root, runs: the batch there binds its engine from the package's
# private folder and writes the same bytes as the batch of the build tree.
#   debian_package_test.sh BUILD_DIR REFERENCE_BATCH [PACKAGE_NEEDED...]
set -euo pipefail
# shellcheck source=sameoutput.sh
source "$(dirname "${BASH_SOURCE[0]}")/sameoutput.sh"
build=$1
reference=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
debs=("$work"/package/velmora12_*_amd64.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "FAIL no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# dpkg-shlibdeps filled Depends from the binaries.
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libc6 libstdc++6 "$@"; do
    [[ ", $depends," == *", $needed "* ]] || fail "Depends lacks $needed: $depends"
done

# Errors fail; warnings are shown so that they are seen.
lintian --fail-on error --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep '^E:' "$work/lintian.log" || cat "$work/lintian.log")"
grep '^W:' "$work/lintian.log" || true

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/share/doc/velmora12/copyright usr/share/doc/velmora12/changelog.gz \
    usr/share/man/man1/velmora12-batch.1.gz usr/lib/velmora12/libtessaro12.so usr/lib/velmora12/libgraph.so; do
    [[ -f $root/$file ]] || fail "$file is not in the package"
done
gzip -t "$root/usr/share/doc/velmora12/changelog.gz" || fail "changelog.gz is no gzip file"
for binary in "$root"/usr/bin/* "$root"/usr/lib/velmora12/*.so; do
    [[ $(file -b "$binary") == *", stripped"* ]] || fail "${binary#"$root"/} is not stripped"
done

batch=$root/usr/bin/velmora12-batch
"$batch" --help >/dev/null || fail "the packaged batch's --help failed"
mkdir "$work/in" "$work/packaged" "$work/built"
sox -n -r 22050 -b 16 -c 2 "$work/in/take.wav" synth 2 sine 100:9000 brownnoise vol 0.6
arguments=(--gain -12 --freq 800 --width 300 --level 90 --engineer "package test")
LD_DEBUG=files "$batch" "${arguments[@]}" --output-dir "$work/packaged" "$work/in/take.wav" 2>"$work/loader.log" ||
    fail "the packaged batch failed: $(grep -vE '^ *[0-9]+:' "$work/loader.log")"
"$reference" "${arguments[@]}" --output-dir "$work/built" "$work/in/take.wav" || fail "the built batch failed"
engine_loads=$(grep -o 'file=[^ ]*libtessaro12\.so' "$work/loader.log" | sort -u)
[[ $engine_loads == "file=$root/usr/lib/velmora12/libtessaro12.so" ]] ||
    fail "the packaged batch bound the engine from '${engine_loads:-nowhere}'"
same_output_but_run_date "$work/packaged/take.wav" "$work/built/take.wav" || fail "the packaged batch's output differs from the built one's"

((failures == 0))
