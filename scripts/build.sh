#!/usr/bin/env bash
# Configures and builds the project.
#   scripts/build.sh               -> build/ (RelWithDebInfo)
#   scripts/build.sh --sanitize    -> build-asan/ (ASan + UBSan)
#   scripts/build.sh --fuzz        -> build-fuzz/ (clang, libFuzzer targets only)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "${1:-}" in
  --sanitize) dir=build-asan; args=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DMT_SANITIZE=ON -DMT_BENCH=OFF) ;;
  --fuzz) dir=build-fuzz; args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMT_FUZZ=ON
                                -DCMAKE_CXX_COMPILER=clang++-14) ;;
  "") ;;
  *) echo "unknown option: $1" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
