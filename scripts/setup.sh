#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quillbox needs.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-documentation-tools libqt6sql6-sqlite libgl-dev
  libsqlite3-dev sqlite3
  qtkeychain-qt6-dev
  libquazip1-qt6-dev
  libreoffice-calc-nogui
  fonts-dejavu-core
  xvfb openbox xdotool imagemagick
  python3 python3-aiosmtpd python3-cryptography openssl poppler-utils
  cups cups-client printer-driver-cups-pdf
  libbenchmark-dev
  desktop-file-utils appstream
  postfix
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # The tests start Postfix themselves, each with its own configuration:
  # the package is installed without a system mail setup, so its own
  # service has no configuration and never runs.
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
