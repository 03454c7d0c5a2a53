#!/usr/bin/env bash
# bench/analysis.py under python.org's Windows CPython 3.12 (Wine 8.0), against
# the cross-built wheel: set up and installed as scripts/test-windows.sh does.
# QUINDLE_SKIP_SETUP=1 uses the existing .venv as it is; extra arguments go to
# bench/analysis.py.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows/common.sh

windows_apt_install wine wine64 unzip
bash scripts/build-windows.sh
windows_test_python_ready
windows_wheel_installed "$(windows_wheel_path)"
winpy bench/analysis.py "$@"
wineserver -w
