#!/usr/bin/env bash
# The page's longest frame gap while Python spins for 5 s in the runtime's Worker, with real
# Pyodide in the real app, as a ratio to the same spin on the page's main thread.
#
# usage: bench/responsiveness/run.sh [rounds] [keep-off]   (default 3; builds the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --exec node bench/responsiveness/run.mjs "$@"
