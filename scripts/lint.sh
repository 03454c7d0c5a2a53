#!/usr/bin/env bash
# Lints the Python tree with ruff at the version the lock pins: `ruff check` (the rules of
# [tool.ruff] in pyproject.toml) and `ruff format --check` (nothing left to reformat).
# Exit status 0 when both are clean. QUINDLE_SKIP_SETUP=1 uses the existing .venv as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python.sh
if [ "${QUINDLE_SKIP_SETUP:-0}" != 1 ]; then
  bash scripts/setup.sh
fi
"$QUINDLE_VENV/bin/ruff" check
"$QUINDLE_VENV/bin/ruff" format --check
