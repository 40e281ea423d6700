#!/usr/bin/env bash
# Start to "Ready" in the real app with real Pyodide: on a first start (empty cache, the core
# fetched from the local mirror) and on a later one (cache full, mirror stopped). Prints both
# times, their ratio, and the machine's load.
#
# usage: bench/offline/run.sh [rounds]   (default 3; builds the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --exec node bench/offline/run.mjs "$@"
