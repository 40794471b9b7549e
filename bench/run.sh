#!/usr/bin/env bash
# Kelvo against the floors: for each kind of work, the plainest program that
# does the same work and Kelvo run side by side in one run (interleaved, warm
# cache), each result checked, and a table of the medians, their ratio and
# the goal. Builds what it needs and makes its own data. See bench/README.md.
#
# usage: bench/run.sh [-n COUNT] [-m COUNT] [-s MIB] [-r RUNS] [-R RUNS]
#                     [-N COUNT] [-L COUNT] [-B REF] [-P REF] [-k ROWS] [-p] [-d DIR]
#                     [-b BUILD_DIR]
#   -n COUNT      small Pi files for the listings (default 10000)
#   -m COUNT      names of 244 bytes for the matching row (default 5000)
#   -N COUNT      files of the huge folder: literal, huge_args and
#                 huge_memory rows, and of the tree and the name list:
#                 recursive, files0 and collection_memory (default 100000)
#   -L COUNT      files of the slow and cold rows (default 2000)
#   -B REF        the git revision the warm row sets Kelvo beside: Kelvo
#                 before it read ahead (default cb49f3d)
#   -P REF        the git revision the png_sky and png_dithered rows set
#                 Kelvo beside: Kelvo before it chose its 256-colour PNGs'
#                 row filter by a trial (default 894d408)
#   -s MIB        size of the Pi file the save row saves (default 1024)
#   -r RUNS       timed runs of each command of the quick rows (default 31)
#   -R RUNS       timed runs of each command of the save row (default 11)
#   -k ROWS       these rows, comma-separated (default
#                 list,args,match,utf8,json,detail,utf8_detail,startup,picture,
#                 check,png,literal,huge_args,huge_memory,recursive,recursive_json,
#                 files0,collection_memory,slow,warm,cold,save,apply,archive,
#                 archive_check,png_sizes,png_sky,png_dithered; save, archive and
#                 picture include their peak memory, apply the share of its
#                 check and its memory per catalogue line; cold drops the
#                 page cache before every run and needs root). More rows,
#                 without a goal: plain (`kelvo '*'`) and comments
#                 (`kelvo -d '*'`), against the floor of the list row,
#                 args_open (the args listing against a floor that only
#                 opens the files), and slow_serial and cold_serial (the slow
#                 and cold listings against the serial floor)
#   -p            after the save row, one more save under strace, split into
#                 its phases (copy, fsync, the staged backup replacing the old one)
#   -d DIR        where the data are made (default $TMPDIR or /tmp); it needs
#                 room for three times the save's file
#   -b BUILD_DIR  the Release build made here (default build-bench)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
count=10000
long_count=5000
long_bytes=244
mib=1024
runs=31
save_runs=11
rows=list,args,match,utf8,json,detail,utf8_detail,startup,picture,check,png,literal,huge_args,huge_memory,recursive,recursive_json,files0,collection_memory,slow,warm,cold,save,apply,archive,archive_check,png_sizes,png_sky,png_dithered
huge_count=100000
huge_runs=11
slow_count=2000
slow_runs=11
baseline_ref=cb49f3d
png_before_ref=894d408
parent=${TMPDIR:-/tmp}
build="$root/build-bench"
phases=0
while getopts "n:m:N:L:B:P:s:r:R:k:d:b:ph" opt; do
    case $opt in
        n) count=$OPTARG ;;
        m) long_count=$OPTARG ;;
        N) huge_count=$OPTARG ;;
        L) slow_count=$OPTARG ;;
        B) baseline_ref=$OPTARG ;;
        P) png_before_ref=$OPTARG ;;
        s) mib=$OPTARG ;;
        r) runs=$OPTARG ;;
        R) save_runs=$OPTARG ;;
        k) rows=$OPTARG ;;
        d) parent=$OPTARG ;;
        b) build=$OPTARG ;;
        p) phases=1 ;;
        *) sed -n '2,41p' "$0"; exit 2 ;;
    esac
done

die() { echo "bench: $*" >&2; exit 1; }
note() { echo "bench: $*" >&2; }

# --- building ---------------------------------------------------------------

programs=(kelvo kelvo_make_files kelvo_bench_timer kelvo_floor_list_read
          kelvo_floor_list_write kelvo_floor_args_read kelvo_floor_fnmatch_list kelvo_picture_bench
          kelvo_floor_pi_decode kelvo_make_picture kelvo_floor_tree_read kelvo_floor_files0_read
          kelvo_floor_safe_save kelvo_floor_list_threads kelvo_latency_shim)
note "building ${programs[*]} in $build (Release)"
mkdir -p "$build"
# BUILD_TESTING for the tests' picture encoder, which writes the picture
# row's files; only the programs above are built.
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_BENCH=ON \
           -DBUILD_TESTING=ON &&
       cmake --build "$build" -j"$(nproc)" --target "${programs[@]}"; } >"$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log" >&2
    die "the build failed"
fi
kelvo="$build/kelvo"
maker="$build/bench/kelvo_make_files"
timer="$build/bench/kelvo_bench_timer"
floor_list="$build/bench/kelvo_floor_list_read"
floor_write="$build/bench/kelvo_floor_list_write"
floor_args="$build/bench/kelvo_floor_args_read"
floor_fnmatch="$build/bench/kelvo_floor_fnmatch_list"
picture_bench="$build/bench/kelvo_picture_bench"
floor_decode="$build/bench/kelvo_floor_pi_decode"
picture_maker="$build/bench/kelvo_make_picture"
floor_tree="$build/bench/kelvo_floor_tree_read"
floor_files0="$build/bench/kelvo_floor_files0_read"
floor_save="$build/bench/kelvo_floor_safe_save"
floor_threads="$build/bench/kelvo_floor_list_threads"
latency_shim="$build/bench/libkelvo_latency_shim.so"

wanted() { [[ ,$rows, == *,$1,* ]]; }

# build_kelvo_at REF DIR: the Kelvo of git revision REF, built in DIR the
# way this one is (Release), for the rows that set Kelvo beside an earlier
# Kelvo.
build_kelvo_at() {
    local ref=$1 dir=$2
    note "building the Kelvo of $ref in $dir (Release)"
    rm -rf "$dir-src" && mkdir -p "$dir-src" "$dir"
    if ! { git -C "$root" archive "$ref" | tar -x -C "$dir-src" &&
           cmake -S "$dir-src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
           cmake --build "$dir" -j"$(nproc)" --target kelvo; } >"$dir-build.log" 2>&1; then
        cat "$dir-build.log" >&2
        die "the build of $ref failed"
    fi
}

# The warm row's Kelvo of before: the source of -B.
baseline="$build/baseline/kelvo"
if wanted warm; then build_kelvo_at "$baseline_ref" "$build/baseline"; fi
# The png_sky and png_dithered rows' Kelvo of before: the source of -P.
png_before="$build/png-before/kelvo"
if wanted png_sky || wanted png_dithered; then build_kelvo_at "$png_before_ref" "$build/png-before"; fi

