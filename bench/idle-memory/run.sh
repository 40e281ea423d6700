#!/usr/bin/env bash
# Idle memory: the proportional set size (PSS) of all of Lumera's processes (the app, its web
# and network processes and the sandbox around them) 12 s after start, against the minimal
# WebKitGTK window of the start-up benchmark loading a tiny page; prints each figure and the
# median ratio. Needs to read other processes' smaps_rollup (root, or the same user).
#
# usage: bench/idle-memory/run.sh [runs]   (default 5; builds an optimised tree in build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
settle=${LUMERA_BENCH_SETTLE:-12}

if [[ "${LUMERA_BENCH_INSIDE:-}" != 1 ]]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMERA_TEST_HOOKS=ON -DLUMERA_TESTS=OFF >/dev/null
  cmake --build build/bench --target lumera lumera_bench_minimal_window
  export LUMERA_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '<!doctype html><html><body>baseline</body></html>' >"$work/page.html"
export XDG_DATA_HOME="$work/data"

# The process and all its descendants, by walking the parent links.
tree() {
  ps -eo pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { keep[root] = 1; do { grew = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grew = 1 } } while (grew)
          for (p in keep) print p }'
}

# Summed PSS in kB of the command's process tree, `settle` seconds after it started.
pss_kb() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle"
  local total=0 kb
  for p in $(tree "$pid"); do
    kb=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$total"
}

ratios=()
for ((i = 1; i <= runs; i++)); do
  app=$(pss_kb build/bench/lumera)
  base=$(pss_kb build/bench/bench/startup/lumera_bench_minimal_window "file://$work/page.html" --stay)
  ratio=$(awk -v a="$app" -v b="$base" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  echo "run $i: lumera ${app} kB, minimal window ${base} kB, ratio $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median idle-memory ratio (lumera / minimal window, PSS after ${settle} s) over $runs runs: $median"
