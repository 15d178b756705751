#!/usr/bin/env bash
# Fuzzes the engine for as long as asked: builds the libFuzzer targets with
# clang in build-fuzz/ and runs each in turn for the given number of seconds.
#
#   scripts/fuzz.sh                             every target, 60 s each
#   scripts/fuzz.sh 300                         every target, 5 minutes each
#   scripts/fuzz.sh 600 conversion_run_fuzzer   one target, 10 minutes
#
# Inputs that reach new code are kept in build-fuzz/fuzz/corpus/<target>/ and
# taken up again by the next run; the seeds in fuzz/corpus/ are only read. An
# input that crashes or breaks a property is saved as
# build-fuzz/fuzz/artifacts/<target>-crash-<hash>; the script then stops with
# a failure. Each target's full log is build-fuzz/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(
  line_holders_fuzzer utf8_decoder_fuzzer cp866_decoder_fuzzer file_decoding_fuzzer conversion_run_fuzzer
)

scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DULVAR_BUILD_TESTS=OFF -DULVAR_BUILD_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target ulvar_fuzzers

out=build-fuzz/fuzz
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/artifacts"
  echo "== $target: $seconds s"
  # -timeout: an input that takes 10 s is a hang, and is reported as one.
  if ! "$out/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$target-" "$out/corpus/$target" "fuzz/corpus/$target" \
      >"$out/$target.log" 2>&1; then
    tail -n 40 "$out/$target.log"
    echo "$target failed; the input is in $out/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$out/$target.log" || true
  echo "corpus: $(ls "$out/corpus/$target" | wc -l) inputs"
done
