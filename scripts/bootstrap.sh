#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine: when run as root it installs the
# missing packages with apt-get; otherwise it prints the apt-get line to run and stops.
# The Windows cross build (MinGW-w64, and Wine's 32-bit half from the i386 architecture) is
# installed too when run as root; without it the Windows tests are skipped.
set -euo pipefail

# ffmpeg and python3-pil are the independent readers the tests decode written files with.
packages=(cmake make g++ g++-multilib pkg-config googletest libgtest-dev libbenchmark-dev
          libpng-dev libimagequant-dev libgif-dev libwebp-dev
          # independent readers the tests check written GIF and WebP files with, and the GIF
          # optimiser the benchmarks hold flic gif's sizes to
          ffmpeg python3-pil gifsicle
          # the Python package's tests
          python3 python3-pytest)
windows_packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)

missing_of() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_windows[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Windows build skipped; as root: dpkg --add-architecture i386 && apt-get update &&" \
       "apt-get install -y --no-install-recommends ${missing_windows[*]}" >&2
  exit 0
fi

all=("${missing[@]}" "${missing_windows[@]}")
echo "Installing: ${all[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ " ${all[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y --no-install-recommends "${all[@]}"
