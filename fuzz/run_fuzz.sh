#!/bin/sh
# Runs one libFuzzer program for a number of seconds and prints its coverage
# and speed. New corpus entries and crash artifacts go to WORK (in the build
# tree); the seeds and the regression inputs are read, never written.
# usage: run_fuzz.sh PROGRAM SEEDS REGRESSIONS WORK SECONDS [libFuzzer flags...]
# FUZZ_SECONDS in the environment overrides SECONDS.
set -eu

program=$1
seeds=$2
regressions=$3
work=$4
seconds=${FUZZ_SECONDS:-$5}
shift 5
name=$(basename "$program")

for dir in "$seeds" "$regressions"; do
  [ -d "$dir" ] || { echo "$name: $dir does not exist" >&2; exit 1; }
done
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/fuzz.log

status=0
"$program" "$work/corpus" "$seeds" "$regressions" \
  -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" >"$log" 2>&1 || status=$?

# The last progress line has the coverage ("cov:") and the speed ("exec/s").
last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
summary="$name: ${took:-?} s, ${runs:-?} runs, ${speed:-?} exec/s; $last"
echo "$summary" | tee "$work/summary"

if [ "$status" -ne 0 ]; then
  echo "$name: libFuzzer ended with status $status; the end of $log:" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
