#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian route: `dpkg-buildpackage -us -uc -b` in a clean copy of the
# tree builds the program's and the batch's packages; lintian --pedantic
# finds no error and no warning in them nor in the source package, and every
# override says why; the batch's package installs without Qt; and the batch
# unpacked from it binds its engine from the package's private folder and
# writes the same bytes as the batch of the build tree.
#   debian_package_test.sh SOURCE_DIR REFERENCE_BATCH PROJECT_VERSION
set -euo pipefail
# shellcheck source=sameoutput.sh
source "$(dirname "${BASH_SOURCE[0]}")/sameoutput.sh"
source_dir=$1
reference=$2
project_version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

# The files of the checkout that git would keep, changes not yet committed
# included; outside a checkout everything but the build folders.
copy_clean_tree() {
    local to=$1
    mkdir -p "$to"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
            tar --null -T - -cf -) | tar -xf - -C "$to"
    else
        tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' --exclude='./debian/.debhelper' -cf - . |
            tar -xf - -C "$to"
    fi
}

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[[ $version == "$project_version"-* ]] ||
    fail "debian/changelog's version $version is not a revision of the project's $project_version"

tree=$work/velmora12-$project_version
copy_clean_tree "$tree"
jobs=$(nproc)
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$jobs" \
    dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log"; echo "FAIL dpkg-buildpackage -us -uc -b"; exit 1; }
changes=$work/velmora12_${version}_amd64.changes
program_deb=$work/velmora12_${version}_amd64.deb
batch_deb=$work/velmora12-batch_${version}_amd64.deb
plugin_deb=$work/velmora12-lv2_${version}_amd64.deb
for file in "$changes" "$program_deb" "$batch_deb" "$plugin_deb"; do
    [[ -f $file ]] || { echo "FAIL no ${file#"$work"/}: $(ls "$work")"; exit 1; }
done

# The source package, from an upstream tarball of the same tree without debian/.
source_tree=$work/source/velmora12-$project_version
copy_clean_tree "$source_tree"
tar -C "$work/source" --exclude="velmora12-$project_version/debian" \
    -cJf "$work/source/velmora12_$project_version.orig.tar.xz" "velmora12-$project_version"
(cd "$work/source" && dpkg-source -b "velmora12-$project_version") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log"; fail "dpkg-source -b"; }

# Every tag lintian shows at any level is printed; errors, warnings and
# overrides that no longer match fail.
lintian_verdict() {
    local log=$work/lintian-$1.log
    shift
    # lintian leaves scratch files of its own in TMPDIR: they go with the work folder.
    mkdir -p "$work/lintian-tmp"
    TMPDIR=$work/lintian-tmp lintian --pedantic --display-info --fail-on error,warning "$@" >"$log" 2>&1 ||
        fail "lintian $*:"
    grep -v '^running with root privileges' "$log" || true
    if grep -E '(unused|mismatched|malformed)-override' "$log" >/dev/null; then fail "lintian overrides that do not match"; fi
}
lintian_verdict binary "$changes"
[[ -f $work/source/velmora12_$version.dsc ]] && lintian_verdict source "$work/source/velmora12_$version.dsc"

# Every override says why, in a comment right above it.
for overrides in "$source_dir"/debian/*lintian-overrides "$source_dir"/debian/source/lintian-overrides; do
    [[ -f $overrides ]] || continue
    awk -v file="${overrides#"$source_dir"/}" '
        /^#/ { reason = 1; next }
        /^[[:space:]]*$/ { reason = 0; next }
        !reason { print "FAIL " file ": no reason given above: " $0; bad = 1 }
        END { exit bad }' "$overrides" || failures=$((failures + 1))
done

# What each package declares.
field() { dpkg-deb --field "$1" "$2"; }
batch_depends=$(field "$batch_deb" Depends)
echo "velmora12-batch: Depends: $batch_depends"
[[ $batch_depends != *libqt6* ]] || fail "velmora12-batch depends on Qt: $batch_depends"
[[ ", $batch_depends," == *", libc6 "* ]] || fail "velmora12-batch's Depends were not computed: $batch_depends"
[[ $(field "$batch_deb" Recommends) == *bash-completion* ]] || fail "velmora12-batch does not recommend bash-completion"
for suggested in parallel rsync; do
    [[ ", $(field "$batch_deb" Suggests)," == *", $suggested,"* ]] || fail "velmora12-batch does not suggest $suggested"
done
program_depends=$(field "$program_deb" Depends)
for needed in "velmora12-batch (= $version)" libqt6widgets6 libqt6multimedia6; do
    [[ ", $program_depends," == *", $needed"[\ ,]* ]] || fail "velmora12 does not depend on $needed: $program_depends"
done

# The libraries lie in a private folder: no maintainer script or trigger runs ldconfig for them.
for deb in "$program_deb" "$batch_deb" "$plugin_deb"; do
    mkdir "$work/control"
    dpkg-deb --control "$deb" "$work/control"
    ! grep -rl ldconfig "$work/control" >/dev/null || fail "$(basename "$deb") calls ldconfig"
    rm -r "$work/control"
done

# Each file in its package.
contains() {
    local deb=$1
    shift
    local listing
    listing=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./||')
    for file in "$@"; do
        grep -qxF -- "$file" <<<"$listing" || fail "$file is not in $(basename "$deb")"
    done
}
contains "$batch_deb" usr/bin/velmora12-batch usr/lib/velmora12/libtessaro12.so usr/lib/velmora12/libgraph.so \
    usr/share/man/man1/velmora12-batch.1.gz usr/share/bash-completion/completions/velmora12-batch \
    usr/share/doc/velmora12-batch/copyright usr/share/doc/velmora12-batch/changelog.Debian.gz
contains "$program_deb" usr/bin/velmora12 usr/share/man/man1/velmora12.1.gz usr/share/velmora12/velmora12.html \
    usr/share/applications/velmora12.desktop usr/share/metainfo/org.velmora.velmora12.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/velmora12.svg usr/share/doc/velmora12/copyright

# The plugin's bundle where the hosts' lilv looks, in the sound section, with neither Qt nor the program.
contains "$plugin_deb" usr/lib/x86_64-linux-gnu/lv2/velmora12.lv2/velmora12.so \
    usr/lib/x86_64-linux-gnu/lv2/velmora12.lv2/manifest.ttl usr/lib/x86_64-linux-gnu/lv2/velmora12.lv2/velmora12.ttl \
    usr/lib/x86_64-linux-gnu/lv2/velmora12.lv2/presets.ttl usr/share/doc/velmora12-lv2/copyright
[[ $(field "$plugin_deb" Section) == sound ]] || fail "velmora12-lv2 is not in the sound section"
plugin_depends=$(field "$plugin_deb" Depends)
[[ $plugin_depends != *libqt6* && $plugin_depends != *velmora12* ]] ||
    fail "velmora12-lv2 depends on more than its libraries: $plugin_depends"

root=$work/root
dpkg-deb -x "$batch_deb" "$root"
dpkg-deb -x "$program_deb" "$root"
for binary in "$root"/usr/bin/* "$root"/usr/lib/velmora12/*.so; do
    [[ $(file -b "$binary") == *", stripped"* ]] || fail "${binary#"$root"/} is not stripped"
done
[[ $("$root/usr/bin/velmora12" --version) == "velmora12 $project_version" ]] || fail "the packaged program's --version"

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
same_output_but_run_date "$work/packaged/take.wav" "$work/built/take.wav" ||
    fail "the packaged batch's output differs from the built one's"

((failures == 0))
