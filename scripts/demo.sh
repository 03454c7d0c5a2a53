#!/usr/bin/env bash
# The main job on the stand-in host: one simulated live run, then the analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
.venv/bin/python -m sim play --target "Wait dozen/column" --wait 3 --progression 1,2,4,8 \
  --balance 100 --goal 20 --max-loss 60 --base-unit 1 --seed 7
.venv/bin/python -m sim analyse --balance 100 --goal 20 --max-loss 60 --base-unit 1 --seed 7 \
  --chart sim-data/analysis.png