work=$(mktemp -d "$parent/kelvo_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- timing -----------------------------------------------------------------

# timed STATUS DIR COMMAND [ARG...] [-- COMMAND [ARG...]]...: one timed run in
# DIR, output to $work/out; sets t_seconds and t_rss (peak KiB). A run whose
# status is not STATUS ends the benchmark, so that no failure is ever timed.
t_seconds=0
t_rss=0
timed() {
    local want=$1 dir=$2 result
    shift 2
    pushd "$dir" >/dev/null
    result=$("$timer" "$work/out" "$@")
    popd >/dev/null
    read -r t_seconds t_rss t_status <<<"$result"
    [[ $t_status == "$want" ]] || die "'$*' in $dir gave status $t_status, not $want"
}

# median: the median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A row is a function row_ID taking an action:
#   setup       make its data (once)
#   check       run the floor and Kelvo once, untimed, and check their results
#   floor N     one timed run of the floor (run N; untimed preparation first)
#   kelvo N     one timed run of Kelvo, likewise
#   after       check what the last runs left (optional)
# measure_row ID WORK FLOOR GOAL [RUNS] runs it: setup, check, one untimed
# warm-up run of each, then RUNS (default: -r) timed runs of each,
# interleaved and alternating which goes first, and adds a line to the table.
# GOAL is the largest ratio wanted, or - for none.
table=()
save_rss_kib=0
phase_line=""
measure_row() {
    local id=$1 what=$2 floor=$3 goal=$4 timed_runs=${5:-$runs} i floors=() kelvos=()
    note "row $id: $what"
    "row_$id" setup
    sync  # nothing of the new data still waits to be written while runs are timed
    "row_$id" check
    "row_$id" floor 0
    "row_$id" kelvo 0
    for ((i = 1; i <= timed_runs; i++)); do
        if ((i % 2)); then
            "row_$id" floor "$i"; floors+=("$t_seconds")
            "row_$id" kelvo "$i"; kelvos+=("$t_seconds")
        else
            "row_$id" kelvo "$i"; kelvos+=("$t_seconds")
            "row_$id" floor "$i"; floors+=("$t_seconds")
        fi
    done
    "row_$id" after
    local f k low high
    f=$(printf '%s\n' "${floors[@]}" | median)
    k=$(printf '%s\n' "${kelvos[@]}" | median)
    read -r low high < <(paste <(printf '%s\n' "${kelvos[@]}") <(printf '%s\n' "${floors[@]}") |
        awk 'NR == 1 || $1 / $2 < lo { lo = $1 / $2 } NR == 1 || $1 / $2 > hi { hi = $1 / $2 }
             END { printf "%.2f %.2f\n", lo, hi }')
    table+=("$(awk -v w="$what" -v fl="$floor" -v f="$f" -v k="$k" -v g="$goal" -v lo="$low" -v hi="$high" \
        'BEGIN { r = k / f
                 goal = g == "-" ? "—" : sprintf("≤ %s×", g)
                 met = g == "-" ? "—" : (sprintf("%.2f", r) + 0 <= g + 0 ? "yes" : "no")
                 printf "| %s | %s | %.1f ms | %.1f ms | %.2f× | %s–%s | %s | %s |\n",
                        w, fl, f * 1000, k * 1000, r, lo, hi, goal, met }')")
}

# --- the listings -------------------------------------------------------------

many="$work/many"
many_ready=0
make_many() {
    ((many_ready)) && return
    "$maker" many "$many" "$count"
    many_names=()
    pushd "$many" >/dev/null
    many_names=(*)  # what the shell passes for *, in its order
    popd >/dev/null
    many_size=$(stat -c %s "$many/${many_names[0]}")
    many_ready=1
}

# expect_kelvo_listing FILE: a listing of exactly the small files.
expect_kelvo_listing() {
    local got want
    got=$(tail -n +3 "$1" | awk '{ print $1 }' | sort | md5sum)
    want=$(printf '%s\n' "${many_names[@]%.pi}" | sort | md5sum)
    [[ $got == "$want" ]] || die "Kelvo's listing does not name every file once: $(head -n 5 "$1")"
}

# expect_floor_reads FILE: the floor read every small file whole.
expect_floor_reads() {
    local lines
    lines=$(awk -v n="$many_size" '$2 == n' "$1" | wc -l)
    ((lines == count)) || die "the floor read $lines of $count files whole: $(head -n 3 "$1")"
}

row_list() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$floor_list" . && expect_floor_reads "$work/out"
            timed 0 "$many" "$kelvo" -t '*' && expect_kelvo_listing "$work/out" ;;
        floor) timed 0 "$many" "$floor_list" . ;;
        kelvo) timed 0 "$many" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

# The shell passes every name; Kelvo still looks each up in the folder's
# listing (an exact name first, then one in another letter case), so the
# floor is the list row's program: list the folder, sort the names, read
# each file. args_open is the same listing against a floor that only opens
# and reads the named files.
row_args() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$floor_list" . && expect_floor_reads "$work/out"
            timed 0 "$many" "$kelvo" -t "${many_names[@]}" && expect_kelvo_listing "$work/out" ;;
        floor) timed 0 "$many" "$floor_list" . ;;
        kelvo) timed 0 "$many" "$kelvo" -t "${many_names[@]}" ;;
        after) ;;
    esac
}

row_args_open() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$floor_args" "${many_names[@]}" && expect_floor_reads "$work/out"
            timed 0 "$many" "$kelvo" -t "${many_names[@]}" && expect_kelvo_listing "$work/out" ;;
        floor) timed 0 "$many" "$floor_args" "${many_names[@]}" ;;
        kelvo) timed 0 "$many" "$kelvo" -t "${many_names[@]}" ;;
        after) ;;
    esac
}

# The listing in UTF-8 against the default listing: the names and texts of
# these files are ASCII, so both print the same bytes.
row_utf8() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$kelvo" -t '*' && cp "$work/out" "$work/default.out"
            timed 0 "$many" env KELVO_ENCODING=utf-8 "$kelvo" -t '*' &&
                cmp -s "$work/out" "$work/default.out" ||
                { note "the UTF-8 listing differs from the default one"; return 1; } ;;
        floor) timed 0 "$many" "$kelvo" -t '*' ;;
        kelvo) timed 0 "$many" env KELVO_ENCODING=utf-8 "$kelvo" -t '*' ;;
        after) ;;
    esac
}

# The other two reports of the same listing, against the same floor.
row_plain() {
    case $1 in
        setup) make_many ;;
        check) timed 0 "$many" "$kelvo" '*' && expect_kelvo_listing "$work/out" ;;
        floor) timed 0 "$many" "$floor_list" . ;;
        kelvo) timed 0 "$many" "$kelvo" '*' ;;
        after) ;;
    esac
}

row_comments() {
    case $1 in
        setup) make_many ;;
        check) timed 0 "$many" "$kelvo" -d '*' && expect_kelvo_listing "$work/out" ;;
        floor) timed 0 "$many" "$floor_list" . ;;
        kelvo) timed 0 "$many" "$kelvo" -d '*' ;;
        after) ;;
    esac
}

# expect_json_listing FILE: one JSON object, read whole, for each small file.
expect_json_listing() {
    local got want
    got=$(jq -r 'select(.read_end == "ok") | .path' "$1" | sort | md5sum) ||
        die "Kelvo's JSON listing does not parse: $(head -c 300 "$1")"
    want=$(printf '%s\n' "${many_names[@]}" | sort | md5sum)
    [[ $got == "$want" ]] || die "Kelvo's JSON listing does not name every file once: $(head -c 300 "$1")"
}

# The JSON listing against a floor that does the listing's work and writes
# the same bytes: Kelvo's own output, checked first, one line per file.
row_json() {
    case $1 in
        setup) make_many ;;
        check)
            command -v jq >/dev/null || die "the json row reads the lines with jq (scripts/deps.sh --tests installs it)"
            timed 0 "$many" "$kelvo" --json '*' && expect_json_listing "$work/out"
            cp "$work/out" "$work/json.ref"
            timed 0 "$many" "$floor_write" "$work/json.ref" line &&
                cmp -s "$work/out" "$work/json.ref" || die "the floor did not write Kelvo's JSON lines" ;;
        floor) timed 0 "$many" "$floor_write" "$work/json.ref" line ;;
        kelvo) timed 0 "$many" "$kelvo" --json '*' ;;
        after) ;;
    esac
}

