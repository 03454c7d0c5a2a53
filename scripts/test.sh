#!/usr/bin/env bash
# Builds everything and runs the whole test suite (under another Python with
# QUINDLE_PYTHON, e.g. QUINDLE_PYTHON=3.13.0; see scripts/python.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python.sh
bash scripts/setup.sh
"$QUINDLE_VENV/bin/python" -m pytest -q "$@"
