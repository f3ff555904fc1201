#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each one
# for a few seconds as a smoke check. Undefined behaviour, like a crash, fails a target.
# Usage: tools/fuzz-smoke.sh [seconds per target] [target...]   (default: every target)
# Environment: MOQUE_FUZZ_BUILD_DIR (default build-fuzz beside the sources), MOQUE_FUZZ_JOBS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
shift $(($# > 0 ? 1 : 0))
build=${MOQUE_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${MOQUE_FUZZ_JOBS:-2}
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do names+=("$(basename "$source" .cpp)"); done
fi
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOQUE_BUILD_FUZZ=ON -DMOQUE_BUILD_GUI=OFF -DMOQUE_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
targets=()
for name in sanitizer_canary "${names[@]}"; do targets+=(--target "$name"); done
cmake --build "$build" -j"$jobs" "${targets[@]}"

# The canary overflows an integer on any input of four bytes. It has to fail even where the
# sanitizer is told to carry on, as in a long run started by hand: else undefined behaviour in
# a target would pass unseen.
printf 'over' >"$build/canary-input"
if UBSAN_OPTIONS=halt_on_error=0 "$build/fuzz/sanitizer_canary" "$build/canary-input" >"$build/canary.log" 2>&1 ||
    ! grep -q 'runtime error: signed integer overflow' "$build/canary.log"; then
  echo "sanitizer canary: undefined behaviour did not end the run, see $build/canary.log"
  exit 1
fi

# A reader's markers, taken from the string literals of its source, as a libFuzzer dictionary:
# the fuzzer then builds pages around them instead of guessing them byte by byte.
dictionary() {
  local source=$1 out=$2
  grep -o '"\([^"\\]\|\\.\)*"' "$source" | LC_ALL=C sort -u | LC_ALL=C awk '
    BEGIN { for (i = 0; i < 256; i++) code[sprintf("%c", i)] = i }
    length($0) > 3 {
      body = substr($0, 2, length($0) - 2); out = ""
      for (i = 1; i <= length(body); i++) {
        c = substr(body, i, 1)
        if (c == "\\") {
          n = substr(body, i + 1, 1); i++
          if (n == "r") out = out "\\x0D"; else if (n == "n") out = out "\\x0A"
          else if (n == "t") out = out "\\x09"; else out = out "\\" n
        } else if (code[c] >= 128 || code[c] < 32) out = out sprintf("\\x%02X", code[c])
        else out = out c
      }
      print "\"" out "\""
    }' >"$out"
}

status=0
for name in "${names[@]}"; do
  target="$build/fuzz/$name"
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  options=()
  if [[ $name == reader_*_fuzz ]]; then
    service=${name#reader_}
    service=${service%_fuzz}
    dictionary "$root/src/sources/source_$service.cpp" "$build/$name.dict"
    options+=(-dict="$build/$name.dict")
  fi
  [ ! -f "$root/fuzz/$name.dict" ] || options+=(-dict="$root/fuzz/$name.dict")
  # Crashes and slow inputs land in the build directory, not in the sources.
  if "$target" "$corpus" "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -artifact_prefix="$build/fuzz-artifacts-$name-" -print_final_stats=1 >"$build/$name.log" 2>&1 &&
      runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') &&
      [ "$runs" -gt 0 ]; then
    echo "$name: ok ($runs runs)"
  else
    echo "$name: FAILED, see $build/$name.log"
    tail -n 30 "$build/$name.log"
    status=1
  fi
done
exit $status
