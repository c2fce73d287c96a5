#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each, one
# after the other, each starting from its seed corpus in fuzz/corpus and the
# corpus it grew before. Fails when any target finds a crash, a leak, a
# timeout or an out-of-memory, naming the reproducer.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:?build directory}
seconds=${2:-60}
failed=()
for binary in "$build"/fuzz_*; do
  target=${binary##*/fuzz_}
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  mkdir -p "$work" "$artifacts"
  dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  log=$build/$target.log
  # No seconds: only the corpus is run through, which checks the build.
  budget=(-max_total_time="$seconds")
  [ "$seconds" -gt 0 ] || budget=(-runs=0)
  "$binary" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "${dict[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  summary=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n1)
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  echo "fuzz $target: ${runs:-?} runs; ${summary:-no progress line}"
  if [ $status -ne 0 ]; then
    reproducer=$(grep -Eo "Test unit written to [^ ]+" "$log" | tail -n1 | sed 's/Test unit written to //')
    echo "fuzz $target FAILED (exit $status); reproducer: ${reproducer:-none written}; log: $log" >&2
    grep -E "ERROR|property broken|SUMMARY" "$log" | head -n5 >&2
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
