#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine: when run as root it installs the
# missing packages with apt-get; otherwise it prints the apt-get line to run and stops.
set -euo pipefail

packages=(cmake make g++ g++-multilib pkg-config googletest libgtest-dev libbenchmark-dev
          libpng-dev libimagequant-dev libgif-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: apt-get update && $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$line
