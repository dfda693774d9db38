#!/usr/bin/env bash
# Builds everything and runs every test, with a line at least every few seconds (which
# step, what is being built or tested) and the total time at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
jobs=$(nproc)

step "Prerequisites (scripts/prereqs.sh)"
heartbeat "checking the prerequisites" bash scripts/prereqs.sh
step "Configuring build/"
heartbeat "configuring" quietly cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_WERROR="${MORVANE_WERROR:-OFF}"
step "Building every program, library, test and benchmark in build/ ($jobs jobs)"
heartbeat "building in build/" cmake --build build -j"$jobs"
step "Running every test (ctest, $jobs at a time)"
heartbeat "tests running" ctest --test-dir build --output-on-failure -j"$jobs"
