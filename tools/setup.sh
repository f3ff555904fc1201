#!/usr/bin/env bash
# Installs every Debian package the project needs; installs only what is missing.
set -euo pipefail
packages=(
  cmake g++ make pkg-config git
  libcurl4-openssl-dev qt6-base-dev qt6-translations-l10n libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libcli11-dev nlohmann-json3-dev libxml2-dev libidn2-dev libpsl-dev liblz4-dev
  libsqlite3-dev libssl-dev libsecret-1-dev sqlite3
  aria2 xvfb xauth curl wget2 clang libclang-rt-14-dev fonts-noto-cjk nginx-light python3 time
  pandoc dpkg-dev file lintian appstream x11-utils man-db
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
