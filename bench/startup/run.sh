#!/usr/bin/env bash
# Start-up time, process start to the page's load, of Lumera against a minimal WebKitGTK
# window loading a tiny page, run by run in pairs; prints the median ratio.
#
# usage: bench/startup/run.sh [runs]   (default 15; builds an optimised tree in build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-15}

if [[ "${LUMERA_BENCH_INSIDE:-}" != 1 ]]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMERA_TEST_HOOKS=ON -DLUMERA_TESTS=OFF >/dev/null
  cmake --build build/bench --target lumera lumera_bench_minimal_window
  export LUMERA_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The baseline is the bare window loading a tiny page: what any WebKitGTK app pays at start.
printf '<!doctype html><html><body>baseline</body></html>' >"$work/page.html"

export XDG_DATA_HOME="$work/data" LUMERA_QUIT_WHEN_LOADED=1
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# One untimed run of each warms the disk cache and WebKit's own caches.
build/bench/lumera >/dev/null 2>&1 || true
build/bench/bench/startup/lumera_bench_minimal_window "file://$work/page.html" >/dev/null 2>&1 || true

ratios=()
for ((i = 1; i <= runs; i++)); do
  app=$(time_ms build/bench/lumera)
  base=$(time_ms build/bench/bench/startup/lumera_bench_minimal_window "file://$work/page.html")
  ratio=$(awk -v a="$app" -v b="$base" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  echo "run $i: lumera ${app} ms, minimal window ${base} ms, ratio $ratio (load $(cut -d' ' -f1 /proc/loadavg))"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median start-up ratio (lumera / minimal window) over $runs runs: $median"