# expect_detail_listing FILE: one detailed block for each small file.
expect_detail_listing() {
    local blocks
    blocks=$(grep -c '^\[FILE\]  f[0-9]*\.pi ' "$1" || true)
    ((blocks == count)) || die "Kelvo's detailed listing has $blocks blocks for $count files: $(head -n 3 "$1")"
}

# The detailed block, likewise against a floor writing the same bytes, and
# in UTF-8 against the default one.
row_detail() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$kelvo" -l '*' && expect_detail_listing "$work/out"
            cp "$work/out" "$work/detail.ref"
            timed 0 "$many" "$floor_write" "$work/detail.ref" block &&
                cmp -s "$work/out" "$work/detail.ref" || die "the floor did not write Kelvo's detailed blocks" ;;
        floor) timed 0 "$many" "$floor_write" "$work/detail.ref" block ;;
        kelvo) timed 0 "$many" "$kelvo" -l '*' ;;
        after) ;;
    esac
}

row_utf8_detail() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" env KELVO_ENCODING=utf-8 "$kelvo" -l '*' && expect_detail_listing "$work/out" ;;
        floor) timed 0 "$many" "$kelvo" -l '*' ;;
        kelvo) timed 0 "$many" env KELVO_ENCODING=utf-8 "$kelvo" -l '*' ;;
        after) ;;
    esac
}

# --- slow storage ---------------------------------------------------------------

# -L files (2,000), listed with a millisecond's wait before every open and
# every read (the latency shim, preloaded into both), and listed from a cold
# page cache (dropped before every run, untimed). The floor reads them on 16
# threads.
slow="$work/slow"
slow_ready=0
make_slow() {
    ((slow_ready)) && return
    "$maker" many "$slow" "$slow_count" >/dev/null
    pushd "$slow" >/dev/null
    slow_names=(*)
    popd >/dev/null
    slow_size=$(stat -c %s "$slow/${slow_names[0]}")
    slow_ready=1
}

# expect_slow_listing FILE kelvo|floor: the listing names every file (Kelvo's,
# after its two heading lines) or read every file whole (a floor's).
expect_slow_listing() {
    local got
    if [[ $2 == kelvo ]]; then
        got=$(tail -n +3 "$1" | awk '{ print $1 ".pi" }' | sort | md5sum)
    else
        got=$(awk -v n="$slow_size" '$2 == n { print $1 }' "$1" | sort | md5sum)
    fi
    [[ $got == "$(printf '%s\n' "${slow_names[@]}" | sort | md5sum)" ]] ||
        die "the listing of the slow row does not name every file once: $(head -n 3 "$1")"
}


row_slow() {
    case $1 in
        setup) make_slow ;;
        check)
            timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$floor_threads" 16 . &&
                expect_slow_listing "$work/out" floor
            timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$kelvo" -t '*' &&
                expect_slow_listing "$work/out" kelvo ;;
        floor) timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$floor_threads" 16 . ;;
        kelvo) timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

row_slow_serial() {
    case $1 in
        setup) make_slow ;;
        check) timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$floor_list" . &&
                expect_slow_listing "$work/out" floor ;;
        floor) timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$floor_list" . ;;
        kelvo) timed 0 "$slow" env LD_PRELOAD="$latency_shim" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

# Nothing to gain: the listing of the list row from the page cache, beside
# the Kelvo of -B, which reads one file at a time.
row_warm() {
    case $1 in
        setup) make_many ;;
        check)
            timed 0 "$many" "$baseline" -t '*' && cp "$work/out" "$work/baseline.out"
            timed 0 "$many" "$kelvo" -t '*' && cmp -s "$work/out" "$work/baseline.out" ||
                die "the listing differs from that of $baseline_ref" ;;
        floor) timed 0 "$many" "$baseline" -t '*' ;;
        kelvo) timed 0 "$many" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

# Every run starts from an empty page cache, the programs' own files
# included (which Kelvo and the floor both load again).
drop_cache() {
    sync
    echo 3 >/proc/sys/vm/drop_caches 2>/dev/null ||
        die "the cold row drops the page cache and needs root"
}

row_cold() {
    case $1 in
        setup) make_slow ;;
        check)
            drop_cache; timed 0 "$slow" "$floor_threads" 16 . && expect_slow_listing "$work/out" floor
            drop_cache; timed 0 "$slow" "$kelvo" -t '*' && expect_slow_listing "$work/out" kelvo ;;
        floor) drop_cache; timed 0 "$slow" "$floor_threads" 16 . ;;
        kelvo) drop_cache; timed 0 "$slow" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

row_cold_serial() {
    case $1 in
        setup) make_slow ;;
        check) drop_cache; timed 0 "$slow" "$floor_list" . && expect_slow_listing "$work/out" floor ;;
        floor) drop_cache; timed 0 "$slow" "$floor_list" . ;;
        kelvo) drop_cache; timed 0 "$slow" "$kelvo" -t '*' ;;
        after) ;;
    esac
}

# --- a huge folder -------------------------------------------------------------

# 100,000 files (-N) and one more, P0000001.PI, named as typed: Kelvo opens
# it without listing the folder, so the floor only opens it.
huge="$work/huge"
huge_ready=0
make_huge() {
    ((huge_ready)) && return
    "$maker" many "$huge" "$huge_count" >/dev/null
    pushd "$huge" >/dev/null
    huge_names=(*)
    cp "${huge_names[0]}" P0000001.PI
    popd >/dev/null
    huge_ready=1
}

row_literal() {
    case $1 in
        setup) make_huge ;;
        check)
            timed 0 "$huge" "$floor_args" P0000001.PI
            timed 0 "$huge" "$kelvo" -t P0000001.PI
            grep -q '^P0000001 ' "$work/out" || die "Kelvo did not list P0000001.PI: $(cat "$work/out")" ;;
        floor) timed 0 "$huge" "$floor_args" P0000001.PI ;;
        kelvo) timed 0 "$huge" "$kelvo" -t P0000001.PI ;;
        after) ;;
    esac
}

row_huge_args() {
    case $1 in
        setup) make_huge ;;
        check)
            timed 0 "$huge" "$floor_args" "${huge_names[@]}"
            timed 0 "$huge" "$kelvo" -t "${huge_names[@]}"
            (($(tail -n +3 "$work/out" | wc -l) == huge_count)) || die "Kelvo did not list every name" ;;
        floor) timed 0 "$huge" "$floor_args" "${huge_names[@]}" ;;
        kelvo) timed 0 "$huge" "$kelvo" -t "${huge_names[@]}" ;;
        after) ;;
    esac
}

# huge_rss_row OPTION: the peak memory of kelvo OPTION '*' over the huge
# folder (the largest of three runs) as a line of the table.
huge_rss_row() {
    local i peak=0
    make_huge
    for i in 1 2 3; do
        timed 0 "$huge" "$kelvo" "$1" '*'
        if ((t_rss > peak)); then peak=$t_rss; fi
    done
    table+=("$(awk -v p="$peak" -v n="$huge_count" -v o="$1" \
        'BEGIN { printf "| peak memory (max RSS) of `kelvo %s *` over %d files | — | — | %.1f MiB | — | — | ≤ 10 MiB | %s |\n",
                 o, n + 1, p / 1024, p <= 10240 ? "yes" : "no" }')")
}

# --- a tree and a list of names ----------------------------------------------------

# 100,000 files (-N) in 5,000 folders two levels deep, and the list of their
# names separated by zero bytes, in the order of the walk.
tree="$work/tree"
tree_ready=0
make_tree() {
    ((tree_ready)) && return
    "$maker" tree "$tree/top" 5000 "$huge_count"
    (cd "$tree" && find top -name '*.pi' -print0 | sort -z >list)
    tree_ready=1
}

