#!/usr/bin/env bash
# Idle memory: the proportional set size (PSS) of all of Lumera's processes (the app, its web
# and network processes and the sandbox around them) 12 s after start, against the minimal
# WebKitGTK window of the start-up benchmark loading a tiny page, run by run in pairs; prints
# each pair, where Lumera's memory sits by process, and the median ratio. Reads other
# processes' smaps_rollup, so it runs as root or as the user who owns them.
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
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

# The process and all its descendants (the sandbox's bubblewrap sits between the app and its
# web process, which keeps its parent link), one "pid name" line each.
tree() {
  ps -eo pid=,ppid=,comm= | awk -v root="$1" '
    { parent[$1] = $2; name[$1] = $3 }
    END { keep[root] = 1; do { grew = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grew = 1 } } while (grew)
          for (p in keep) print p, name[p] }'
}

# PSS in kB of the command's processes `settle` seconds after it started: the total and its
# anonymous part on the first line, then one "name kB" line per process. The file-backed rest
# is mostly the engine's libraries, shared with every other WebKit process on the machine, so
# it moves with what else runs; the anonymous part is the processes' own.
pss() {
  "$@" >/dev/null 2>&1 &
  local pid=$! total=0 anon=0 lines="" kb an
  sleep "$settle"
  while read -r p name; do
    read -r kb an < <(awk '/^Pss:/ { t = $2 } /^Pss_Anon:/ { a = $2 } END { print t + 0, a + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0 0)
    total=$((total + ${kb:-0}))
    anon=$((anon + ${an:-0}))
    lines+="$name ${kb:-0}"$'\n'
  done < <(tree "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The web and network processes end with the app; give them the moment it takes.
  sleep 1
  printf '%s %s\n%s' "$total" "$anon" "$lines"
}

ratios=()
for ((i = 1; i <= runs; i++)); do
  app=$(pss build/bench/lumera)
  base=$(pss build/bench/bench/startup/lumera_bench_minimal_window "file://$work/page.html" --stay)
  read -r app_total app_anon <<<"${app%%$'\n'*}"
  read -r base_total base_anon <<<"${base%%$'\n'*}"
  ratio=$(awk -v a="$app_total" -v b="$base_total" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  echo "run $i: lumera $app_total kB, minimal window $base_total kB, ratio $ratio (load $(cut -d' ' -f1 /proc/loadavg))"
  echo "  anonymous part (kB): lumera $app_anon, minimal window $base_anon"
  echo "  lumera by process (kB):" $(tail -n +2 <<<"$app" | sort -k2 -n -r | tr '\n' ' ')
  echo "  minimal window by process (kB):" $(tail -n +2 <<<"$base" | sort -k2 -n -r | tr '\n' ' ')
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median idle-memory ratio (lumera / minimal window, PSS after ${settle} s) over $runs runs: $median"
