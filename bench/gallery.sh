#!/usr/bin/env bash
# The gallery's rows: `kelvo --gallery` of COUNT pictures of 640x400 against
# `kelvo --png` of the same files plus the floor that makes their thumbnails
# from those PNG files with libpng (bench/floors/png_thumbnails.c), both on
# every CPU as the gallery is (the floor as one process per CPU), and a
# second `kelvo --gallery` with nothing changed against `kelvo --json` of the
# same files. Each command RUNS times, interleaved, warm cache; the medians
# and their ratio. Then the page in headless Chromium (gallery_browser.py) on
# BROWSER_COUNT small pictures and ten times as many cards.
#
# usage: bench/gallery.sh [-n COUNT] [-r RUNS] [-B BROWSER_COUNT] [-b BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
count=1000
runs=5
browser_count=10000
build="$root/build-bench"
while getopts n:r:B:b: option; do
  case $option in
    n) count=$OPTARG ;;
    r) runs=$OPTARG ;;
    B) browser_count=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done

mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_BENCH=ON &&
       cmake --build "$build" -j4 --target kelvo kelvo_make_gallery_collection \
         kelvo_floor_png_thumbnails; } >"$build/gallery-build.log" 2>&1; then
  cat "$build/gallery-build.log" >&2
  exit 1
fi
kelvo=$build/kelvo
floor=$build/bench/kelvo_floor_png_thumbnails
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/coll"
"$build/tests/kelvo_make_gallery_collection" "$work/coll" "$count" 640 400

now() { date +%s%N; }
# Milliseconds of one run of "$@" in $work.
timed() {
  local started
  started=$(now)
  (cd "$work" && "$@") >/dev/null 2>&1 || true
  echo $((($(now) - started) / 1000000))
}
# The floor's thumbnails on as many processes as Kelvo has threads, the
# files shared out evenly.
cpus=$(nproc)
per_process=$(((count + cpus - 1) / cpus))
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

gallery=() png_floor=() again=() json=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/gal" "$work/png"
  gallery+=("$(timed "$kelvo" --gallery=gal --recursive coll)")
  mkdir "$work/png"
  png=$(timed "$kelvo" --png=png --recursive coll)
  thumbs=$(timed bash -c "find png -name '*.png' -print0 | xargs -0 -P $cpus -n $per_process '$floor'")
  png_floor+=($((png + thumbs)))
  again+=("$(timed "$kelvo" --gallery=gal --recursive coll)")
  json+=("$(timed "$kelvo" --json --recursive coll)")
done
row() {
  local name=$1 goal=$2 kelvo_ms floor_ms
  kelvo_ms=$(printf '%s\n' "${@:3:$runs}" | median)
  floor_ms=$(printf '%s\n' "${@:$((3 + runs))}" | median)
  awk -v n="$name" -v k="$kelvo_ms" -v f="$floor_ms" -v g="$goal" \
    'BEGIN { printf "%-16s kelvo %7d ms  floor %7d ms  ratio %5.2f  goal <= %s\n", n, k, f, (f > 0 ? k / f : 0), g }'
}
echo "$count pictures of 640x400, median of $runs runs"
row gallery 1.3 "${gallery[@]}" "${png_floor[@]}"
row gallery_again 1.2 "${again[@]}" "${json[@]}"
echo "(floors: kelvo --png plus png_thumbnails on $cpus processes; kelvo --json)"

/usr/bin/python3 "$here/gallery_browser.py" "$kelvo" "$build/tests/kelvo_make_gallery_collection" \
  "$browser_count" 10
