#!/usr/bin/env bash
# Runs the benchmark on a small size and checks that every figure is there:
# each row holds a number and a verdict, and both messages were read. Whether
# a target is met is the benchmark's business, not this test's.
set -uo pipefail
source_dir=$1
build_dir=$2
out=$build_dir/tests/bench/bench_small.out
mkdir -p "$(dirname "$out")"

status=0
"$source_dir/scripts/bench" --small --no-build --build-dir "$build_dir" \
  --prefix "$build_dir/tests/bench/prefix" </dev/null >"$out" 2>&1 || status=$?
cat "$out"
# 1 only says that a target was missed.
if [ "$status" -gt 1 ]; then
  echo "FAIL: the benchmark did not run (status $status)"
  exit 1
fi

number='[0-9]+\.[0-9]+'
verdict='(met|NOT met.*)'
rows=(
  "start-up, 10 files vs B1"
  "start-up, 100 files vs B1"
  "t\(100\) / t\(10\), Pelnor"
  "registration, 5 components vs B2"
  "Pelnor.exe size vs 300 KB"
  "import table: DLLs vs B1"
  "peak memory, 100 files vs B1 \+ 16 MB"
  "32768 files: stop message, ends"
)
failed=0
for label in "${rows[@]}"; do
  if ! grep -Eq "^$label +$number +.* $verdict\$" "$out"; then
    echo "FAIL: no figure for \"$label\""
    failed=1
  fi
done
for message in "Pelnor's closing message" "Stop message with 32768 files"; do
  if ! grep -Eq "^$message: .*[A-Za-z]" "$out" || grep -q "^$message: (none)" "$out"; then
    echo "FAIL: $message was not read"
    failed=1
  fi
done
exit "$failed"
