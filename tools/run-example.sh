#!/usr/bin/env bash
# Sets up and builds the program (only the program: the tests are
# tools/test.sh's), then runs a scripted dialogue in out/: the mid-ocean-ridge
# basalt example is read, started at its liquidus, then cooled to 1050 C and
# computed again. Prints the equilibria found, each after the engine's verdict
# on it; the whole dialogue is kept in out/console.txt, the engine's detail in
# out/console-detail.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --build "${ORV_BUILD_DIR:-build}" -j"$(nproc)" --target orventalis
build=$(cd "${ORV_BUILD_DIR:-build}" && pwd)
mkdir -p out
cd out
ORVENTALIS_CALC_MODE=ZARVO "$build/app/orventalis" < ../examples/morb-vg2-cooling.dialogue \
  > console.txt 2> console-detail.txt
# A prompt answered from the script shares its line with the output that
# follows. The engine's verdict on an equilibrium ("<> " lines) comes right
# before its header: such lines are held until the next line shows whether
# they are one.
awk '{sub(/^(Your choice: |Choose: )+/, "")}
     /^<> / && !/Found the liquidus/ {held = held $0 "\n"; next}
     show || /calculation at:/ {printf "%s", held}
     {held = ""}
     /Found the liquidus|calculation at:|calculation failed/ {show = 1}
     /main menu/ {show = 0}
     show && !/^\.\.\./' console.txt
