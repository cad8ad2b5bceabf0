#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehavior-
# Sanitizer, coverage on the library objects) in build-fuzz/, then runs each target
# for a bounded time from its seed corpus in tests/fuzz/corpus/.
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      default 20 s, every target
# clang, unlike gcc, leaves the sanitizer runtime out of shared libraries; the
# libraries' "no undefined symbols" link check is lifted (at the end of their link
# line) so that libfirtap takes the runtime from the fuzzer that loads it.
# Prints the executions of each target and any crash, leak or timeout; exits non-zero
# when one was found (the input that caused it is kept in build-fuzz/artifacts/).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
shift || true
all=(wav_reader dsdiff_reader wsd_reader dsf_reader open_track play_request)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all[@]}"); fi
jobs="${SOREL_FUZZ_JOBS:-4}"

dir="$PWD/build-fuzz"  # absolute: a fuzzer may change its working folder
coverage="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage_ignore.txt"
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOREL_BUILD_FUZZERS=ON -DSOREL_BUILD_BENCH=OFF \
  -DSOREL_SANITIZE=address,undefined \
  "-DCMAKE_C_FLAGS=$coverage" "-DCMAKE_CXX_FLAGS=$coverage" \
  "-DCMAKE_CXX_CREATE_SHARED_LIBRARY=<CMAKE_CXX_COMPILER> <CMAKE_SHARED_LIBRARY_CXX_FLAGS> <LANGUAGE_COMPILE_FLAGS> <LINK_FLAGS> <CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS> <SONAME_FLAG><TARGET_SONAME> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> -Wl,-z,undefs" \
  >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$dir/artifacts"
failed=()
printf '%-16s %12s %10s  %s\n' target executions exec/s result
for t in "${targets[@]}"; do
  seeds="$PWD/tests/fuzz/corpus/$t"
  work="$dir/corpus/$t"   # grows from run to run; the seeds in the tree stay as they are
  mkdir -p "$work"
  log="$dir/fuzz_$t.log"
  set +e
  "$dir/bin/fuzz_$t" "$work" "$seeds" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$t-" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result="no crash"
  else
    result="FAILED (exit $rc): $(grep -m1 -E 'ERROR|runtime error|Timeout|leak|deadly' "$log" || echo "see $log")"
    failed+=("$t")
  fi
  printf '%-16s %12s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$result"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]}; logs in build-fuzz/fuzz_<target>.log, inputs in build-fuzz/artifacts/" >&2
  exit 1
fi
