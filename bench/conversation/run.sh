#!/usr/bin/env bash
# A long conversation in the real app (dev build, fake model, native runtime stand-in): the
# page's time from Enter to the answer's output over 200 questions, the longest frame gap
# while scrolling them, and the web process's memory, each printed as a ratio.
#
# usage: bench/conversation/run.sh [questions]   (default 200; build the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --no-build --exec node bench/conversation/run.mjs "$@"
