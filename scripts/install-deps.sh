#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Idempotent and quiet when
# everything is already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-svg-dev qcoro-qt6-dev
  qt6-webengine-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  rclone python3
  # test peers: FTP server, ssh-keygen for SFTP keys, an HTTP client, unshare
  python3-pyftpdlib openssh-client curl util-linux
  # the window's tests: a private session bus, the fixed font, a virtual X
  # display driven from outside and its window list (xwininfo)
  dbus fonts-dejavu-core xvfb xauth xdotool x11-utils
  # a comma-decimal C locale for the size formatter's locale test (below)
  locales
)
# Baselines the benchmarks compare against (scripts/bench.sh only).
if [ "${1:-}" = "--bench" ]; then
  packages+=(gdu ncdu)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The size formatter must not follow the process's C locale; its test sets one
# whose decimal separator is a comma, which has to exist on the machine.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "Making the locale de_DE.UTF-8"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
