#!/usr/bin/env bash
# Compares the cloud scan with rclone's own recursive tools on one generated
# tree of 2,000 folders and 20,000 files, through two remotes in the same run:
#   alias   an alias remote over the folder (local lsjson, no network)
#   sftp    `rclone serve sftp` of the same folder on 127.0.0.1
# For each remote: bench_cloud_scan (one lsjson per folder), `rclone lsjson -R`
# (one process for the whole tree) and `rclone size` (files and bytes, the
# figures the scan must reach). Everything uses a temporary RCLONE_CONFIG,
# HOME and cache folder; the user's own configuration is never read.
#
#   bench/cloud_scan_compare.sh [--runs N]
#
# The scan runs once per remote (one lsjson child per folder: about 2,000
# rclone starts, minutes on their own); `rclone lsjson -R` and `rclone size`
# give the best of N runs (default 3).
#
# Needs build/bench/bench_cloud_scan (scripts/build.sh) and rclone.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

bench="$PWD/build/bench/bench_cloud_scan"
[ -x "$bench" ] || { echo "missing $bench: run scripts/build.sh first" >&2; exit 1; }
command -v rclone >/dev/null || { echo "missing rclone (apt-get install rclone)" >&2; exit 1; }

work=$(mktemp -d /tmp/mt-cloud-bench.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export RCLONE_CONFIG="$work/rclone.conf"
mkdir -p "$HOME"
: > "$RCLONE_CONFIG"

tree="$work/tree"
python3 - "$tree" <<'PY'
import os, random, sys
top = sys.argv[1]
rng = random.Random(7)
dirs = [""]
for i in range(2000):
    parent = dirs[rng.randrange(len(dirs))] if rng.random() < 0.7 else dirs[rng.randrange(max(1, len(dirs) // 10))]
    rel = os.path.join(parent, "folder %04d" % i)
    os.makedirs(os.path.join(top, rel))
    dirs.append(rel)
for i in range(20000):
    rel = os.path.join(dirs[1 + rng.randrange(2000)], "file %05d & co.bin" % i)
    with open(os.path.join(top, rel), "wb") as f:
        f.truncate(rng.randrange(1, 5_000_000))
PY

rclone config create --non-interactive -- tree alias "remote=$tree" >/dev/null

best_ms() { # command... -> best wall time in ms of $runs runs
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

measure() { # remote label
  local remote="$1" label="$2"
  echo "== $label ($remote)"
  rclone lsjson "$remote" >/dev/null # warm-up: page cache, rclone binary
  local out
  out=$("$bench" "$remote")
  echo "$out" | sed "s/^/$label.scan./"
  local lsjson_ms
  lsjson_ms=$(best_ms rclone lsjson -R "$remote")
  echo "$label.lsjson_R_ms: $lsjson_ms"
  echo "$label.size_ms: $(best_ms rclone size "$remote")"
  local size
  size=$(rclone size --json "$remote")
  echo "$label.rclone_size_files: $(echo "$size" | python3 -c 'import json,sys; print(json.load(sys.stdin)["count"])')"
  echo "$label.rclone_size_bytes: $(echo "$size" | python3 -c 'import json,sys; print(json.load(sys.stdin)["bytes"])')"
  local scan_ms
  scan_ms=$(echo "$out" | awk '/^wall_ms:/ {print $2}')
  echo "$label.scan_vs_lsjson_R: $(awk -v a="$scan_ms" -v b="$lsjson_ms" 'BEGIN { printf "%.1f", a / b }')"
}

measure "tree:" alias

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
rclone serve sftp "$tree" --addr "127.0.0.1:$port" --user u --pass p >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 200); do
  python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $port)))" && break
  sleep 0.05
done
rclone config create --non-interactive --obscure -- s sftp host=127.0.0.1 "port=$port" user=u pass=p >/dev/null
measure "s:" sftp
