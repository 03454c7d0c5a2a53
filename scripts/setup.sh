#!/usr/bin/env bash
# Creates .venv (Python 3.12), installs the build and test dependencies and
# builds and installs the three modules. Safe to run again: it only refreshes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x .venv/bin/python ]; then
  if command -v pyenv >/dev/null 2>&1 && PYENV_VERSION=3.12.1 pyenv which python >/dev/null 2>&1; then
    PYENV_VERSION=3.12.1 python -m venv .venv
  elif command -v python3.12 >/dev/null 2>&1; then
    python3.12 -m venv .venv
  else
    echo "Python 3.12 is needed (pyenv 3.12.1 or python3.12 on PATH)" >&2
    exit 1
  fi
fi
.venv/bin/python -m pip install -q --disable-pip-version-check \
  "scikit-build-core>=0.10" ninja numpy pytest hypothesis pytest-timeout matplotlib scipy
# Warnings fail this build (a user's own `pip install .` only shows them).
QUINDLE_WARNINGS_AS_ERRORS="${QUINDLE_WARNINGS_AS_ERRORS:-ON}" \
  .venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation .
