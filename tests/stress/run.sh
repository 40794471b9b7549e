#!/usr/bin/env bash
# Runs every stress test under tests/stress/ (each as `bash SCRIPT KELVO`)
# against the normal build, after building it with its tests:
#
#   bash tests/stress/run.sh [KELVO]     (default build/kelvo)
set -euo pipefail
cd "$(dirname "$0")/../.."
kelvo=${1:-build/kelvo}
if [ $# -eq 0 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build build -j"$(nproc)"
fi
kelvo=$(realpath "$kelvo")
for script in tests/stress/*_stress.sh; do
  echo "--- $script"
  bash "$script" "$kelvo"
done
