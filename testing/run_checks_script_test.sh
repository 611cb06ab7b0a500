#!/usr/bin/env bash
# scripts/run-checks --list: standard output is the program's listing alone;
# what the setup and the build print goes to standard error.
# Arguments: the source directory and the program built in build/linux.
set -euo pipefail
source_dir=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/run-checks" --list >"$work/script.out" 2>"$work/script.err"
"$program" --list >"$work/program.out"
if ! cmp -s "$work/script.out" "$work/program.out"; then
  echo "scripts/run-checks --list wrote more than the listing to standard output:"
  diff "$work/program.out" "$work/script.out" || true
  exit 1
fi
if [[ ! -s "$work/program.out" ]]; then
  echo "the listing is empty"
  exit 1
fi
echo "ok: $(wc -l <"$work/script.out") lines of listing, $(wc -l <"$work/script.err") lines on standard error"
