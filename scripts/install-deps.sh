#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing.
# Runs `apt-get update` only when it has something to install.
set -euo pipefail

packages=(
  build-essential
  cmake
  pkg-config
  binutils
  libopencv-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libfftw3-dev
  libjpeg-dev
  libopenjp2-7-dev
  libopenexr-dev
  zlib1g-dev
  libx11-dev
  clang
  libclang-rt-14-dev
  python3
  python3-numpy
  python3-pil
  python3-scipy
  python3-dev
  pybind11-dev
  python3-pybind11
  python3-skimage
  python3-tifffile
  python3-opencv
  python3-dask
  python3-distributed
  python3-pytest
  python3-pytest-timeout
  python3-setuptools
  python3-wheel
  python3-pip
  python3-venv
  python3-build
  xvfb
  xauth
  xdotool
  x11-utils
  imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
