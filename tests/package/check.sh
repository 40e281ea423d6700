#!/usr/bin/env bash
# Builds the Debian package from the release preset, checks its desktop entry, metainfo,
# dependencies and the binary's hardening, installs it with apt and starts the installed
# app on a virtual display. Needs root (or sudo) for the install.
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=build/release/lumera_0.1.0_amd64.deb
rm -f "$deb"
cmake --workflow --preset package
[[ -f "$deb" ]] || { echo "package: $deb was not built" >&2; exit 1; }

# Test-only switches and modules (local runtime mirrors, stand-in pandas) stay out of releases.
if strings build/release/lumera | grep -q LUMERA_TEST_ ||
   grep -rlq -e __lumeraTest -e site-packages/pandas build/release/page-dist; then
  echo "package: the release build carries test hooks" >&2
  exit 1
fi

# The runtime's core ships in the app, byte for byte the pinned files.
/usr/bin/python3 - build/release/page-dist/pyodide page/src/runtime/pyodideCore.json <<'PY'
import hashlib, json, pathlib, sys
folder, pinned = pathlib.Path(sys.argv[1]), json.loads(pathlib.Path(sys.argv[2]).read_text())
for name, digest in pinned.items():
    path = folder / name
    if not path.is_file() or hashlib.sha256(path.read_bytes()).hexdigest() != digest:
        sys.exit(f"package: the runtime's core file {name} is missing or not the pinned one")
PY

fields=$(dpkg-deb --field "$deb" Depends Recommends)
echo "$fields"
for needed in 'Depends: .*libwebkit2gtk-4\.1-0' 'Depends: .*bubblewrap' 'Depends: .*xdg-utils' \
              'Recommends: .*gnome-keyring'; do
  grep -Eq "$needed" <<<"$fields" || { echo "package: no '$needed'" >&2; exit 1; }
done

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --reinstall "./$deb"

# What the package installed, as the desktop and software centres read it.
desktop-file-validate /usr/share/applications/com.lumera.ai.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.lumera.ai.metainfo.xml
# Debian 12's C start files carry no control-flow-protection mark, so no executable linked
# there shows one (its own packages neither); the other checks hold.
hardening-check --nocfprotection /usr/bin/lumera

LUMERA_BINARY=/usr/bin/lumera tests/e2e/run.sh --no-build tests/package/installed.test.mjs
