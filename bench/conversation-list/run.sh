#!/usr/bin/env bash
# Opening "Conversations" with 1,000 saved conversations against one, in the real app: from the
# click on the header's button to the list's entries drawn, as a ratio.
#
# usage: bench/conversation-list/run.sh [rounds]   (default 10; builds the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tests/e2e/run.sh --exec node bench/conversation-list/run.mjs "$@"
