#!/usr/bin/env bash
# The tool as a player installs it: builds the Linux wheel (`pip wheel .`, into dist/),
# installs it into a fresh virtual environment, its dependencies at the lock's versions and
# hashes, and runs the console command `quindle` from an empty folder, with HOME and
# XDG_DATA_HOME in a temporary folder: optimise, play, analyse and runs, each checked, and
# the run and the analysis looked up in the user's own data folder
# (scripts/check_installed.py). Exit status 0 when all is right. QUINDLE_SKIP_SETUP=1 uses
# the existing .venv as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python.sh
if [ "${QUINDLE_SKIP_SETUP:-0}" != 1 ]; then
  bash scripts/setup.sh
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p dist
# With .venv's locked build tools, as scripts/setup.sh builds (and into the same build folder).
"$QUINDLE_VENV/bin/python" -m pip wheel . -q --disable-pip-version-check --no-build-isolation \
  --no-deps -w "$work/dist"
wheel="$(ls "$work"/dist/quindle-*.whl)"
cp "$wheel" dist/
echo "Built dist/$(basename "$wheel")"

venv="$work/venv"
"$(quindle_base_python)" -m venv "$venv"
pip=("$venv/bin/python" -m pip --disable-pip-version-check)
# The wheel's own requirements, resolved by pip at the lock's versions (metadata only), then
# installed with the lock's hashes: a dependency the wheel forgets to ask for is missing.
sed -E '/^ *(--hash|#)/d; s/ *\\$//' scripts/requirements.txt >"$work/pins.txt"
"${pip[@]}" install -q --dry-run --ignore-installed --report "$work/report.json" \
  -c "$work/pins.txt" "$wheel"
"$venv/bin/python" scripts/locked_subset.py scripts/requirements.txt "$work/report.json" \
  "$wheel" >"$work/requirements.txt"
"${pip[@]}" install -q --require-hashes -r "$work/requirements.txt"
"${pip[@]}" check
echo "Installed into a fresh environment: $("${pip[@]}" list --format=freeze | tr '\n' ' ')"

# As a player runs it: scripts/check_installed.py says what it checks.
"$venv/bin/python" scripts/check_installed.py
