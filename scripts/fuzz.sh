#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each one
# for a bounded time from the committed seeds in fuzz/seeds/, with its
# dictionary. Every target runs in a directory of its own under
# build-fuzz/run/, which holds its scratch corpus (the seeds copied, so that
# nothing the fuzzer finds lands in the source tree), its log and whatever it
# leaves behind (crash-*, leak-*, timeout-*, oom-*). As many targets run at
# once as there are processors. Fails when any target finds something.
#
#   bash scripts/fuzz.sh [SECONDS [TARGET...]]    (default: 30 s, all ten)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(reader matcher mag options pi_picture mag_picture json catalogue gallery archive)
jobs=$(nproc)
top=$(pwd)
build=$top/build-fuzz
run=$build/run

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVO_BUILD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
# All of it at once: make builds several named targets one after another.
cmake --build "$build" -j"$jobs"

# A slow input is a finding too (-timeout, seconds per input); -max_len lets
# inputs pass the 4,096-byte comment limit.
fuzz_one() {
  local name=$1
  local dir=$run/$name
  local args=(-max_total_time="$seconds" -timeout=10 -max_len=8192 -print_final_stats=1
    -artifact_prefix="$dir/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="$top/fuzz/$name.dict")
  mkdir -p "$dir/corpus"
  cp "fuzz/seeds/$name/"* "$dir/corpus/"
  local status=0
  (cd "$dir" && exec "$build/fuzz/${name}_fuzz" "${args[@]}" corpus) >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

rm -rf "$run"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  dir=$run/$name
  status=$(cat "$dir/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  corpus=$(find "$dir/corpus" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    printf '%-13s %10s runs in %s s, corpus %s inputs\n' "${name}_fuzz" "${runs:-?}" "$seconds" "$corpus"
  else
    failed=1
    echo "${name}_fuzz FAILED (status $status); from $dir/log:"
    # From the first line of the report (a failed check, a sanitizer or a
    # libFuzzer error) on.
    first=$(grep -n -m1 -E '^==[0-9]+== ?ERROR|runtime error:|^[a-z]+_fuzz: ' "$dir/log" | cut -d: -f1)
    if [ -n "$first" ]; then tail -n +"$first" "$dir/log" | head -n 80; else tail -n 40 "$dir/log"; fi
    echo "What it found (replay with $build/fuzz/${name}_fuzz FILE):"
    find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'slow-unit-*' \) -printf '  %p\n'
  fi
done
exit "$failed"
