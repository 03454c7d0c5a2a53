#!/usr/bin/env bash
# The main job on the stand-in host: one simulated live run, then the analysis of the same
# plan (exact odds, a cross-check by simulation, per chip, the host's own analysis), with a
# second progression beside it and a sweep of goal and loss limit, and the search for the best
# progressions beside the ceiling; all of it in sim-data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
.venv/bin/quindle play --target "Wait dozen/column" --wait 3 --progression 1,2,4,8 \
  --balance 100 --goal 20 --max-loss 60 --base-unit 1 --seed 7 --data-dir sim-data
.venv/bin/quindle analyse --target "Wait dozen/column" --wait 3 --progression 1,2,4,8 \
  --progression 1,2,3 --balance 100 --goal 20,10,30 --max-loss 60,30,90 --base-unit 1 \
  --seed 7 --data-dir sim-data --charts sim-data/analysis-charts --json sim-data/analysis.json
.venv/bin/quindle optimise --balance 100 --goal 20 --max-loss 60 --base-unit 1 \
  --data-dir sim-data --charts sim-data/best-charts --json sim-data/best.json
