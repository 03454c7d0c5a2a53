#!/usr/bin/env bash
# Builds both modules with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite against that build. Leak detection stays off: the
# interpreter keeps its own allocations at exit (reference leaks have tests).
set -euo pipefail
cd "$(dirname "$0")/.."
# One build folder, configured for .venv's Python 3.12.
unset QUINDLE_PYTHON
# QUINDLE_SKIP_SETUP=1 uses the existing .venv as it is; QUINDLE_SANITIZE_BUILD
# names another build folder (e.g. for a second work tree sharing the .venv).
if [ "${QUINDLE_SKIP_SETUP:-0}" != 1 ]; then
  bash scripts/setup.sh
fi
build="${QUINDLE_SANITIZE_BUILD:-build-sanitize}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDLE_SANITIZE=ON \
  -DQUINDLE_WARNINGS_AS_ERRORS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build "$build"
preload="$(${CXX:-g++} -print-file-name=libasan.so) $(${CXX:-g++} -print-file-name=libstdc++.so)"
# libstdc++ is preloaded too, so ASan finds the real __cxa_throw under a C host.
export LD_PRELOAD="$preload"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$PWD/$build${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONMALLOC=malloc
.venv/bin/python -m pytest -q -p no:cacheprovider "$@"
