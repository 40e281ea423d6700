#!/usr/bin/env bash
# Reopening a saved conversation of 200 answers against one of 10, in the real app (optimised
# automation build): from the click on its entry to its last answer's output visible, as a
# ratio.
#
# usage: bench/reopen/run.sh [rounds]   (default 5; builds the profile preset)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --optimised --exec node bench/reopen/run.mjs "$@"
