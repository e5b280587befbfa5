#!/usr/bin/env bash
# Sets up, builds and runs the program's default job: start-up in the default
# calculation mode with its banner.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
mkdir -p out
cd out
ORVENTALIS_CALC_MODE=ZARVO ../build/app/orventalis < /dev/null
