#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang and runs them side by side:
#   scripts/fuzz.sh [--keep-going] [--update-corpus] [SECONDS] [HARNESS...]
# SECONDS of fuzzing per harness (default 60), all at once; every harness when none is named.
# Each runs in build-fuzz/runs/<harness>/ on a writable copy of tests/fuzz/corpus/<harness>/
# with the dictionary tests/fuzz/<harness>.dict; --update-corpus merges the inputs that reached new
# code back into the repository's corpus. A crash (sanitizer report, leak, broken property, hang
# of a single input, memory blow-up) stops that harness and fails the script, which names the input
# kept; --keep-going fuzzes on after each crash (libFuzzer's fork mode) and counts them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
seconds_given=0
keep_going=0
update_corpus=0
harnesses=()
for a in "$@"; do
  case "$a" in
    --keep-going) keep_going=1 ;;
    --update-corpus) update_corpus=1 ;;
    -*) echo "unknown option: $a" >&2; exit 2 ;;
    *)
      if [[ "$a" =~ ^[0-9]+$ ]] && [ ${#harnesses[@]} -eq 0 ] && [ "$seconds_given" = 0 ]; then
        seconds=$a
        seconds_given=1
      else
        harnesses+=("$a")
      fi
      ;;
  esac
done

bash "$root/scripts/setup.sh"
dir="$root/build-fuzz"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DQUORVEL_FUZZ=ON
  -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF -DQUORVEL_WINDOWS=OFF)
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ "${CI:-}" = "true" ]; then
  args+=(-DQUORVEL_WERROR=ON)
fi
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${QUORVEL_JOBS:-$(nproc)}" --target quorvel_fuzzers >&2

# The harnesses are the ones tests/fuzz/CMakeLists.txt builds.
built=()
for f in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$f" ] && built+=("$(basename "$f" | sed 's/^fuzz_//')")
done
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=("${built[@]}")
fi
for h in "${harnesses[@]}"; do
  if [ ! -x "$dir/tests/fuzz/fuzz_$h" ]; then
    echo "no harness \"$h\"; there are: ${built[*]}" >&2
    exit 2
  fi
done

# The harnesses' own files (the simulated machine writes its defaults through at every change)
# lie in memory where there is a /dev/shm.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch_base=/dev/shm
fi
scratch=$(mktemp -d "$scratch_base/quorvel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
export UBSAN_OPTIONS=print_stacktrace=1
options=(-max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=4096 -print_final_stats=1)
# Seconds one input may take (25 unless named). The statistics reader is linear in its input: an
# input that takes longer is a quadratic one (lines that each leave a quote open once took minutes).
declare -A input_timeout=([statistics]=3)
if [ "$keep_going" = 1 ]; then
  options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

pids=()
for h in "${harnesses[@]}"; do
  run="$dir/runs/$h"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts" "$scratch/$h"
  cp -R "$root/tests/fuzz/corpus/$h/." "$run/corpus/"
  (cd "$run" && TMPDIR="$scratch/$h" "$dir/tests/fuzz/fuzz_$h" "${options[@]}" -timeout="${input_timeout[$h]:-25}" \
    -dict="$root/tests/fuzz/$h.dict" \
    -artifact_prefix="$run/artifacts/" corpus >"$run/log.txt" 2>&1; echo $? >"$run/status") &
  pids+=($!)
done
echo "Fuzzing ${harnesses[*]} for $seconds s each (logs: $dir/runs/<harness>/log.txt)" >&2
wait "${pids[@]}" || true

failed=0
printf '%-16s %14s %8s  %s\n' harness executions crashes "kept inputs"
for h in "${harnesses[@]}"; do
  run="$dir/runs/$h"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log.txt" | tail -n 1)
  if [ -z "$executions" ]; then
    executions=$(grep -oE '^#[0-9]+' "$run/log.txt" | tail -n 1 | tr -d '#' || true)
  fi
  kept=$(find "$run/artifacts" -type f | sort)
  crashes=$(printf '%s' "$kept" | grep -c . || true)
  status=$(cat "$run/status" 2>/dev/null || echo 1)
  if [ "$crashes" -gt 0 ] || { [ "$status" != 0 ] && [ "$keep_going" = 0 ]; }; then
    failed=1
    [ "$crashes" -eq 0 ] && crashes="exit $status"
  fi
  printf '%-16s %14s %8s  %s\n' "$h" "${executions:-?}" "$crashes" "$(echo $kept)"
  if [ "$update_corpus" = 1 ]; then
    TMPDIR="$scratch/$h" "$dir/tests/fuzz/fuzz_$h" -merge=1 -max_len=1048576 "$root/tests/fuzz/corpus/$h" "$run/corpus" >>"$run/merge.txt" 2>&1
  fi
done
if [ "$failed" = 1 ]; then
  echo "A harness crashed: the report is in its log; reproduce with build-fuzz/tests/fuzz/fuzz_<harness> INPUT" >&2
  exit 1
fi