# expect_rows N: Kelvo's one-line table lists N files.
expect_rows() {
    local rows
    rows=$(($(wc -l <"$work/out") - 2))
    ((rows == $1)) || die "Kelvo listed $rows of $1 files: $(head -n 3 "$work/out")"
}

row_recursive() {
    case $1 in
        setup) make_tree ;;
        check)
            timed 0 "$tree" "$floor_tree" top
            (($(wc -l <"$work/out") == huge_count)) || die "the tree floor read $(wc -l <"$work/out") files"
            timed 0 "$tree" "$kelvo" --recursive -t top && expect_rows "$huge_count" ;;
        floor) timed 0 "$tree" "$floor_tree" top ;;
        kelvo) timed 0 "$tree" "$kelvo" --recursive -t top ;;
        after) ;;
    esac
}

# The JSON listing of the tree against the tree floor writing Kelvo's own
# lines, checked first.
row_recursive_json() {
    case $1 in
        setup) make_tree ;;
        check)
            command -v jq >/dev/null || die "the recursive_json row reads the lines with jq (scripts/deps.sh --tests installs it)"
            timed 0 "$tree" "$kelvo" --recursive --json top
            (($(jq -r 'select(.read_end == "ok") | .path' "$work/out" | wc -l) == huge_count)) ||
                die "Kelvo's JSON listing of the tree does not name every file: $(head -c 300 "$work/out")"
            cp "$work/out" "$work/tree_json.ref"
            timed 0 "$tree" "$floor_tree" top "$work/tree_json.ref" &&
                cmp -s "$work/out" "$work/tree_json.ref" || die "the tree floor did not write Kelvo's JSON lines" ;;
        floor) timed 0 "$tree" "$floor_tree" top "$work/tree_json.ref" ;;
        kelvo) timed 0 "$tree" "$kelvo" --recursive --json top ;;
        after) ;;
    esac
}

row_files0() {
    case $1 in
        setup) make_tree ;;
        check)
            timed 0 "$tree" "$floor_files0" list
            (($(wc -l <"$work/out") == huge_count)) || die "the list floor read $(wc -l <"$work/out") files"
            timed 0 "$tree" "$kelvo" -t --files0-from=list && expect_rows "$huge_count" ;;
        floor) timed 0 "$tree" "$floor_files0" list ;;
        kelvo) timed 0 "$tree" "$kelvo" -t --files0-from=list ;;
        after) ;;
    esac
}

# collection_rss_row: the peak memory of the two (the largest of three runs
# each) as lines of the table; neither may grow with the collection.
collection_rss_row() {
    local i peak what
    make_tree
    for what in "--recursive -t top" "-t --files0-from=list"; do
        peak=0
        for i in 1 2 3; do
            # shellcheck disable=SC2086
            timed 0 "$tree" "$kelvo" $what
            if ((t_rss > peak)); then peak=$t_rss; fi
        done
        table+=("$(awk -v p="$peak" -v n="$huge_count" -v w="$what" \
            'BEGIN { printf "| peak memory (max RSS) of `kelvo %s` over %d files | — | — | %.1f MiB | — | — | ≤ 16 MiB | %s |\n",
                     w, n, p / 1024, p <= 16384 ? "yes" : "no" }')")
    done
}

# --- matching -----------------------------------------------------------------

long="$work/long"
# No name holds a B, and every name holds far more than six As (the names
# are padded with a's), so each star has many places to try.
stars='*A*A*A*A*A*A*B'
row_match() {
    local matches
    case $1 in
        setup) "$maker" many "$long" "$long_count" "$long_bytes" ;;
        check)
            # Kelvo matches the pattern with the default extension added, so
            # the floor gets it that way too. Without the B, every name matches.
            timed 0 "$long" "$floor_fnmatch" "$stars.pi"
            [[ ! -s $work/out ]] || die "fnmatch matched '$stars.pi': $(head -n 1 "$work/out")"
            timed 0 "$long" "$floor_fnmatch" "${stars%B}.pi"
            matches=$(wc -l <"$work/out")
            ((matches == long_count)) || die "fnmatch matched $matches of $long_count names with '${stars%B}.pi'"
            timed 1 "$long" "$kelvo" -t "$stars"
            ! grep -Eq 'f[0-9]{7}' "$work/out" || die "Kelvo matched '$stars': $(grep -Em 1 'f[0-9]{7}' "$work/out")"
            timed 0 "$long" "$kelvo" -t "${stars%B}"
            matches=$(grep -Ec 'f[0-9]{7}' "$work/out" || true)
            ((matches == long_count)) || die "Kelvo matched $matches of $long_count names with '${stars%B}'" ;;
        floor) timed 0 "$long" "$floor_fnmatch" "$stars.pi" ;;
        kelvo) timed 1 "$long" "$kelvo" -t "$stars" ;;
        after) ;;
    esac
}

# --- decoding -----------------------------------------------------------------

# A 640x400 16-colour Pi decoded by Kelvo's decoder (a driver linking
# kelvo_core, row by row) and by the plain C decoder (the whole file and
# picture in memory); both print the size and a hash of the dots, which
# must agree.
pictures="$work/pictures"
row_picture() {
    case $1 in
        setup)
            mkdir -p "$pictures"
            "$picture_maker" "$pictures/P640.PI" 640 400
            "$picture_maker" "$pictures/P1024.PI" 1024 1024 ;;
        check)
            local size
            for size in 640 1024; do
                timed 0 "$pictures" "$floor_decode" "P$size.PI" && cp "$work/out" "$work/floor.out"
                timed 0 "$pictures" "$picture_bench" "P$size.PI"
                cmp -s "$work/out" "$work/floor.out" ||
                    die "the decoders disagree on P$size.PI: $(cat "$work/out") against $(cat "$work/floor.out")"
            done ;;
        floor) timed 0 "$pictures" "$floor_decode" P640.PI ;;
        kelvo) timed 0 "$pictures" "$picture_bench" P640.PI ;;
        after) ;;
    esac
}

# picture_rss SIZE: the largest peak RSS in KiB of three decodes of PSIZE.PI.
picture_rss() {
    local i peak=0
    for i in 1 2 3; do
        timed 0 "$pictures" "$picture_bench" "P$1.PI"
        if ((t_rss > peak)); then peak=$t_rss; fi
    done
    echo "$peak"
}

# --- checking -----------------------------------------------------------------

# `kelvo --check '*'` over $count copies of one 16-colour picture of
# check_width x check_height dots (the picture row's kind: dithered, with
# noise), against reading the same files whole with cat.
checked="$work/checked"
check_width=160
check_height=100
row_check() {
    local i lines
    case $1 in
        setup)
            mkdir -p "$checked"
            "$picture_maker" "$checked/C0000000.PI" "$check_width" "$check_height"
            for ((i = 1; i < count; i++)); do
                cp "$checked/C0000000.PI" "$(printf '%s/C%07d.PI' "$checked" "$i")"
            done ;;
        check)
            timed 0 "$checked" sh -c 'cat -- * >/dev/null'
            timed 0 "$checked" "$kelvo" --check '*'
            lines=$(LC_ALL=C grep -c "^C[0-9]\{7\}\.PI *: $(printf '\x8a\xae\x91S')" "$work/out" || true)
            ((lines == count)) || die "kelvo --check found $lines of $count files whole: $(head -n 3 "$work/out")" ;;
        floor) timed 0 "$checked" sh -c 'cat -- * >/dev/null' ;;
        kelvo) timed 0 "$checked" "$kelvo" --check '*' ;;
        after) ;;
    esac
}

