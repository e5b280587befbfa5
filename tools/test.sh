#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to CMake, and
# ORV_BUILD_DIR chooses the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh "$@"
cmake --build "${ORV_BUILD_DIR:-build}" -j"$(nproc)"
ctest --test-dir "${ORV_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
