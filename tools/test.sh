#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest. Then, unless
# MOQUE_QUICK_TEST=1, two sanitizer stages: the whole suite, the desktop program's tests included,
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and the concurrency tests (engine,
# lists, readers and dispatch, settings, the HTTP layer and text conversions under threads)
# built with ThreadSanitizer. Any sanitizer report fails its test. Last, every fuzz target built
# with clang runs for a few seconds (tools/fuzz-smoke.sh), and the Debian package is built,
# unpacked and run (tools/package-test.sh). Each stage prints its time.
# Environment: MOQUE_BUILD_DIR (build/), MOQUE_ASAN_BUILD_DIR (build-asan/),
# MOQUE_TSAN_BUILD_DIR (build-tsan/), MOQUE_FUZZ_BUILD_DIR (build-fuzz/), MOQUE_QUICK_TEST.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# Processor seconds used by the finished commands of this script so far, into $cpu. `times`
# has to run in this shell itself: in a command substitution it would see only that subshell.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_seconds() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 { gsub(/[ms]/, " "); printf "%d", $1 * 60 + $2 + $3 * 60 + $4 }' "$times_file")
}
stage_start=$SECONDS
cpu_seconds
stage_cpu=$cpu
stage_done() {
  cpu_seconds
  echo "== $1: $((SECONDS - stage_start)) s, processor $((cpu - stage_cpu)) s"
  stage_start=$SECONDS
  stage_cpu=$cpu
}

bash "$root/tools/build.sh"
build=${MOQUE_BUILD_DIR:-$root/build}
stage_done "build"
(cd "$build" && ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600)
stage_done "tests"

if [[ "${MOQUE_QUICK_TEST:-0}" == 1 ]]; then
  echo "MOQUE_QUICK_TEST=1: sanitizer and fuzz stages skipped"
  exit 0
fi

# Sanitizer builds use -O1 with line tables only: stack traces keep file and line, and the
# build takes about half the time of -O2 -g.
sanitized_build() {  # dir sanitizers gui(ON|OFF) [target...]
  local dir=$1 sanitize=$2 gui=$3
  shift 3
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DMOQUE_SANITIZE="$sanitize" -DMOQUE_BUILD_GUI="$gui" -DMOQUE_BUILD_BENCH=OFF -DMOQUE_BUILD_FUZZ=OFF >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" -j"$jobs" "${targets[@]}"
}

asan=${MOQUE_ASAN_BUILD_DIR:-$root/build-asan}
sanitized_build "$asan" address,undefined ON
stage_done "asan build"
(cd "$asan" &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600)
stage_done "asan tests"

# The test programs of these folders, and the thread tests of two more.
tsan=${MOQUE_TSAN_BUILD_DIR:-$root/build-tsan}
folders=(state sources download app)
targets=(http_http_client_test http_connection_reuse_test http_https_test text_text_encoding_test)
for folder in "${folders[@]}"; do
  for source in "$root"/tests/"$folder"/*_test.cpp; do targets+=("${folder}_$(basename "$source" .cpp)"); done
done
sanitized_build "$tsan" thread OFF "${targets[@]}"
stage_done "tsan build"
export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
# One selection per folder and per named test: one that selects nothing fails the stage.
(cd "$tsan" && failed=0 &&
  for folder in "${folders[@]}"; do
    ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600 -L "^$folder\$" || failed=1
  done &&
  for test in HttpClientTest.CallsOnManyThreadsRunSideBySide Conversions.SafeFromManyThreads; do
    ctest --output-on-failure --no-tests=error --timeout 600 -R "^${test/./\\.}\$" || failed=1
  done &&
  # The connection pool and the TLS sessions are shared by every thread.
  for suite in ConnectionReuseTest HttpsTest; do
    ctest --output-on-failure --no-tests=error --timeout 600 -R "^$suite\\." || failed=1
  done && exit $failed)
stage_done "tsan tests"

MOQUE_FUZZ_JOBS=$jobs bash "$root/tools/fuzz-smoke.sh" 5
stage_done "fuzz smoke"

# The Debian package from build/, unpacked and run (tools/package-test.sh).
bash "$root/tools/package-test.sh"
stage_done "package"
