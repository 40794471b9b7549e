#!/usr/bin/env bash
# The kill test of --apply: a catalogue gives each of 1,000 Pi files a new
# comment; the run is killed with SIGKILL at a different moment each trial,
# and then run again to its end. After the kill every image must be the old
# file or the new one, byte for byte; after the second run every image is the
# new one, its ".BAK" holds the old one (a backup staged as NAME.B$$ by the
# killed run is finished), and no NAME.$$$ or NAME.B$$ is left.
#
#   bash tests/stress/apply_kill.sh KELVO [TRIALS [FILES]]
set -euo pipefail
kelvo=$(realpath "${1:?usage: bash tests/stress/apply_kill.sh KELVO [TRIALS [FILES]]}")
trials=${2:-12}
files=${3:-1000}
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-apply-kill-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The old files, the catalogue, and the new files as a run to its end makes them.
mkdir "$scratch/old"
for ((i = 1; i <= files; i++)); do
  name=$(printf 'F%04d.PI' "$i")
  cp "$top/samples/FLOWER.PI" "$scratch/old/$name"
  printf '{"path":"%s","comment":"NEW %s"}\n' "$name" "$name" >>"$scratch/catalogue.jsonl"
done
cp -r "$scratch/old" "$scratch/new"
(cd "$scratch/new" && "$kelvo" --apply="$scratch/catalogue.jsonl" >/dev/null)
rm -f "$scratch"/new/*.BAK

# Compares every image of a trial with the old and the new one; prints what
# it found and exits 1 on anything else.
verify() {
  python3 - "$scratch/old" "$scratch/new" "$1" "$2" <<'PY'
import os, sys
old_dir, new_dir, trial, phase = sys.argv[1:]
def read(path):
    with open(path, "rb") as f:
        return f.read()
old = read(os.path.join(old_dir, "F0001.PI"))
bad, saved, kept = [], 0, 0
names = set(os.listdir(trial))
for name in sorted(n for n in os.listdir(new_dir)):
    new = read(os.path.join(new_dir, name))
    image = read(os.path.join(trial, name)) if name in names else None
    stem = name[:-3]
    if phase == "killed":
        if image == old:
            kept += 1
        elif image == new:
            saved += 1
        else:
            bad.append(f"{name}: neither the old image nor the new one")
    else:
        if image != new:
            bad.append(f"{name}: not the new image after the second run")
        backup = os.path.join(trial, stem + ".BAK")
        if not os.path.exists(backup) or read(backup) != old:
            bad.append(f"{stem}.BAK: not the old image")
leftovers = sorted(n for n in names if n.endswith((".$$$", ".B$$")))
if phase == "finished" and leftovers:
    bad.append("left behind: " + " ".join(leftovers[:5]))
for line in bad[:10]:
    print("  " + line)
if phase == "killed":
    print(f"old {kept}, new {saved}, staged leftovers {len(leftovers)}", end="")
sys.exit(1 if bad else 0)
PY
}

failed=0
for ((t = 0; t < trials; t++)); do
  trial="$scratch/trial$t"
  cp -r "$scratch/old" "$trial"
  # Spread the kills over the whole run, from its first files to its last:
  # after a given number of result lines, and a few milliseconds more, so
  # that the kill lands at another step of a save each time.
  lines=$((files * (t + 1) / (trials + 1)))
  rm -f "$scratch/out" && mkfifo "$scratch/out"
  (cd "$trial" && exec "$kelvo" --apply="$scratch/catalogue.jsonl" >"$scratch/out" 2>/dev/null) &
  pid=$!
  exec 3<"$scratch/out"
  for ((n = 0; n < lines; n++)); do read -r -u 3 _ || break; done
  sleep "0.00$((t % 10))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec 3<&-
  if ! found=$(verify "$trial" killed); then
    echo "trial $t (killed after $lines result lines): $found"
    failed=1
  fi
  (cd "$trial" && "$kelvo" --apply="$scratch/catalogue.jsonl" >/dev/null 2>&1) || {
    echo "trial $t: the second run ended with status $?"
    failed=1
  }
  if ! verify "$trial" finished; then
    echo "trial $t: not finished by the second run"
    failed=1
  fi
  echo "apply kill test, trial $t: killed after $lines of $files result lines: ${found%%$'\n'*}"
  rm -rf "$trial"
done
if [ "$failed" -ne 0 ]; then
  echo "apply kill test FAILED"
  exit 1
fi
echo "apply kill test: $trials kills of a $files-file --apply, every image old or new, every backup finished"
