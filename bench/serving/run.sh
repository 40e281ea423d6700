#!/usr/bin/env bash
# The host's worst main-thread stall while it serves the chart library, against the same
# calls while idle; runs on the dev build through the end-to-end harness.
#
# usage: bench/serving/run.sh [rounds]   (default 5; build the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
export LUMERA_BENCH_ROUNDS=${1:-5}
exec tests/e2e/run.sh --no-build bench/serving/chart_load.mjs
