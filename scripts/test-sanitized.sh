#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build folder and runs every test
# there. Any report fails the run: UBSan stops at the first one, ASan at
# any memory fault, LSan on leaks from the program's own frames
# (scripts/lsan.supp lists the system libraries left out).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QBX_SANITIZE_DIR:-$here/build-sanitize}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
QBX_BUILD_DIR="$build" QBX_BUILD_TYPE=Debug "$here/scripts/build.sh" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j"$(nproc)" --target qbx_checks
cd "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900 "$@"
