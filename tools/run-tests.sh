#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# (under a virtual X display when none is present).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)" --timeout 600
}

if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1366x768x24 -noreset" bash -c "$(declare -f run_ctest); run_ctest build"
else
  run_ctest build
fi
