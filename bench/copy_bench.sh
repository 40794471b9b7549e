#!/usr/bin/env bash
# Times a save of a large Pi file through the temporary file and the backup
# (`kelvo -z -uX FILE`) against cp of the same file, and measures Kelvo's
# peak memory during such a save for a large and a small file. See
# bench/README.md.
#
# usage: bench/copy_bench.sh [-s MIB] [-r RUNS] [-b BUILD_DIR] [-d DIR]
#   -s MIB        size of the Pi file in MiB (default 1024)
#   -r RUNS       timed runs of each command (default 5)
#   -b BUILD_DIR  the build with -DKELVO_BUILD_BENCH=ON (default build-perf)
#   -d DIR        where to make the files (default $TMPDIR or /tmp); it needs
#                 room for four copies of the file
# KELVO and KELVO_MAKE_FILES override the two programs' paths; hyperfine is
# used when it is on PATH (KELVO_NO_HYPERFINE=1 forces the plain loop), and
# /usr/bin/time -v for the peak memory (KELVO_NO_TIME=1 polls /proc instead).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mib=1024
runs=5
build="$here/../build-perf"
parent=${TMPDIR:-/tmp}
while getopts "s:r:b:d:h" opt; do
    case $opt in
        s) mib=$OPTARG ;;
        r) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        d) parent=$OPTARG ;;
        *) sed -n '2,15p' "$0"; exit 2 ;;
    esac
done
source "$here/common.sh"

work=$(mktemp -d "$parent/kelvo_copy.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
bytes=$((mib * 1024 * 1024))
header=$("$maker" big BIG.pi "$bytes")
"$maker" big SMALL.pi $((1024 * 1024)) >/dev/null
cat BIG.pi >/dev/null  # into the page cache, as for every command below


# measure PREPARE COMMAND: the mean wall time in seconds of COMMAND; PREPARE
# runs untimed before each run.
measure() {
    local prepare=$1 command=$2
    if ((use_hyperfine)); then
        hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
            --export-csv "$work/result.csv" "$command" >/dev/null 2>&1
        awk -F, 'NR == 2 { print $2 }' "$work/result.csv"
    else
        local total=0 start end
        bash -c "$prepare"; bash -c "$command"  # warm-up
        for ((i = 0; i < runs; i++)); do
            bash -c "$prepare"
            start=$(date +%s.%N)
            bash -c "$command"
            end=$(date +%s.%N)
            total=$(awk -v t="$total" -v s="$start" -v e="$end" 'BEGIN { print t + e - s }')
        done
        awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.6f\n", t / n }'
    fi
}

# peak_rss FILE: Kelvo's peak resident set size in KiB while it saves FILE.
peak_rss() {
    local file=$1
    if [[ -x /usr/bin/time && ${KELVO_NO_TIME:-0} != 1 ]]; then
        /usr/bin/time -v "$kelvo" -z -uY "$file" 2>"$work/time.txt" >/dev/null
        awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
    else
        "$kelvo" -z -uY "$file" >/dev/null &
        local pid=$! peak=0 now
        while now=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [[ -n $now ]]; do
            peak=$now
            sleep 0.005
        done
        wait "$pid"
        echo "$peak"
    fi
}

k=$(printf '%q' "$kelvo")
echo "kelvo copy benchmark: $mib MiB Pi file, $runs runs each, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "timer: $( ((use_hyperfine)) && hyperfine --version || echo 'bash loop, date +%s.%N'); files on $(df -T . | awk 'NR == 2 { print $2 }')"
t_cp=$(measure "rm -f COPY.pi" "cp BIG.pi COPY.pi")
t_cp_sync=$(measure "rm -f COPY.pi" "cp BIG.pi COPY.pi && sync COPY.pi")
t_kelvo=$(measure "true" "$k -z -uX BIG.pi > /dev/null")

# COPY.pi is the file as made; BIG.pi must now hold the same picture data
# behind its new header, and BIG.BAK must be the previous save.
delta=$(($(stat -c %s BIG.pi) - $(stat -c %s COPY.pi)))
cmp -s -i "$header:$((header + delta))" COPY.pi BIG.pi ||
    { echo "the saved file's picture data differ from the original's" >&2; exit 1; }
cmp -s BIG.pi BIG.BAK || { echo "the backup is not the previous save" >&2; exit 1; }

# Where a save's time goes, from one save under strace: the copy of the
# picture data (copy_file_range, or pread and pwrite where that is not to be
# had), the flush to disk, and removing the older backup.
phases() {
    strace -T -e trace=copy_file_range,pread64,pwrite64,fsync,unlink "$kelvo" -z -uX BIG.pi \
        2>&1 >/dev/null | awk '
        /^(copy_file_range|pread64|pwrite64)\(/ { copy += substr($NF, 2) + 0 }
        /^fsync\(/ { flush += substr($NF, 2) + 0 }
        /^unlink\("BIG.BAK"/ { old += substr($NF, 2) + 0 }
        END { printf "  one save under strace: copying %.1f ms, fsync %.1f ms, removing the old backup %.1f ms\n",
              copy * 1000, flush * 1000, old * 1000 }'
}

rss_big=$(peak_rss BIG.pi)
rss_small=$(peak_rss SMALL.pi)

report() {  # label seconds
    awk -v l="$1" -v t="$2" -v m="$mib" -v cp="$t_cp" -v cs="$t_cp_sync" \
        'BEGIN { printf "  %-34s %9.1f ms %7.0f MiB/s   %5.2f x cp   %5.2f x cp+sync\n",
                 l, t * 1000, m / t, t / cp, t / cs }'
}
report "cp BIG.pi COPY.pi" "$t_cp"
report "cp + sync COPY.pi" "$t_cp_sync"
report "kelvo -z -uX BIG.pi" "$t_kelvo"
if command -v strace >/dev/null; then phases; fi
echo "kelvo peak RSS during the save: $rss_big KiB for $mib MiB, $rss_small KiB for 1 MiB"
