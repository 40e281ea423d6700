#!/usr/bin/env bash
# How soon a streamed answer shows: a fake server sends 200 tokens 50 ms apart (10 s); the time
# from its first token to that text visible in the page, as a ratio to the whole reply's
# duration, and the page's longest frame gap while the reply streams in.
#
# usage: bench/streaming/run.sh   (builds the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --exec node bench/streaming/run.mjs "$@"
