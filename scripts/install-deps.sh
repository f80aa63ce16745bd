#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run.
# Does nothing when every package is already present; uses sudo when not root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-translations-l10n fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev
  libchm-dev fp-utils-3.2.2
  clang libclang-rt-14-dev
  xvfb xauth python3 python3-numpy
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev fakeroot
  libreadstat-dev python3-pandas pspp
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
