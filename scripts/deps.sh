#!/usr/bin/env bash
# Installs the Debian packages that Loomstep needs and this machine lacks. This is the one place
# the package list lives. Usage: scripts/deps.sh GROUP...   (groups: build test fuzz bench)
set -euo pipefail

declare -A PACKAGES=(
  [build]="cmake ninja-build g++ ccache pkg-config libzstd-dev fonts-liberation2 fonts-dejavu-core qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-multimedia-dev breeze-icon-theme xdg-utils tango-icon-theme zlib1g-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libpipewire-0.3-dev liblz4-dev libwebp-dev libavif-dev"
  [test]="libgtest-dev libgmock-dev libbenchmark-dev libgif-dev python3-pil imagemagick fonts-dejavu-core xvfb xauth xdotool desktop-file-utils appstream dpkg-dev ffmpeg python3-html5lib python3-yaswfp sway xdg-desktop-portal xdg-desktop-portal-wlr pipewire pipewire-bin wireplumber libglib2.0-bin dbus gcc webp libavif-bin chromium"
  [fuzz]="clang libclang-rt-14-dev"
  [bench]="ffmpeg imagemagick time mate-backgrounds gifsicle xvfb webp libavif-bin"
)

wanted=()
for group in "${@:-build}"; do
  [[ -n "${PACKAGES[$group]:-}" ]] || { echo "deps.sh: unknown group '$group'" >&2; exit 2; }
  for pkg in ${PACKAGES[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || wanted+=("$pkg")
  done
done
[[ ${#wanted[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${wanted[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${wanted[@]}"
