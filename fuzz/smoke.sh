#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer + ASan + UBSan) and runs each one in turn, one at a time, from seeds
# made by make_seeds.sh. Prints one line per target:
#   fuzz: target=NAME runs=N crashes=K
# where K counts the crash, leak, timeout and out-of-memory inputs it saved. Exits non-zero if any K > 0
# or a target did not run.
# Usage: fuzz/smoke.sh <build dir> [seconds per target, default 10] [target...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: smoke.sh <build dir> [seconds per target] [target...]}
seconds=${2:-10}
targets=(image_load image_formats image_sheet sound_load sound_stream text receipt)
if [ $# -gt 2 ]; then targets=("${@:3}"); fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
if ! { cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 >"$build/configure.log" 2>&1 &&
       cmake --build "$build" -j2 >"$build/build.log" 2>&1; }; then
  cat "$build/configure.log" "$build/build.log" >&2
  echo "fuzz: build failed" >&2
  exit 2
fi
rm -rf "$build/seeds"
"$here/make_seeds.sh" "$build/seeds" >/dev/null 2>"$build/seeds.log" || { cat "$build/seeds.log" >&2; exit 2; }

export SDL_AUDIODRIVER=dummy
# An aborting UBSan finding is a crash like any other; keep the stack for the report.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
declare -A extra_options=()

failed=0
for name in "${targets[@]}"; do
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  log=$build/$name.log
  # The corpus grows from run to run in the build folder; the seeds are read every time and never written.
  "$build/fuzz_$name" "$corpus" "$build/seeds/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 ${extra_options[$name]:-} >"$log" 2>&1
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "fuzz: target=$name runs=${runs:-0} crashes=$crashes"
  if [ "$crashes" -ne 0 ] || [ "${runs:-0}" -eq 0 ]; then
    failed=1
    tail -40 "$log" >&2
  fi
done
exit $failed
