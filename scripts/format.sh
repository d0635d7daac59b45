#!/usr/bin/env bash
# Lays out every C++ file of the repository by .clang-format; with --check, changes nothing and
# lists the files whose layout differs (exit status 1 when there is one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null || bash scripts/deps.sh clang-format >&2
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --check ]]; then
  status=0
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "$f"
      status=1
    fi
  done
  exit "$status"
fi
clang-format -i "${files[@]}"