# `kelvo --png=out '*'` over $png_count copies of the picture row's 640x400
# picture, on as many jobs as this process has CPUs, against the same work
# shared out among that many one-job Kelvos at once (xargs -P): one job's
# time over N, plus what starting N processes costs. The PNG folder is
# emptied before each run, untimed.
pngs="$work/pngs"
png_count=1000
png_jobs=$(nproc)
png_share=$(((png_count + png_jobs - 1) / png_jobs))
row_png() {
    local i
    case $1 in
        setup)
            mkdir -p "$pngs/in"
            "$picture_maker" "$pngs/in/C0000000.PI" 640 400
            for ((i = 1; i < png_count; i++)); do
                cp "$pngs/in/C0000000.PI" "$(printf '%s/in/C%07d.PI' "$pngs" "$i")"
            done ;;
        check)
            row_png floor 0
            (($(find "$pngs/out" -name '*.png' | wc -l) == png_count)) || die "the shared-out runs wrote too few PNG files"
            row_png kelvo 0
            (($(find "$pngs/out" -name '*.png' | wc -l) == png_count)) || die "kelvo --png wrote too few PNG files" ;;
        floor)
            rm -rf "$pngs/out" && mkdir "$pngs/out"
            timed 0 "$pngs/in" sh -c "ls | xargs -P $png_jobs -n $png_share '$kelvo' --jobs=1 --png=../out --literal >/dev/null" ;;
        kelvo)
            rm -rf "$pngs/out" && mkdir "$pngs/out"
            timed 0 "$pngs/in" "$kelvo" --png=../out '*' ;;
        serial)  # one job alone, for the serial part
            rm -rf "$pngs/out" && mkdir "$pngs/out"
            timed 0 "$pngs/in" "$kelvo" --jobs=1 --png=../out '*' ;;
        after) ;;
    esac
}

# --- PNG sizes, and the time of a 256-colour PNG ------------------------------

# The samples, the png row's 640x400 picture and two 1024x1024 256-colour
# pictures (the picture row's kind, dithered, and a smooth sky), each written
# by `kelvo --png` and then by `optipng -o2` from Kelvo's file: the ratio of
# the sizes, goal 1.1 for each. A size is the same in every run: one run.
png_sized="$work/png_sized"
make_png_pictures() {
    [[ -d $png_sized/in ]] && return
    mkdir -p "$png_sized/in"
    cp "$root"/samples/*.PI "$root"/samples/*.MAG "$png_sized/in/"
    "$picture_maker" "$png_sized/in/P640.PI" 640 400
    "$picture_maker" "$png_sized/in/DIT1024.PI" 1024 1024 256
    "$picture_maker" "$png_sized/in/SKY1024.PI" 1024 1024 256 sky
}

# png_layout FILE: "WIDTHxHEIGHT, B-bit palette" (or RGBA) from its IHDR.
png_layout() {
    od -An -tu1 -j16 -N10 "$1" | awk '{ printf "%dx%d, %s\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
        $5 * 16777216 + $6 * 65536 + $7 * 256 + $8, $10 == 3 ? $9 "-bit palette" : "RGBA" }'
}

png_size_rows() {
    local file name png kelvo_bytes opt_bytes
    command -v optipng >/dev/null || die "the png_sizes row needs optipng (scripts/deps.sh --bench installs it)"
    note "row png_sizes: kelvo --png against optipng -o2"
    make_png_pictures
    rm -rf "$png_sized/out"
    for file in "$png_sized/in"/*; do
        name=${file##*/}
        mkdir -p "$png_sized/out/$name"
        timed 0 "$png_sized/in" "$kelvo" --jobs=1 --png="../out/$name" --literal "$name"
        png=$(find "$png_sized/out/$name" -name '*.png')
        [[ -f $png ]] || die "kelvo --png wrote no PNG of $name"
        rm -f "$png_sized/optipng.png"
        optipng -quiet -o2 -out "$png_sized/optipng.png" "$png" || die "optipng failed on $png"
        kelvo_bytes=$(stat -c %s "$png")
        opt_bytes=$(stat -c %s "$png_sized/optipng.png")
        table+=("$(awk -v w="$name ($(png_layout "$png"))" -v o="$opt_bytes" -v k="$kelvo_bytes" \
            'BEGIN { r = k / o
                     printf "| PNG size of `kelvo --png`: %s | `optipng -o2` of that file | %d bytes | %d bytes | %.2f× | — | ≤ 1.1× | %s |\n",
                            w, o, k, r, sprintf("%.2f", r) + 0 <= 1.1 ? "yes" : "no" }')")
    done
}

# `kelvo --jobs=1 --png` of one 1024x1024 256-colour picture, a smooth sky
# (png_sky) or a dithered one (png_dithered), beside the Kelvo of -P, which
# packed such a picture twice in memory (unfiltered at deflate level 9,
# filtered at 7) and kept the smaller file; Kelvo now deflates a sample of
# the rows both ways beside the check and writes the picture once.
row_png256() {
    local picture=$1
    case $2 in
        setup) make_png_pictures ;;
        check)
            row_png256 "$picture" floor 0 && cp "$png_sized/time/${picture%.PI}.png" "$png_sized/before.png"
            row_png256 "$picture" kelvo 0
            [[ -s $png_sized/before.png && -s $png_sized/time/${picture%.PI}.png ]] ||
                die "no PNG of $picture was written" ;;
        floor)
            rm -rf "$png_sized/time" && mkdir "$png_sized/time"
            timed 0 "$png_sized/in" "$png_before" --jobs=1 --png=../time --literal "$picture" ;;
        kelvo)
            rm -rf "$png_sized/time" && mkdir "$png_sized/time"
            timed 0 "$png_sized/in" "$kelvo" --jobs=1 --png=../time --literal "$picture" ;;
        after) ;;
    esac
}
row_png_sky() { row_png256 SKY1024.PI "$1"; }
row_png_dithered() { row_png256 DIT1024.PI "$1"; }

# check_rss SIZE: the largest peak RSS in KiB of three runs of
# `kelvo --check PSIZE.PI` (the picture row's files).
check_rss() {
    local i peak=0
    for i in 1 2 3; do
        timed 0 "$pictures" "$kelvo" --check "P$1"
        if ((t_rss > peak)); then peak=$t_rss; fi
    done
    echo "$peak"
}

# --- saving -------------------------------------------------------------------

# The Pi file starts with the maker's user line "bench"; every save switches
# between the user names X and XY, so each one changes the header's size and
# goes through BIG.$$$ and the backup BIG.BAK, replacing the previous backup
# (whose removal is part of Kelvo's time). The floor's copy is removed after
# each run, untimed.
save_dir="$work/save"
user=bench
start_of() { printf 'PiUser:%s\r\n' "$1"; }  # the bytes up to the end of the user line

# expect_saved DEEP: BIG.pi starts with the new user line, and behind its
# header it holds exactly what BIG.BAK (the file before the save) holds behind
# its own: with DEEP byte for byte (which reads both files whole), otherwise
# by size. (-z0 also sets the ratio; the header's fields are the tests' job.)
expect_saved() {
    local shift=$((header_size - old_header_size))
    [[ -e $save_dir/BIG.\$\$\$ ]] && die "BIG.\$\$\$ stayed behind"
    cmp -s -n "$(start_of "$user" | wc -c)" "$save_dir/BIG.pi" <(start_of "$user") ||
        die "BIG.pi does not start with the new user line"
    (($(stat -c %s "$save_dir/BIG.pi") == $(stat -c %s "$save_dir/BIG.BAK") + shift)) ||
        die "BIG.pi and its backup BIG.BAK differ in more than the user line's length"
    if [[ $1 == deep ]]; then
        cmp -s -i "$old_header_size:$header_size" "$save_dir/BIG.BAK" "$save_dir/BIG.pi" ||
            die "the picture data of BIG.pi are not those of its backup BIG.BAK"
    fi
}

