#!/usr/bin/env bash
# Builds the release app (page included) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: Lumera needs a graphical session. Without one, run it under a virtual display:" >&2
  echo "  xvfb-run -a build/release/lumera" >&2
  exit 1
fi
exec build/release/lumera
