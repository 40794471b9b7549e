#!/usr/bin/env bash
# Builds Kelvo with its tests and runs every test; then builds them all again
# with AddressSanitizer and UBSan and runs them there, runs each fuzz target
# for a bounded time, and runs the stress tests. Prints each stage's time at
# the end, and which stage failed.
#
#   bash scripts/test.sh [STAGE...]   (tests, sanitize, fuzz, stress; default: all)
#
# KELVO_FUZZ_SECONDS sets the time of each fuzz target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(tests sanitize fuzz stress)
jobs=$(nproc)

# Scripts that start real kelvo processes, race them and kill them mid-save.
# Each runs as `bash SCRIPT KELVO`, with KELVO the program to test (the normal
# build's), from the top of the checkout, in scratch directories of its own;
# status 0 means it passed. Add new ones here, one a line.
stress_tests=(
  tests/stress/save_stress.sh
  tests/stress/apply_kill.sh
)

for stage in "${stages[@]}"; do
  case $stage in
    tests | sanitize | fuzz | stress) ;;
    *) echo "unknown stage $stage (tests, sanitize, fuzz, stress)" >&2; exit 2 ;;
  esac
done
want() { [[ " ${stages[*]} " == *" $1 "* ]]; }

# Times in tenths of a second since the start.
all_started=$(date +%s%N)
tenths() { echo $((($(date +%s%N) - $1) / 100000000)); }
seconds() { printf '%d.%d s' $(($1 / 10)) $(($1 % 10)); }

summary=()
stage=""
begin() {
  stage=$1
  stage_started=$(date +%s%N)
  echo "=== $stage"
}
end() {
  summary+=("$(printf '%-9s %-7s %8s' "$stage" "${1:-passed}" "$(seconds "$(tenths "$stage_started")")")")
  stage=""
}
report() {
  [ -z "$stage" ] || end FAILED
  echo "=== Summary ($jobs processors)"
  printf '%s\n' "${summary[@]}"
  printf '%-17s %8s\n' total "$(seconds "$(tenths "$all_started")")"
}
trap report EXIT

begin deps
bash scripts/deps.sh --tests
end

if want tests; then
  begin tests
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build build -j"$jobs"
  ctest --test-dir build --output-on-failure -j"$jobs"
  end
fi

if want sanitize; then
  begin sanitize
  cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON -DKELVO_SANITIZE=ON >/dev/null
  cmake --build build-sanitize -j"$jobs"
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
  end
fi

if want fuzz; then
  begin fuzz
  bash scripts/fuzz.sh "${KELVO_FUZZ_SECONDS:-30}"
  end
fi

if want stress; then
  begin stress
  if [ "${#stress_tests[@]}" -eq 0 ]; then
    echo "(no stress tests yet)"
  elif [ ! -x build/kelvo ]; then
    echo "The stress tests need the normal build: bash scripts/test.sh tests stress" >&2
    false
  fi
  for script in "${stress_tests[@]}"; do
    echo "--- $script"
    bash "$script" "$(pwd)/build/kelvo"
  done
  end
fi