save_once() {  # save_once CHECK: one timed save of BIG.pi
    previous_user=$user
    [[ $user == X ]] && user=XY || user=X
    sync
    timed 0 "$save_dir" "$kelvo" -z0 -u"$user" BIG.pi
    old_header_size=$header_size
    header_size=$((header_size + $(start_of "$user" | wc -c) - $(start_of "$previous_user" | wc -c)))
    expect_saved "$1"
}

copy_once() {  # copy_once KEEP: one timed cp + sync of BIG.pi to COPY.pi
    sync
    timed 0 "$save_dir" cp BIG.pi COPY.pi -- sync COPY.pi
    (($(stat -c %s "$save_dir/COPY.pi") == $(stat -c %s "$save_dir/BIG.pi"))) || die "COPY.pi is short"
    if [[ $1 != keep ]]; then rm "$save_dir/COPY.pi"; fi  # untimed, and room for the save
}

row_save() {
    case $1 in
        setup)
            mkdir -p "$save_dir"
            header_size=$("$maker" big "$save_dir/BIG.pi" $((mib * 1024 * 1024)))
            cat "$save_dir/BIG.pi" >/dev/null ;;
        check)
            copy_once keep
            cmp -s "$save_dir/BIG.pi" "$save_dir/COPY.pi" || die "COPY.pi differs from BIG.pi"
            rm "$save_dir/COPY.pi"
            save_once deep ;;
        floor) copy_once drop ;;
        kelvo)
            save_once shallow
            if ((t_rss > save_rss_kib)); then save_rss_kib=$t_rss; fi ;;
        after)
            # The deep check reads both files, so the traced save comes first.
            if ((phases)); then trace_save; fi
            expect_saved deep ;;
    esac
}

# trace_save: one more save of BIG.pi under strace, and where its time went
# (into phase_line): copying the picture data (from creating BIG.$$$ to
# setting its length), the fsync of BIG.$$$, and removing the previous backup.
trace_save() {
    command -v strace >/dev/null || { note "no strace: -p skipped"; return; }
    previous_user=$user
    [[ $user == X ]] && user=XY || user=X
    sync
    (cd "$save_dir" && strace -f --seccomp-bpf -ttt -T -o "$work/trace" \
        -e trace=openat,fsync,unlink,unlinkat,linkat,rename,renameat,renameat2 \
        "$kelvo" -z0 -u"$user" BIG.pi >/dev/null)
    old_header_size=$header_size
    header_size=$((header_size + $(start_of "$user" | wc -c) - $(start_of "$previous_user" | wc -c)))
    expect_saved shallow
    phase_line=$(awk '{ sub(/^[0-9]+ +/, ""); t = $1 + 0; d = substr($NF, 2) + 0 }
         NR == 1 { first = t }
         { last = t + d }
         /openat\(.*"BIG\.\$\$\$"/ { copy_from = t + d }
         /fsync\(/ && !flush_seen { copy = t - copy_from; flush = d; flush_seen = 1 }
         /rename(at2?)?\(.*"BIG\.B\$\$",.*"BIG\.BAK"/ { removal = d }
         END { printf "one save under strace: copying %.0f ms, fsync %.0f ms, the staged backup taking the old one'"'"'s name %.0f ms, from start to end %.0f ms\n",
                      copy * 1000, flush * 1000, removal * 1000, (last - first) * 1000 }' "$work/trace")
}

# measure_small_rss: Kelvo's largest peak RSS in KiB over three saves of a
# 1 MiB file (into small_rss_kib), to set beside that of the large file.
# --- start-up -------------------------------------------------------------------

# A script that runs Kelvo once per file pays its start every time. One start
# is too short for the clock to tell apart from the timer's own cost, so each
# timed run starts the program $starts times in a row: Kelvo printing its
# version, against /bin/true, which does nothing at all.
starts=50
in_a_row() {
    local i
    sequence=()
    for ((i = 0; i < starts; i++)); do
        ((i == 0)) || sequence+=(--)
        sequence+=("$@")
    done
}
row_startup() {
    case $1 in
        setup)
            in_a_row /bin/true; true_starts=("${sequence[@]}")
            in_a_row "$kelvo" --version; kelvo_starts=("${sequence[@]}") ;;
        check)
            timed 0 "$work" "$kelvo" --version
            grep -qx 'Kelvo v[0-9][0-9.]*[a-z]*' "$work/out" || die "kelvo --version printed $(head -c 100 "$work/out")" ;;
        floor) timed 0 "$work" "${true_starts[@]}" ;;
        kelvo) timed 0 "$work" "${kelvo_starts[@]}" ;;
        after) ;;
    esac
}

small_rss_kib=0
measure_small_rss() {
    local i
    "$maker" big "$save_dir/SMALL.pi" $((1024 * 1024)) >/dev/null
    for i in 1 2 3; do
        timed 0 "$save_dir" "$kelvo" -z0 -u"S$i" SMALL.pi
        if ((t_rss > small_rss_kib)); then small_rss_kib=$t_rss; fi
    done
}

# --- applying a catalogue -------------------------------------------------------

# A new comment for each of the small files (-n), from a catalogue of one
# short line per file, against the floor's safe save of each (read it, write
# NAME.$$$, fsync, rename). Kelvo works in one copy of the files and the
# floor in another; each run sets the comment the previous one did not, so
# that every run saves every file, and the check compares the two copies
# file by file.
apply_kelvo="$work/apply_kelvo"
apply_floor="$work/apply_floor"
comment_of() { (($1 % 2)) && echo "a new comment A" || echo "a new comment B"; }
make_catalogue() {  # make_catalogue FILE COMMENT
    awk -v c="$2" '{ printf "{\"path\":\"%s\",\"comment\":\"%s\"}\n", $0, c }' "$work/apply_names" >"$1"
}
row_apply() {
    case $1 in
        setup)
            "$maker" many "$apply_kelvo" "$count" >/dev/null
            "$maker" many "$apply_floor" "$count" >/dev/null
            (cd "$apply_kelvo" && printf '%s\n' *.pi) >"$work/apply_names"
            make_catalogue "$work/apply_check.jsonl" "the check"
            make_catalogue "$work/apply_1.jsonl" "$(comment_of 1)"
            make_catalogue "$work/apply_0.jsonl" "$(comment_of 0)"
            head -n 1 "$work/apply_0.jsonl" >"$work/apply_one.jsonl" ;;
        check)
            timed 0 "$apply_floor" "$floor_save" "$work/apply_names" "the check"
            timed 0 "$apply_kelvo" "$kelvo" --apply="$work/apply_check.jsonl"
            (($(grep -c '"result":"saved"' "$work/out") == count)) || die "Kelvo did not save every file: $(head -c 300 "$work/out")"
            local name
            while read -r name; do
                cmp -s "$apply_kelvo/$name" "$apply_floor/$name" || die "Kelvo and the floor saved $name differently"
            done <"$work/apply_names" ;;
        floor) timed 0 "$apply_floor" "$floor_save" "$work/apply_names" "$(comment_of "$2")" ;;
        kelvo)
            timed 0 "$apply_kelvo" "$kelvo" --apply="$work/apply_$(($2 % 2)).jsonl"
            if (($2 > 0)); then apply_kelvo_seconds+=("$t_seconds"); fi ;;
        after) ;;
    esac
}

