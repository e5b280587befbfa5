#!/usr/bin/env bash
# Installs what is missing of the project's build dependencies and of the
# Debian packages named as arguments (Debian, as root).
set -euo pipefail

packages=(g++ gfortran cmake make pkg-config libgsl-dev libglpk-dev libreadline-dev libxml2-dev libxml2-utils libgtest-dev libbenchmark-dev
  "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
