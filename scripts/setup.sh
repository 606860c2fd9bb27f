#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages.
# Idempotent: when every package is present it returns at once, without apt-get update.
set -euo pipefail
packages=(build-essential cmake pkg-config libinsighttoolkit5-dev libtiff-dev libdeflate-dev zlib1g-dev
          libgtest-dev libbenchmark-dev neuron dx python3-numpy python3-pil
          python3-tifffile libhypre-dev strace acl libacl1-dev libtiff-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
