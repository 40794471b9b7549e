# Sourced by the benchmark scripts once `build` is set: finds the two
# programs they run (KELVO and KELVO_MAKE_FILES override the paths) and
# whether hyperfine times them (KELVO_NO_HYPERFINE=1 forces the plain loop).
kelvo=$(realpath "${KELVO:-$build/kelvo}")
maker=$(realpath "${KELVO_MAKE_FILES:-$build/bench/kelvo_make_files}")
for program in "$kelvo" "$maker"; do
    [[ -x $program ]] || { echo "missing $program: build with -DKELVO_BUILD_BENCH=ON" >&2; exit 2; }
done
use_hyperfine=0
if command -v hyperfine >/dev/null && [[ ${KELVO_NO_HYPERFINE:-0} != 1 ]]; then use_hyperfine=1; fi
