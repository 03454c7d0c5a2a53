#!/usr/bin/env bash
# Cross-builds the Windows x64 wheel dist/<name>-<version>-cp312-cp312-win_amd64.whl
# on Linux: MinGW-w64 GCC (cmake/mingw-w64-x86_64.cmake) against python.org's
# Windows CPython 3.12, with warnings as errors. The wheel holds whatever the
# CMake project installs. Then checks its tags, its RECORD and that each module
# imports only python312.dll, KERNEL32.dll and the C runtime.
# QUINDLE_SKIP_SETUP=1 uses the existing .venv as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows/common.sh

windows_apt_install cmake g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 unzip
if [ "${QUINDLE_SKIP_SETUP:-0}" != 1 ]; then
  bash scripts/setup.sh
fi
windows_python_unpacked

wheel="$(windows_wheel_path)"
headers="$(.venv/bin/python -c 'import sysconfig; print(sysconfig.get_paths()["include"])')"
mkdir -p dist build
rm -f "$wheel"
log=build/windows-build.log
# The build machine's Python runs scikit-build-core; FindPython gets the Windows
# one from cmake/windows-python.cmake (python-hints off), the wheel its tags here.
if ! .venv/bin/python -m pip wheel . -v --no-build-isolation --no-deps -w dist \
    -C build-dir=build/windows \
    -C cmake.toolchain-file=cmake/mingw-w64-x86_64.cmake \
    -C cmake.python-hints=false \
    -C wheel.tags="$WINDOWS_PYTHON_TAG-$WINDOWS_PYTHON_TAG-win_amd64" \
    -C cmake.define.QUINDLE_WINDOWS_PYTHON="$WINDOWS_PYTHON" \
    -C cmake.define.QUINDLE_PYTHON_HEADERS="$headers" \
    -C cmake.define.QUINDLE_WARNINGS_AS_ERRORS=ON >"$log" 2>&1; then
  grep -v "is ignored: it is neither" "$log" | tail -n 60 >&2
  echo "The Windows build failed; the whole log is $log" >&2
  exit 1
fi
if grep -E ": warning:|CMake Warning" "$log" >&2; then
  echo "The Windows build gave warnings (above; the whole log is $log)" >&2
  exit 1
fi
.venv/bin/python scripts/windows/check_wheel.py "$wheel" x86_64-w64-mingw32-objdump
echo "Built $wheel"
