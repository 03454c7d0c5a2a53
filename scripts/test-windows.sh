#!/usr/bin/env bash
# Builds the Windows wheel (scripts/build-windows.sh), installs it with pip into
# python.org's Windows CPython 3.12 under Wine 8.0, imports every module from it,
# runs the console command quindle.exe that pip made as a player would
# (scripts/check_installed.py), and runs the whole test suite there. Sets itself
# up on a fresh machine (apt and PyPI); downloads and the Wine prefix stay in
# .cache/windows for the next run. QUINDLE_SKIP_SETUP=1 uses the existing .venv
# as it is; extra arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows/common.sh

phase_start=$SECONDS
phase() {
  echo "$1: $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

windows_apt_install wine wine64 unzip
bash scripts/build-windows.sh
phase "Windows build and wheel"
windows_test_python_ready
phase "Windows set-up"
wheel="$(windows_wheel_path)"
windows_wheel_installed "$wheel"
phase "Wheel installed and imported"
# The launcher pip made, quindle.exe, as a player runs it (see the script).
winpy scripts/check_installed.py
phase "quindle.exe from an empty folder"
status_file="$WINDOWS_CACHE/pytest-status"
rm -f "$status_file"
winpy scripts/windows/run_pytest.py "$status_file" -q -rs -p no:cacheprovider "$@" || true
phase "Windows test suite"
wineserver -w
if [ ! -s "$status_file" ]; then
  echo "The Windows Python ended before the test suite finished (see the output above)" >&2
  exit 1
fi
status="$(tr -d '\r\n' <"$status_file")"
[ "$status" = 0 ] || { echo "Windows test suite: pytest exit status $status" >&2; exit "$status"; }
