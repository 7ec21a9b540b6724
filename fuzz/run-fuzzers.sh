#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang into fuzz/build and runs each one: first
# over its saved regression cases (every input that once failed), then for
# the given number of seconds from its corpus. Quiet when all stays clean; on
# a failure it prints the target's log and the saved input, and exits 1.
#
#   fuzz/run-fuzzers.sh [--seconds N] [--jobs J] [--only TARGET]
#     --seconds N   fuzzing time per target (default 60)
#     --jobs J      targets run side by side (default 1)
#     --only T      run one target
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${VELMORA_FUZZ_BUILD_DIR:-$here/build}"
seconds=60
jobs=1
only=""
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--jobs J] [--only TARGET]" >&2; exit 2 ;;
  esac
done

targets=(wave_header_fuzzer settings_fuzzer engine_run_fuzzer program_open_fuzzer sound_formats_fuzzer)
if [ -n "$only" ]; then targets=("$only"); fi

mkdir -p "$build"
if ! { [ -f "$build/CMakeCache.txt" ] ||
       cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_BUILD_TYPE=Debug; } >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
if ! cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

# Leaks in the program's own code would show in the tests' sanitizer build;
# here only crashes, overflows and undefined behaviour stop a run.
# The targets write a file per input; memory makes that cheap where there is some.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_target() {
  local target="$1"
  local log="$build/$target.log"
  local corpus="$build/corpus/$target"
  local artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  local regressions=()
  if [ -d "$here/regressions/$target" ]; then
    mapfile -t regressions < <(find "$here/regressions/$target" -type f | sort)
  fi
  {
    if ((${#regressions[@]})); then
      "$build/$target" -artifact_prefix="$artifacts" "${regressions[@]}"
    fi &&
    "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "$build/seeds/$target"
  } >"$log" 2>&1
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  # A target whose sources have not landed yet is not built (see CMakeLists.txt).
  [ -x "$build/$target" ] || continue
  run_target "$target" &
  pids+=($!)
  names+=("$target")
  if ((${#pids[@]} >= jobs)); then
    if ! wait "${pids[0]}"; then failed=1; echo "fuzz: $(basename "${names[0]}") failed" >&2; tail -n 60 "$build/${names[0]}.log" >&2; fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; echo "fuzz: ${names[$i]} failed" >&2; tail -n 60 "$build/${names[$i]}.log" >&2; fi
done
if ((failed)); then
  echo "fuzz: failing inputs are kept in $build/artifacts/" >&2
  exit 1
fi
