#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build, the program and the tests need and this
# machine lacks. Run as root (or with sudo available).
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    fonts-dejavu-core
    xvfb xauth x11-utils xdotool
    ffmpeg imagemagick
    libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
    libopencv-video-dev
    libbenchmark-dev
    clang libclang-rt-14-dev
    librsvg2-bin dpkg-dev desktop-file-utils appstream shared-mime-info man-db groff-base
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
