#!/usr/bin/env bash
# Refreshes both lock files from the lists of what the project needs:
#   scripts/requirements.in              -> scripts/requirements.txt (Linux, CPython 3.11-3.13)
#   scripts/windows/test-requirements.in -> scripts/windows/test-requirements.txt
#                                           (the Windows suite: win_amd64, CPython 3.12)
# Each pins every package, dependencies included, with the sha256 of each of its
# files on PyPI. Pins already in a lock are kept unless a list asks otherwise;
# extra arguments go to both resolver runs: `--upgrade` moves everything to the
# newest release, `--upgrade-package NAME` one package. The resolver is uv,
# installed into .cache/lock at the version pinned here.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python.sh

uv_version=0.13.15
tools=.cache/lock
if [ "$("$tools/bin/uv" --version 2>/dev/null | cut -d' ' -f2)" != "$uv_version" ]; then
  rm -rf "$tools"
  "$(quindle_base_python)" -m venv "$tools"
  "$tools/bin/python" -m pip install -q --disable-pip-version-check "uv==$uv_version"
fi
compile() {
  "$tools/bin/uv" pip compile -q --generate-hashes --custom-compile-command "bash scripts/lock.sh" \
    "$@"
}
# One lock for every Python the suite runs under: markers pick per version.
compile --universal --python-version 3.11 \
  -o scripts/requirements.txt scripts/requirements.in "${@}"
# Resolved for the target platform (pip download on Linux would not see the
# win32 markers, e.g. pytest's colorama).
compile --python-platform x86_64-pc-windows-msvc --python-version 3.12 \
  -o scripts/windows/test-requirements.txt scripts/windows/test-requirements.in "${@}"
echo "Locked scripts/requirements.txt and scripts/windows/test-requirements.txt"
