#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12. Idempotent and quick
# when nothing is missing. Run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libcurl4-openssl-dev libbrotli-dev libsecret-1-dev libsqlite3-dev
  bubblewrap xdg-dbus-proxy
  libicu-dev nlohmann-json3-dev libgtest-dev
  nodejs npm
  xvfb xauth xdotool webkit2gtk-driver dbus gnome-keyring libsecret-tools imagemagick
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  python3 python3-pandas python3-plotly python3-matplotlib python3-nbformat python3-openpyxl python3-xlrd
  desktop-file-utils appstream x11-utils
)
# Only hardening-check is used from devscripts; what it recommends is a packager's desk.
without_recommends=(devscripts)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_lean=()
for p in "${without_recommends[@]}"; do installed "$p" || missing_lean+=("$p"); done
# Node comes with the machine on some images; only install Debian's when there is none.
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} + ${#missing_lean[@]})); then
  echo "setup: installing ${missing[*]} ${missing_lean[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  apt_install=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
  ((${#missing[@]} == 0)) || "${apt_install[@]}" "${missing[@]}"
  ((${#missing_lean[@]} == 0)) || "${apt_install[@]}" --no-install-recommends "${missing_lean[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "setup: Node.js 20 or newer is needed (found $(node --version))" >&2
  exit 1
fi

install_npm() {
  local dir=$1
  [[ -f "$dir/package-lock.json" ]] || return 0
  # npm ci wipes node_modules; skip it when the lock file has not changed since the last install.
  local stamp="$dir/node_modules/.lumera-lock"
  if [[ -f "$stamp" ]] && cmp -s "$dir/package-lock.json" "$stamp"; then return 0; fi
  echo "setup: npm ci in $dir"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  mkdir -p "$dir/node_modules" && cp "$dir/package-lock.json" "$stamp"
}
install_npm page
install_npm tests/e2e
