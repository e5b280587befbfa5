#!/usr/bin/env bash
# Installs the build dependencies that are missing (Debian, as root), then
# configures build/ (or $ORV_BUILD_DIR) with extra CMake options from the
# arguments. The caller builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh

build=${ORV_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
