#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming each include, when a folder of app/ includes one that lies
# above it: the logic's folders, lowest first.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
layers=(basics core bindings files settings audition analysis monitor session)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

faults=()
for layer in "${layers[@]}"; do
  own=$(rank "$layer")
  while IFS= read -r hit; do
    file=${hit%%:*}
    included=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
    if [ "$(rank "$included")" -gt "$own" ]; then faults+=("${file#"$root"/}: ${hit#*:}"); fi
  done < <(grep -H -E '^#include "[a-z]+/' "$root/app/$layer"/* 2>/dev/null || true)
done

if ((${#faults[@]})); then
  echo "Includes of a higher folder of app/ (lowest first: ${layers[*]}):" >&2
  printf '  %s\n' "${faults[@]}" >&2
  exit 1
fi
