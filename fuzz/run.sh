#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS PARALLEL [TARGET...]: runs each fuzz target for SECONDS over a
# working copy of its seeds (fuzz/corpus/<target>/ stays as committed), PARALLEL at a time.
# A crash leaves its input in BUILD_DIR/fuzz-out/<target>/ and fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1 seconds=$2 parallel=$3
shift 3
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("${f##*/fuzz_}"); done
fi
out="$build/fuzz-out"
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
run_one() {
  local t=$1 work="$out/$1"
  mkdir -p "$work/corpus" "$work/crashes" "$work/tmp"
  cp -n fuzz/corpus/"$t"/* "$work/corpus/" 2>/dev/null || true
  trap 'rm -rf "$work/tmp"' RETURN
  if TMPDIR="$work/tmp" "$build/fuzz/fuzz_$t" "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/crashes/" -print_final_stats=1 >"$work/log" 2>&1; then
    echo "fuzz $t: clean for ${seconds}s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $t: FAILED, see $work/log and $work/crashes/"
    grep -m3 -E 'ERROR|SUMMARY|runtime error' "$work/log" | sed 's/^/  /'
    return 1
  fi
}
export -f run_one
export build seconds out
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
