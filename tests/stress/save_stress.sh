#!/usr/bin/env bash
# The kill test and the two-runs-at-once test of saving (tests/stress/
# save_stress.cpp says what they check): about a minute.
#
#   bash tests/stress/save_stress.sh KELVO [KILLS_PER_KIND [PAIRS [SEED]]]
#
# KELVO is the program to test; the driver, kelvo_save_stress, is built with
# it (BUILD_TESTING=ON) in the same build tree. Scratch files go to $TMPDIR
# (or /tmp); run as root, every other run is made as uid 65534 as well.
set -euo pipefail
kelvo=${1:?usage: bash tests/stress/save_stress.sh KELVO [KILLS_PER_KIND [PAIRS [SEED]]]}
shift
driver="$(dirname "$kelvo")/tests/kelvo_save_stress"
if [ ! -x "$driver" ]; then
  echo "$driver is missing: build with -DBUILD_TESTING=ON" >&2
  exit 1
fi
exec "$driver" "$kelvo" "$@"
