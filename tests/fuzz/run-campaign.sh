#!/usr/bin/env bash
# Runs fuzz targets one after another for a given time each and logs what each run used: the CPU
# seconds the fuzzer itself spent (user + system, which is what a campaign is counted in, not the
# wall-clock time of a shared machine), its executions and its peak memory.
#
#   tests/fuzz/run-campaign.sh BUILD_DIR LOG MINUTES TARGET...
#
# Each run starts from tests/fuzz/corpus/<target> and writes the inputs it finds to
# work/<target>/ beside the log, under the limits the targets are held to: 512 MB of memory and
# 20 s per input. A finding stops the run; its input is kept in findings/<target>/ beside the log,
# and the log line says "FINDING"; a run stopped with SIGINT (kill -INT of the fuzzer) says
# "interrupted". Fold what a campaign found into the kept corpus with
#   fuzz_<target> -merge=1 tests/fuzz/corpus/<target> work/<target>
# which adds only the inputs that reach code the kept corpus does not.
#
# The 20 s per input is wall-clock time. A campaign run at low priority beside other work (nice
# 19 on a busy machine) can wait that long for a core on an input that takes a second of CPU:
# FUZZ_TIMEOUT=SECONDS raises the limit for such runs.
set -euo pipefail

if [[ $# -lt 4 ]]; then
    sed -n '2,10p' "$0" >&2
    exit 2
fi
build_dir=$1 log=$2 minutes=$3
shift 3
[[ $minutes -gt 0 ]] || { echo "minutes must be at least 1" >&2; exit 2; }
"$(dirname "$0")/../../scripts/install-deps" --fuzz # GNU time
# AddressSanitizer keeps up to 256 MB of freed memory resident by default (its quarantine, which
# catches use after free); counted in the 512 MB an input may take, it made a reader that frees
# and allocates tens of megabytes per image look out of memory with 26 MB live. 64 MB keeps
# the limit about what an input holds.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
# Leaks of third-party decoders that no caller can free (see the file) are not findings.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan-suppressions.txt}
corpus_root=$(cd "$(dirname "$0")" && pwd)/corpus
log_dir=$(cd "$(dirname "$log")" && pwd)

for target in "$@"; do
    fuzzer=$build_dir/fuzz_$target
    [[ -x $fuzzer ]] || { echo "no fuzzer $fuzzer" >&2; exit 2; }
    mkdir -p "$log_dir/findings/$target" "$log_dir/work/$target"
    output=$(mktemp)
    status=0
    /usr/bin/time -f '%e %U %S %M' -o "$output.time" \
        "$fuzzer" -rss_limit_mb=512 -timeout="${FUZZ_TIMEOUT:-20}" -max_len=262144 -print_final_stats=1 \
        -max_total_time=$((minutes * 60)) -artifact_prefix="$log_dir/findings/$target/" \
        "$log_dir/work/$target" "$corpus_root/$target" >"$output" 2>&1 || status=$?
    # time puts "Command exited with non-zero status" first when the fuzzer found something.
    read -r wall user system peak_kb < <(tail -n 1 "$output.time")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output" | tail -n 1)
    # libFuzzer ends a run stopped by SIGINT with its interrupted exit code, 72: no finding.
    verdict=clean
    if [[ $status -eq 72 ]]; then
        verdict=interrupted
    elif [[ $status -ne 0 ]]; then
        verdict="FINDING (exit $status)"
    fi
    printf '%s %s wall=%.0fs cpu=%.0fs executions=%s peak=%dMB %s\n' \
        "$(date -u +%FT%TZ)" "$target" "$wall" "$(awk "BEGIN { print $user + $system }")" \
        "${executions:-?}" $((peak_kb / 1024)) "$verdict" >>"$log"
    if [[ $status -ne 0 && $status -ne 72 ]]; then
        cp "$output" "$log_dir/findings/$target/fuzzer-output.txt"
    fi
    rm -f "$output" "$output.time"
done