# The check before writing: --dry-run of the same catalogue reads and checks
# every file as the apply does before its first save; its median against
# the apply's is the check's share. Memory per catalogue line: the peak of a
# dry run of every line against that of one line, over the lines between;
# measured with the short lines and with --json lines (every field of the
# header, comment changed).
apply_kelvo_seconds=()
apply_check_rows() {
    local i dry=() one_rss=0 many_rss=0 full_rss=0
    for ((i = 1; i <= runs; i++)); do
        timed 0 "$apply_kelvo" "$kelvo" --dry-run --apply="$work/apply_$((i % 2)).jsonl"
        dry+=("$t_seconds")
    done
    local d k
    d=$(printf '%s\n' "${dry[@]}" | median)
    k=$(printf '%s\n' "${apply_kelvo_seconds[@]}" | median)
    table+=("$(awk -v d="$d" -v k="$k" \
        'BEGIN { s = d / k * 100
                 printf "| the check before writing (`--dry-run` of that catalogue) | — | — | %.1f ms (%.1f%% of the apply) | — | — | ≤ 5%% | %s |\n",
                        d * 1000, s, s <= 5 ? "yes" : "no" }')")
    (cd "$apply_kelvo" && "$kelvo" --json '*') | jq -c '.comment = "a new comment C" | .comment_hex = null' \
        >"$work/apply_full.jsonl"
    for i in 1 2 3; do
        timed 0 "$apply_kelvo" "$kelvo" --dry-run --apply="$work/apply_one.jsonl"
        if ((t_rss > one_rss)); then one_rss=$t_rss; fi
        timed 0 "$apply_kelvo" "$kelvo" --dry-run --apply="$work/apply_0.jsonl"
        if ((t_rss > many_rss)); then many_rss=$t_rss; fi
        timed 0 "$apply_kelvo" "$kelvo" --dry-run --apply="$work/apply_full.jsonl"
        if ((t_rss > full_rss)); then full_rss=$t_rss; fi
    done
    table+=("$(awk -v one="$one_rss" -v many="$many_rss" -v full="$full_rss" -v n="$count" \
        'BEGIN { short = (many - one) * 1024 / (n - 1); long = (full - one) * 1024 / (n - 1)
                 printf "| memory per catalogue line (peak RSS of `--dry-run`, %d lines against 1) | — | — | %.0f bytes (%.0f for --json lines; %.1f MiB for one line) | — | — | ≤ 1 KiB | %s |\n",
                        n, short, long, one / 1024, (short <= 1024 && long <= 1024) ? "yes" : "no" }')")
}

# --- archives -------------------------------------------------------------------

# A ZIP archive of 1,000 pictures of 1024x800 dots (the picture row's kind),
# stored, about 105 MiB, written by bsdtar; the listing is set beside
# `bsdtar -tvf` of it, the check beside unpacking it to a pipe plus Kelvo's
# check of the same pictures unpacked.
archives="$work/archives"
archive_count=1000
archive_ready=0
make_archive() {
    ((archive_ready)) && return
    command -v bsdtar >/dev/null || die "the archive rows need bsdtar (Debian's libarchive-tools)"
    local i
    mkdir -p "$archives/unpacked"
    "$picture_maker" "$archives/unpacked/A0000.PI" 1024 800
    for ((i = 1; i < archive_count; i++)); do
        cp "$archives/unpacked/A0000.PI" "$(printf '%s/unpacked/A%04d.PI' "$archives" "$i")"
    done
    (cd "$archives/unpacked" && bsdtar --format zip --options zip:compression=store -cf ../pics.zip -- *)
    archive_ready=1
}

row_archive() {
    local lines
    case $1 in
        setup) make_archive ;;
        check)
            timed 0 "$archives" bsdtar -tvf pics.zip
            timed 0 "$archives" "$kelvo" --literal pics.zip
            lines=$(grep -c '^A[0-9]\{4\} ' "$work/out" || true)
            ((lines == archive_count)) || die "kelvo listed $lines of $archive_count members: $(head -n 3 "$work/out")" ;;
        floor) timed 0 "$archives" bsdtar -tvf pics.zip ;;
        kelvo) timed 0 "$archives" "$kelvo" --literal pics.zip ;;
        after) ;;
    esac
}

row_archive_check() {
    local lines
    case $1 in
        setup) make_archive ;;
        check)
            timed 0 "$archives" sh -c 'bsdtar -xOf pics.zip | cat >/dev/null && cd unpacked && "$0" --check "*"' "$kelvo"
            timed 0 "$archives" "$kelvo" --check --literal pics.zip
            lines=$(LC_ALL=C grep -c "^pics.zip/A[0-9]\{4\}\.PI : $(printf '\x8a\xae\x91S')" "$work/out" || true)
            ((lines == archive_count)) || die "kelvo --check found $lines of $archive_count members whole: $(head -n 3 "$work/out")" ;;
        floor) timed 0 "$archives" sh -c 'bsdtar -xOf pics.zip | cat >/dev/null && cd unpacked && "$0" --check "*"' "$kelvo" ;;
        kelvo) timed 0 "$archives" "$kelvo" --check --literal pics.zip ;;
        after) ;;
    esac
}

# archive_rss_row: the largest peak memory of three listings and three checks
# of the archive.
archive_rss_row() {
    local i list=0 check=0
    for i in 1 2 3; do
        timed 0 "$archives" "$kelvo" --literal pics.zip
        if ((t_rss > list)); then list=$t_rss; fi
        timed 0 "$archives" "$kelvo" --check --literal pics.zip
        if ((t_rss > check)); then check=$t_rss; fi
    done
    table+=("$(awk -v l="$list" -v c="$check" -v s="$(stat -c %s "$archives/pics.zip")" \
        'BEGIN { printf "| peak memory (max RSS) of the listing and the check of that archive (%.0f MiB) | — | — | %.1f MiB, %.1f MiB | — | — | ≤ 16 MiB | %s |\n",
                 s / 1048576, l / 1024, c / 1024, (l <= 16384 && c <= 16384) ? "yes" : "no" }')")
}

# --- the run ------------------------------------------------------------------

started=$(date -u '+%Y-%m-%d %H:%M UTC')
if wanted list; then
    measure_row list "\`kelvo -t '*'\`, $count small Pi files" \
        "C: list the folder, sort the names, open, read 4 KiB of and close each file" 1.2
fi
if wanted args; then
    measure_row args "\`kelvo -t *\` (the shell passes $count names)" \
        "C: list the folder, sort the names, open, read 4 KiB of and close each file" 1.3
fi
if wanted args_open; then
    measure_row args_open "\`kelvo -t *\` (the shell passes $count names)" \
        "C: open, read 4 KiB of and close each named file (no listing)" -
fi
if wanted utf8; then
    measure_row utf8 "\`KELVO_ENCODING=utf-8 kelvo -t '*'\`, $count small Pi files" \
        "\`kelvo -t '*'\` (the default listing)" 1.1
fi
if wanted match; then
    measure_row match "\`kelvo -t '$stars'\` over $long_count names of $long_bytes bytes, none matching" \
        "C: glibc \`fnmatch\` with FNM_CASEFOLD over the folder's names" 2
fi
if wanted literal; then
    measure_row literal "\`kelvo -t P0000001.PI\` beside $huge_count files" \
        "C: open, read 4 KiB of and close the named file" 2
fi
if wanted huge_args; then
    measure_row huge_args "\`kelvo -t *\` (the shell passes $huge_count names)" \
        "C: open, read 4 KiB of and close each named file (no listing)" 1.3 "$huge_runs"
fi
if wanted huge_memory; then
    huge_rss_row -t
    huge_rss_row -l
    huge_rss_row --json
