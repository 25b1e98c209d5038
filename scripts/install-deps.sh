#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and the virtual display the
# README's headless start runs on (xvfb-run), only when missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache git lld
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libqcustomplot-dev libgl-dev
  libxml2-dev libxslt1-dev libxml2-utils xsltproc
  libsimpleini-dev libgif-dev libcrypto++-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
