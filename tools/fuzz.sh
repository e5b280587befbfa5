#!/usr/bin/env bash
# Builds the problem-file reader's fuzz target with clang and libFuzzer and runs
# it for ORV_FUZZ_SECONDS (default 60) seconds. Installs clang, its runtime and
# the build dependencies (Debian, as root) when missing. Exits non-zero on a
# crash or sanitizer finding.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh clang
# libFuzzer comes with the installed clang's own runtime package.
clang_major=$(clang -dumpversion | cut -d. -f1)
bash tools/install-packages.sh "libclang-rt-${clang_major}-dev"

build=${ORV_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_SANITIZE=ON \
  -DORV_WERROR=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target input_reader_fuzz

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
seconds=${ORV_FUZZ_SECONDS:-60}
# Closing the target's stdout and stderr keeps the reader's traces out of the
# log; the fuzzer's own report still appears.
"$build/tests/input_reader_fuzz" -max_total_time="$seconds" -close_fd_mask=3 -rss_limit_mb=2048 \
  -dict=tests/fuzz/input_reader.dict -artifact_prefix="$build/" "$corpus" examples
echo "input_reader_fuzz: ${seconds} s without a crash or sanitizer finding"
