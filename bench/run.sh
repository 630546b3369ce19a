#!/usr/bin/env bash
# Builds the program (with the benchmark driver) and times the works record
# set against the bare engine on generated data folders.
#   bench/run.sh [works ...]      default: 10000 100000
# Data folders are generated once under $QBX_BENCH_DATA (default
# <build>/bench-data/<works>) and reused.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QBX_BUILD_DIR:-$here/build-bench}"
QBX_BUILD_DIR="$build" QBX_BUILD_TYPE="${QBX_BUILD_TYPE:-Release}" "$here/scripts/build.sh" >/dev/null
cmake --build "$build" --target qbxbench qbxcompactbench >/dev/null
bin="$build/bin/qbxbench"
data="${QBX_BENCH_DATA:-$build/bench-data}"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000)
export QT_QPA_PLATFORM=offscreen
[ -n "${XDG_RUNTIME_DIR:-}" ] || export XDG_RUNTIME_DIR="$(mktemp -d)"
for n in "${sizes[@]}"; do
  folder="$data/$n"
  if [ ! -f "$folder/QbxFiles/Current.mdb" ]; then
    rm -rf "$folder"
    start=$(date +%s%N)
    "$bin" generate "$folder" "$n"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "generation took ${ms} ms"
  fi
  "$bin" run "$folder" "${QBX_BENCH_REPEATS:-3}"
  "$build/bin/qbxcompactbench" "$folder" "${QBX_BENCH_REPEATS:-3}"
done
