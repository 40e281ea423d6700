#!/bin/sh
# Runs the credential store tests against a private session bus and a throw-away keyring.
#   keyring: gnome-keyring serves the Secret Service, unlocked, with an empty login keyring
#   silent:  the test itself owns the Secret Service name and never answers
#   nobus:   the session bus address points at nothing
set -eu
mode=$1
binary=$2

for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
mkdir "$scratch/home" "$scratch/data" "$scratch/config"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
# Without a display the keyring cannot open a prompt window and fails instead of waiting.
unset DISPLAY WAYLAND_DISPLAY
export LUMERA_SECRET_SERVICE_TEST="$mode"

case $mode in
keyring)
    # An empty password creates no login keyring, so the default collection would be missing.
    dbus-run-session -- sh -c 'printf lumera-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
        "$0" --gtest_filter="SecretStoreWithKeyring.*"' "$binary"
    ;;
silent)
    dbus-run-session -- "$binary" --gtest_filter='SecretStoreWithSilentService.*'
    ;;
nobus)
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus" "$binary" --gtest_filter='SecretStoreWithoutBus.*'
    ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
