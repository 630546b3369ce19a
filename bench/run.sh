#!/usr/bin/env bash
# Builds the program (with the benchmark driver) and measures the works record
# set against the bare engine's floors on generated data folders: per size
# and query the median and spread of several runs, then the memory, then the
# user's wait for the works window and the start-up's wait.
#   bench/run.sh [works ...]      default: 10000 100000   (1000000 works too)
# Environment:
#   QBX_BENCH_REPEATS   runs per measurement (default 5)
#   QBX_BENCH_DATA      where data folders are kept (default <build>/bench-data)
#   QBX_BENCH_WINDOW=0  leaves out the works-window wait
#   QBX_BENCH_COMPACT=0 leaves out the compact-and-repair benchmark
#   QBX_BENCH_STARTUP=0 leaves out the start-up wait
# Data folders are generated once under $QBX_BENCH_DATA/<works> and reused
# (a million works take several minutes to generate).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QBX_BUILD_DIR:-$here/build-bench}"
QBX_BUILD_DIR="$build" QBX_BUILD_TYPE="${QBX_BUILD_TYPE:-Release}" "$here/scripts/build.sh" >/dev/null
cmake --build "$build" --target qbxbench qbxcompactbench qbxstartupbench qbxreportbench >/dev/null
bin="$build/bin/qbxbench"
data="${QBX_BENCH_DATA:-$build/bench-data}"
repeats="${QBX_BENCH_REPEATS:-5}"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000)
export QT_QPA_PLATFORM=offscreen
[ -n "${XDG_RUNTIME_DIR:-}" ] || export XDG_RUNTIME_DIR="$(mktemp -d)"
echo "qbxbench: $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
for n in "${sizes[@]}"; do
  folder="$data/$n"
  if [ ! -f "$folder/QbxFiles/Current.mdb" ]; then
    rm -rf "$folder"
    start=$(date +%s%N)
    "$bin" generate "$folder" "$n"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "generation took ${ms} ms"
  fi
  echo
  echo "=== $n works ($(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)) ==="
  "$bin" run "$folder" "$repeats"
  if [ "${QBX_BENCH_WINDOW:-1}" != 0 ]; then
    "$bin" window "$folder" "$repeats"
  fi
  if [ "${QBX_BENCH_COMPACT:-1}" != 0 ]; then
    "$build/bin/qbxcompactbench" "$folder" "$repeats"
    "$build/bin/qbxcompactbench" window "$folder" "$repeats"
  fi
  if [ "${QBX_BENCH_STARTUP:-1}" != 0 ]; then
    "$build/bin/qbxstartupbench" "$folder" "$repeats"
  fi
  if [ "${QBX_BENCH_REPORT:-1}" != 0 ] && [ "$n" -ge 10000 ]; then
    # A report of 10,000 works; its PDF takes seconds, so fewer rounds.
    "$build/bin/qbxreportbench" window "$folder" 10000 3
  fi
done
echo
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
