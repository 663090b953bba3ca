#!/usr/bin/env bash
# Installs the Debian 12 packages that Quorvel builds, runs and tests with.
# Only what is missing is installed, so a prepared machine pays nothing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache make pkg-config lld
  qt6-base-dev qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite qt6-translations-l10n
  firebird3.0-server-core firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  libcurl4-openssl-dev libssl-dev
  libxlsxwriter-dev libfreexl-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 libgl-dev xdg-utils
  xvfb xauth openbox libxcb1-dev xdotool
  poppler-utils
  libxml2-dev
  libsqlite3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
