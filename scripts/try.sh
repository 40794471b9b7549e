#!/usr/bin/env bash
# Builds kelvo and lists the bundled sample Pi files in the one-line table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kelvo
cd samples
../build/kelvo '*'
