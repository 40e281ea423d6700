#!/usr/bin/env bash
# Reopening a saved conversation of 50 answers with 10 charts, from the click in the list to
# the last chart drawn, as a ratio to drawing the same conversation once its records are in
# the page's memory, in the real app.
#
# usage: bench/saved/run.sh [rounds]   (default 5; builds the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --exec node bench/saved/run.mjs "$@"
