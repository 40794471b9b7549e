#!/usr/bin/env bash
# Times Kelvo's listings of a directory of many small Pi files against the
# cost of merely opening and reading each file (cat), and a many-star pattern
# against long names. See bench/README.md.
#
# usage: bench/listing_bench.sh [-n COUNT] [-r RUNS] [-b BUILD_DIR]
#   -n COUNT      small files to make (default 10000)
#   -r RUNS       timed runs of each command (default 10)
#   -b BUILD_DIR  the build with -DKELVO_BUILD_BENCH=ON (default build-perf)
# KELVO and KELVO_MAKE_FILES override the two programs' paths; hyperfine is
# used when it is on PATH (KELVO_NO_HYPERFINE=1 forces the plain loop).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
count=10000
runs=10
build="$here/../build-perf"
while getopts "n:r:b:h" opt; do
    case $opt in
        n) count=$OPTARG ;;
        r) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) sed -n '2,11p' "$0"; exit 2 ;;
    esac
done
source "$here/common.sh"
long_count=2000
long_bytes=200

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo_listing.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$maker" many "$work/many" "$count"
"$maker" many "$work/long" "$long_count" "$long_bytes"


# measure DIR COMMAND: prints the mean wall time in seconds of COMMAND, run
# by the shell in DIR (so that * expands there), after two untimed warm-up
# runs that bring the files into the page cache.
measure() {
    local dir=$1 command=$2
    if ((use_hyperfine)); then
        (cd "$dir" && hyperfine --style none --ignore-failure --warmup 2 --runs "$runs" \
            --export-csv "$work/result.csv" "$command" >/dev/null 2>&1)
        awk -F, 'NR == 2 { print $2 }' "$work/result.csv"
    else
        (
            cd "$dir"
            for _ in 1 2; do bash -c "$command" >/dev/null 2>&1 || true; done
            local start end
            start=$(date +%s.%N)
            for ((i = 0; i < runs; i++)); do bash -c "$command" >/dev/null 2>&1 || true; done
            end=$(date +%s.%N)
            awk -v s="$start" -v e="$end" -v n="$runs" 'BEGIN { printf "%.6f\n", (e - s) / n }'
        )
    fi
}

# Checks that a command does what is timed: its exit status and how many
# lines it prints.
check() {
    local dir=$1 command=$2 want_status=$3 want_lines=$4 status=0 lines
    lines=$(cd "$dir" && bash -c "$command" 2>/dev/null | wc -l) || true
    (cd "$dir" && bash -c "$command" >/dev/null 2>&1) || status=$?
    if [[ $status != "$want_status" ]] || ((lines < want_lines)); then
        echo "check failed: '$command' gave status $status and $lines lines" >&2
        exit 1
    fi
}

k=$(printf '%q' "$kelvo")
stars='*a*a*a*a*a*a*a*a*a*a*a*z'  # 12 stars; no name holds a z
check "$work/many" "$k -t *" 0 "$count"
check "$work/many" "$k '*'" 0 "$count"
check "$work/many" "$k -d '*'" 0 "$count"
check "$work/long" "$k '$stars'" 1 1
check "$work/long" "$k '*'" 0 "$long_count"

echo "kelvo listing benchmark: $count files, $runs runs each, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "timer: $( ((use_hyperfine)) && hyperfine --version || echo 'bash loop, date +%s.%N')"
t_args=$(measure "$work/many" "$k -t * > /dev/null")
t_pattern=$(measure "$work/many" "$k '*' > /dev/null")
t_comments=$(measure "$work/many" "$k -d '*' > /dev/null")
t_cat=$(measure "$work/many" "cat * > /dev/null")
t_stars=$(measure "$work/long" "$k '$stars' > /dev/null")
t_long=$(measure "$work/long" "$k '*' > /dev/null")
t_long_cat=$(measure "$work/long" "cat * > /dev/null")

report() {  # label seconds baseline-seconds baseline-name
    awk -v l="$1" -v t="$2" -v b="$3" -v n="$4" \
        'BEGIN { printf "  %-40s %9.2f ms  %6.2f x %s\n", l, t * 1000, t / b, n }'
}
echo "$count files of $(stat -c %s "$work/many/f0000001.pi") bytes:"
report "(d) cat * > /dev/null" "$t_cat" "$t_cat" "cat"
report "(a) kelvo -t *   ($count arguments)" "$t_args" "$t_cat" "cat"
report "(b) kelvo '*'    (one pattern)" "$t_pattern" "$t_cat" "cat"
report "(c) kelvo -d '*' (comment table)" "$t_comments" "$t_cat" "cat"
echo "$long_count files with $long_bytes-byte names:"
report "cat * > /dev/null" "$t_long_cat" "$t_long_cat" "cat"
report "kelvo '*'" "$t_long" "$t_long_cat" "cat"
report "(e) kelvo '<12 stars>' (matches none)" "$t_stars" "$t_long" "kelvo '*'"
echo "  (the 12 stars: '$stars', made '${stars}.pi' by kelvo)"
