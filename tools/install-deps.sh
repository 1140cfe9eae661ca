#!/usr/bin/env bash
# Installs the Debian packages Marrowlight needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libglfw3-dev libglm-dev libstb-dev libtinyobjloader-dev libimgui-dev
  libmeshoptimizer-dev libembree-dev
  python3-glad libgtest-dev googletest
  ttf-bitstream-vera
  libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  libx11-dev
  xvfb xauth xdotool x11-utils imagemagick
  clang
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
