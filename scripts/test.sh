#!/usr/bin/env bash
# Builds everything and runs every test suite: the C++ formatting check, host and gateway unit
# tests (sanitizers on), the page's typecheck, lint and format check, page unit tests, the Python
# script tests, the end-to-end tests of the real app, and the release build's Debian package,
# installed and started.
# Ends with one line "N passed, N failed" counting suites.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

passed=0
failed=0
failures=()
suite() {
  local name=$1; shift
  echo
  echo "==== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

build() { cmake --preset dev >/dev/null && cmake --build --preset dev -j"$(nproc)"; }
suite "build" build
suite "C++ format" cmake --build --preset dev --target format-check
suite "unit tests (host, gateway, platform)" ctest --preset dev -j"$(nproc)"
suite "page typecheck" npm --prefix page run --silent typecheck
suite "page lint" npm --prefix page run --silent lint
suite "page unit tests" npm --prefix page test
suite "python script tests" /usr/bin/python3 -m unittest discover -s tests/python -t . -v
suite "end-to-end tests" tests/e2e/run.sh --no-build
suite "Debian package: build, checks, install, start" tests/package/check.sh

echo
((failed)) && printf 'failed suite: %s\n' "${failures[@]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
