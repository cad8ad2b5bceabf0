#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12.  Idempotent and quick when
# everything is present.  Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libasound2-dev alsa-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  ffmpeg sox
  util-linux time
  clang libclang-rt-14-dev
)
# The audio quality report (tools/quality_report.py) also needs
#   SOREL_BOOTSTRAP_EXTRA="python3-numpy python3-scipy python3-matplotlib"
if [ "${SOREL_BOOTSTRAP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$SOREL_BOOTSTRAP_EXTRA"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