fi
if wanted slow; then
    measure_row slow "\`kelvo -t '*'\`, $slow_count files, 1 ms before every open and read" \
        "C: the same, reading the files on 16 threads" 1.5 "$slow_runs"
fi
if wanted slow_serial; then
    measure_row slow_serial "\`kelvo -t '*'\`, $slow_count files, 1 ms before every open and read" \
        "C: the same, reading one file at a time" - "$slow_runs"
fi
if wanted warm; then
    measure_row warm "\`kelvo -t '*'\`, $count small Pi files in the page cache" \
        "\`kelvo -t '*'\` of $baseline_ref (one file at a time)" 1.05
fi
if wanted cold; then
    measure_row cold "\`kelvo -t '*'\`, $slow_count files, the page cache dropped before each run" \
        "C: the same, reading the files on 16 threads" 1.5 "$slow_runs"
fi
if wanted cold_serial; then
    measure_row cold_serial "\`kelvo -t '*'\`, $slow_count files, the page cache dropped before each run" \
        "C: the same, reading one file at a time" - "$slow_runs"
fi
if wanted recursive; then
    measure_row recursive "\`kelvo --recursive -t top\`, $huge_count files in 5,000 folders" \
        "C: fts walk, each folder sorted, types from d_type, open, read 4 KiB of and close each .pi file" 1.2 "$huge_runs"
fi
if wanted recursive_json; then
    measure_row recursive_json "\`kelvo --recursive --json top\`, $huge_count files in 5,000 folders" \
        "C: the same walk, writing Kelvo's JSON line after each .pi file" 1.2 "$huge_runs"
fi
if wanted files0; then
    measure_row files0 "\`kelvo -t --files0-from=list\`, $huge_count names" \
        "C: read the names one at a time, open, read 4 KiB of and close each" 1.3 "$huge_runs"
fi
if wanted collection_memory; then
    collection_rss_row
fi
if wanted json; then
    measure_row json "\`kelvo --json '*'\`, $count small Pi files" \
        "C: list, sort, read 4 KiB of each file, write the same bytes" 1.2
fi
if wanted detail; then
    measure_row detail "\`kelvo -l '*'\`, $count small Pi files" \
        "C: list, sort, read 4 KiB of each file, write the same bytes" 1.2
fi
if wanted utf8_detail; then
    measure_row utf8_detail "\`KELVO_ENCODING=utf-8 kelvo -l '*'\`, $count small Pi files" \
        "\`kelvo -l '*'\` (the default detailed listing)" 1.1
fi
if wanted plain; then
    measure_row plain "\`kelvo '*'\`, $count small Pi files" \
        "C: list the folder, sort the names, open, read 4 KiB of and close each file" -
fi
if wanted comments; then
    measure_row comments "\`kelvo -d '*'\`, $count small Pi files" \
        "C: list the folder, sort the names, open, read 4 KiB of and close each file" -
fi
if wanted startup; then
    measure_row startup "\`kelvo --version\`, $starts starts in a row (the program: $(stat -c %s "$kelvo") bytes)" \
        "\`/bin/true\`, as often" 1.3
fi
if wanted picture; then
    measure_row picture "decoding a 640x400 16-colour Pi (a driver linking kelvo_core)" \
        "C: the same decoder, plain, the whole picture in memory" 1.5
    rss640=$(picture_rss 640)
    rss1024=$(picture_rss 1024)
    table+=("$(awk -v a="$rss640" -v b="$rss1024" \
        'BEGIN { printf "| peak memory (max RSS) of that decode | — | — | %.1f MiB (%.1f MiB for 1024x1024) | — | — | a few rows | — |\n",
                 a / 1024, b / 1024 }')")
fi
if wanted check; then
    measure_row check "\`kelvo --check '*'\`, $count Pi files of ${check_width}x${check_height} dots" \
        "\`cat\` of the files to /dev/null" 1.2
    wanted picture || row_picture setup
    rss640=$(check_rss 640)
    rss1024=$(check_rss 1024)
    table+=("$(awk -v a="$rss640" -v b="$rss1024" \
        'BEGIN { printf "| peak memory (max RSS) of `kelvo --check` of a 640x400 picture | — | — | %.1f MiB (%.1f MiB for 1024x1024) | — | — | a few rows | — |\n",
                 a / 1024, b / 1024 }')")
fi
if wanted png; then
    measure_row png "\`kelvo --png=out '*'\`, $png_count Pi files of 640x400 dots, $png_jobs jobs" \
        "$png_jobs one-job Kelvos at once, $png_share files each" 1.2 11
    # The serial part: what N jobs take beyond one job's time over N.
    one_job=()
    many_jobs=()
    for ((i = 0; i < 5; i++)); do
        row_png serial; one_job+=("$t_seconds")
        row_png kelvo; many_jobs+=("$t_seconds")
    done
    table+=("$(awk -v one="$(printf '%s\n' "${one_job[@]}" | median)" \
        -v many="$(printf '%s\n' "${many_jobs[@]}" | median)" -v n="$png_jobs" \
        'BEGIN { printf "| that run on one job (--jobs=1), and the serial part (N jobs less one job / N), medians of 5 | — | — | %.1f ms; serial part %.1f ms | — | — | — | — |\n",
                 one * 1000, (many - one / n) * 1000 }')")
fi
if wanted png_sizes; then png_size_rows; fi
if wanted png_sky; then
    measure_row png_sky "\`kelvo --jobs=1 --png\` of a 1024x1024 256-colour sky" \
        "the same with the Kelvo of $png_before_ref (two whole trials)" 1.2 11
fi
if wanted png_dithered; then
    measure_row png_dithered "\`kelvo --jobs=1 --png\` of a 1024x1024 256-colour dithered picture" \
        "the same with the Kelvo of $png_before_ref (two whole trials)" 1.2 11
fi
if wanted save; then
    measure_row save "a size-changing save (\`-z0 -uX\`) of a $mib MiB Pi file, with the backup" \
        "\`cp\` of the file, then \`sync\` of the copy" 1.0 "$save_runs"
    measure_small_rss
    table+=("$(awk -v big="$save_rss_kib" -v small="$small_rss_kib" \
        'BEGIN { printf "| peak memory (max RSS) of that save | — | — | %.1f MiB (%.1f MiB for a 1 MiB file) | — | — | ≤ 8 MiB | %s |\n",
                 big / 1024, small / 1024, (big <= 8192 && small <= 8192) ? "yes" : "no" }')")
fi

if wanted apply; then
    measure_row apply "\`kelvo --apply=FILE\`, a new comment for each of $count small Pi files" \
        "C: read each file, write NAME.\$\$\$ with the new comment, fsync, rename" 1.3 "$save_runs"
    apply_check_rows
fi

if wanted archive; then
    measure_row archive "\`kelvo --literal pics.zip\`, $archive_count pictures in a stored ZIP" \
        "\`bsdtar -tvf pics.zip\`" 1.3
    archive_rss_row
fi
if wanted archive_check; then
    measure_row archive_check "\`kelvo --check --literal pics.zip\`, $archive_count pictures of 1024x800" \
        "\`bsdtar -xOf pics.zip | cat >/dev/null\`, then \`kelvo --check\` of the pictures unpacked" 1.3 11
fi

echo "Kelvo against the floors: $runs timed runs of each ($save_runs for the save), interleaved, warm cache, medians"
echo "$(nproc) cores, $(uname -sr), data on $(df -T "$work" | awk 'NR == 2 { print $2 }'), $started"
echo
echo "| work | floor (same work, plainest program) | floor median | Kelvo median | ratio | ratio per run (min–max) | goal | met |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
[[ -z $phase_line ]] || { echo; echo "$phase_line"; }
