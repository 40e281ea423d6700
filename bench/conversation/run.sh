#!/usr/bin/env bash
# A long conversation in the real app (optimised automation build, fake model, native runtime
# stand-in): the page's time from Enter to the answer's output over 200 questions, the longest
# frame gap while scrolling them, and the web process's memory, each printed as a ratio.
# Every ask carries the whole history through the host, whose work on it the dev build's
# sanitizers would multiply.
#
# usage: bench/conversation/run.sh [questions]   (default 200; builds the profile preset)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --optimised --exec node bench/conversation/run.mjs "$@"
