#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs when any is missing, then
# configures and builds into build/. Quiet when there is nothing to do.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev libpulse-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  clang libclang-rt-14-dev clang-format
  sox xvfb xauth imagemagick fonts-dejavu-core fonts-liberation2
  libfftw3-dev libebur128-dev libsndfile1-dev
  lv2-dev liblilv-dev lilv-utils sordi debhelper
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus xdotool
  parallel rsync openssh-client jq lintian appstream desktop-file-utils dpkg-dev fakeroot file man-db groff-base
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_type="${VELMORA_BUILD_TYPE:-Release}"
build_dir="${VELMORA_BUILD_DIR:-$root/build}"
# The build speaks only when it fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "Building into $build_dir (the first build takes a few minutes)"
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" ${VELMORA_CMAKE_ARGS:-} >"$log" 2>&1 \
    || { cat "$log"; exit 1; }
fi
cmake --build "$build_dir" -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; exit 1; }
