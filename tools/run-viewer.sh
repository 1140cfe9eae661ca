#!/usr/bin/env bash
# Installs what is missing, builds the viewer and starts it from the repository
# root (where models/ lives). Without a display it runs under a virtual X
# server for a few seconds, saves a screenshot and closes the window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target marrowlight close_window

# The panel font is read from the working folder; it comes from the system's package.
ln -sf /usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf VeraMono.ttf

if [[ -n "${DISPLAY:-}" ]]; then
  exec build/app/marrowlight
fi

screenshot="${MARROWLIGHT_SCREENSHOT:-screenshots/marrowlight.png}"
seconds="${MARROWLIGHT_SECONDS:-6}"
mkdir -p "$(dirname "$screenshot")"
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  build/app/marrowlight </dev/null &
  viewer=$!
  sleep "$1"
  import -window root "$2"
  build/tools/close_window Marrowlight || kill "$viewer"
  wait "$viewer"
' _ "$seconds" "$screenshot"
echo "No display found: ran the viewer under Xvfb for ${seconds} s; screenshot saved to $(pwd)/${screenshot}"
