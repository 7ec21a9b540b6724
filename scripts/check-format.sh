#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, listing them, when any C or C++ source of the tree is out of the
# style .clang-format gives; `clang-format -i <file>` mends one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# The tracked files in a checkout; every source under the tree elsewhere
# (an unpacked source package has no .git).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' sources < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
else
  mapfile -d '' sources < <(find . -path ./build -prune -o -path ./debian -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0)
fi

# Each file on its own, so that the list names every one; in parallel.
mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" | xargs -0 -r -n 16 -P "$(nproc)" sh -c '
  for f; do
    [ -f "$f" ] || continue
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || printf "%s\n" "$f"
  done' check-format | sort)

if ((${#unformatted[@]})); then
  echo "Out of the tree's clang-format style (clang-format -i mends each):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
