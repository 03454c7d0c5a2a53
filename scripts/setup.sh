#!/usr/bin/env bash
# Creates the virtual environment (.venv with Python 3.12; see scripts/python.sh
# for QUINDLE_PYTHON), installs the build and test dependencies from the lock
# file scripts/requirements.txt, each checked against its pinned hashes, and
# builds and installs the three modules; Debian's chromium, when it is missing, for the
# browser test of the installed settings page. Safe to run again: it only refreshes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python.sh

# Without a browser that test skips, and the page's show/hide script never runs.
if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing chromium (Debian package) for the browser test of the settings page" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium \
        >/dev/null; } || echo "chromium could not be installed; the browser test will skip" >&2
  else
    echo "no chromium (as root: apt-get install chromium); the browser test will skip" >&2
  fi
fi

if [ ! -x "$QUINDLE_VENV/bin/python" ]; then
  base="$(quindle_base_python)"
  "$base" -m venv "$QUINDLE_VENV"
fi
python="$QUINDLE_VENV/bin/python"
# pip takes a while even when everything is there: only a changed lock is installed.
lock_hash="$(sha256sum scripts/requirements.txt | cut -d' ' -f1)"
if [ "$(cat "$QUINDLE_VENV/.requirements-sha256" 2>/dev/null)" != "$lock_hash" ]; then
  "$python" -m pip install -q --disable-pip-version-check --require-hashes \
    -r scripts/requirements.txt
  echo "$lock_hash" >"$QUINDLE_VENV/.requirements-sha256"
fi
# Warnings fail this build (a user's own `pip install .` only shows them).
QUINDLE_WARNINGS_AS_ERRORS="${QUINDLE_WARNINGS_AS_ERRORS:-ON}" \
  "$python" -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .
