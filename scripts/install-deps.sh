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
  # display driven from outside
  dbus fonts-dejavu-core xvfb xauth xdotool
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
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
