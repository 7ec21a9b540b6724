#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a scratch prefix: the files land where the program
# and the batch look for them, and the installed batch, run from there,
# binds its engine from the private folder and writes the same bytes as the
# batch of the build tree.
#   install_test.sh REFERENCE_BATCH BUILD_DIR REQUIRED_FILE...
#   install_test.sh REFERENCE_BATCH --configure SOURCE_DIR CMAKE_ARGS REQUIRED_FILE...
# With --configure the tree is first configured with CMAKE_ARGS (one word list)
# and built in the scratch folder.
set -euo pipefail
# shellcheck source=sameoutput.sh
source "$(dirname "${BASH_SOURCE[0]}")/sameoutput.sh"
reference=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $1 == --configure ]]; then
    build=$work/build
    read -ra cmake_args <<<"$3"
    cmake -S "$2" -B "$build" "${cmake_args[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
    cmake --build "$build" -j2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    shift 3
else
    build=$1
    shift
fi

root=$work/root
cmake --install "$build" --prefix "$root" >/dev/null
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

for file in "$@"; do
    if [[ $file == !* ]]; then
        [[ ! -e $root/${file#!} ]] || fail "${file#!} is installed"
    else
        [[ -f $root/$file ]] || fail "$file is not installed"
    fi
done
# The libraries are private: none on the linker's search path.
stray=$(find "$root/lib" -maxdepth 1 -name '*.so*')
[[ -z $stray ]] || fail "libraries outside lib/velmora12: $stray"

# What only a Debian package carries (its copyright and changelog, lintian's
# overrides) stays out of a plain installation.
debian_files=$(find "$root/share/doc" "$root/share/lintian" -type f 2>/dev/null || true)
[[ -z $debian_files ]] || fail "Debian's files in a plain installation: $debian_files"

# A mono and a stereo file, each equalised by the installed batch and by the built one.
mkdir "$work/in" "$work/installed" "$work/built"
sox -n -r 44100 -b 16 -c 1 "$work/in/mono.wav" synth 1.5 sine 300:5000 vol 0.7
sox -n -r 48000 -b 16 -c 2 "$work/in/stereo.wav" synth 1.5 sine 440 pinknoise vol 0.5
arguments=(--gain 9 --freq 2000 --width 500 --engineer "scratch root")
(cd "$work" && LD_DEBUG=files "$root/bin/velmora12-batch" "${arguments[@]}" --output-dir installed in/*.wav \
    2>"$work/loader.log") || fail "the installed batch failed: $(grep -vE '^ *[0-9]+:' "$work/loader.log")"
"$reference" "${arguments[@]}" --output-dir "$work/built" "$work"/in/*.wav || fail "the built batch failed"

engine_loads=$(grep -o 'file=[^ ]*libtessaro12\.so' "$work/loader.log" | sort -u)
[[ $engine_loads == "file=$root/lib/velmora12/libtessaro12.so" ]] ||
    fail "the installed batch bound the engine from '${engine_loads:-nowhere}'"
for name in mono.wav stereo.wav; do
    same_output_but_run_date "$work/installed/$name" "$work/built/$name" || fail "$name differs from the built batch's"
done

((failures == 0))
