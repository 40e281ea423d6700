#!/usr/bin/env bash
# Runs the end-to-end tests against the real app on a virtual display with a private session
# bus and an unlocked keyring, WebKitWebDriver on 127.0.0.1 and a recording xdg-open.
#
# usage: tests/e2e/run.sh [--no-build] [--optimised] [test files...]   (default: tests/e2e/*.test.mjs)
#        tests/e2e/run.sh [--no-build] [--optimised] --exec command...  (runs the command there instead, e.g. a benchmark)
# --optimised runs the profile preset's build instead of the dev one: what a benchmark of the
# host's own work should measure, without the sanitizers' cost.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ "${LUMERA_E2E_INSIDE:-}" != 1 ]]; then
  build=1 preset=dev
  while [[ "${1:-}" == --no-build || "${1:-}" == --optimised ]]; do
    if [[ "$1" == --no-build ]]; then build=0; else preset=profile; fi
    shift
  done
  if ((build)); then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  fi
  export LUMERA_BINARY=${LUMERA_BINARY:-$PWD/build/$preset/lumera}
  [[ -x "$LUMERA_BINARY" ]] || { echo "e2e: $LUMERA_BINARY is missing; build the $preset preset" >&2; exit 1; }
  export LUMERA_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

# Inside the virtual display and the session bus from here on.
# A throw-away home and keyring: with an empty password gnome-keyring creates no login
# keyring, and every store would wait on a prompt nobody answers.
# The daemon that unlocks it keeps serving; a second "--start" would not find it without a
# runtime directory and would start a locked one that prompts.
scratch=$(mktemp -d)
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
eval "$(printf 'lumera-e2e' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

export PATH="$PWD/tests/e2e/bin:$PATH"
export LUMERA_E2E_SCREENSHOTS=${LUMERA_E2E_SCREENSHOTS:-$PWD/build/e2e-screenshots}
mkdir -p "$LUMERA_E2E_SCREENSHOTS"

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
WebKitWebDriver --host=127.0.0.1 --port="$port" >"$LUMERA_E2E_SCREENSHOTS/webdriver.log" 2>&1 &
driver=$!
trap 'kill "$driver" 2>/dev/null || true' EXIT
export LUMERA_WEBDRIVER_URL="http://127.0.0.1:$port"
for _ in $(seq 50); do
  node -e 'fetch(process.argv[1] + "/status").then(() => process.exit(0), () => process.exit(1))' "$LUMERA_WEBDRIVER_URL" && break
  sleep 0.2
done

if [[ "${1:-}" == --exec ]]; then
  shift
  "$@"
  exit $?
fi

files=("$@")
((${#files[@]})) || files=(tests/e2e/*.test.mjs)
# One app at a time: the tests look at the one window on the shared display.
node --test --test-concurrency=1 "${files[@]}"
