#!/usr/bin/env bash
# Runs the benchmark on a small size. Every figure must be there, each row
# with a number and a verdict, and both messages must have been read. The
# functional rows must be met: they say what the program did, whatever the
# time. The timing rows are not judged here: with a few runs on small
# folders their ratios are noise.
set -uo pipefail
source_dir=$1
build_dir=$2
out=$build_dir/tests/bench/bench_small.out
mkdir -p "$(dirname "$out")"

status=0
"$source_dir/scripts/bench" --small --no-build --build-dir "$build_dir" \
  --prefix "$build_dir/tests/bench/prefix" </dev/null >"$out" 2>&1 || status=$?
cat "$out"
# 1 only says that a target was missed; which one is checked below.
if [ "$status" -gt 1 ]; then
  echo "FAIL: the benchmark did not run (status $status)"
  exit 1
fi

number='[0-9]+\.[0-9]+'
timing_rows=(
  "start-up, 10 files vs B1 \(paired median\)"
  "start-up, 100 files in list order vs B1full"
  "start-up, 100 files in reverse vs B1full"
  "start-up, 100 files vs B1"
  "registration, 5 components vs B2 all at once"
  "registration vs B2 with Pelnor's cap"
  "registration vs B2 as Pelnor starts them"
  "registration vs B2 one at a time"
  "wineserver CPU, registration vs B2 all at once"
  "silent run, 5 components vs B2 all at once"
  "peak memory, 100 files vs B1 \+ 16 MB"
)
functional_rows=(
  "32768 files: stop message, ends"
  "registration: all registered"
  "silent run: exit code 0"
  "import table: DLLs vs B1"
  "Pelnor.exe size vs 300 KB"
  "folders listed in the order made for"
  "one desktop through every run"
  "session on the start-ups' CPUs"
)
verdict='(met|NOT met.*|\(no target\))'
failed=0
for label in "${timing_rows[@]}"; do
  if ! grep -Eq "^$label +$number +.* $verdict\$" "$out"; then
    echo "FAIL: no figure for \"$label\""
    failed=1
  fi
done
# On folders this small, either cost per entry may come out at or below
# zero, which leaves no ratio or a negative one; both costs must be there.
per_entry="cost per entry, 10->100 files vs B1full"
if ! grep -Eq "^$per_entry +(-?$number|-) +-?$number / -?$number us .* $verdict\$" "$out"; then
  echo "FAIL: no costs for \"$per_entry\""
  failed=1
fi
for label in "${functional_rows[@]}"; do
  if ! grep -Eq "^$label +$number +.* met\$" "$out" || grep -Eq "^$label .* NOT met" "$out"; then
    echo "FAIL: \"$label\" is not met"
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
