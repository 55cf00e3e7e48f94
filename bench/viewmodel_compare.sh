#!/usr/bin/env bash
# Runs bench_viewmodel's figures on generated trees: the open of a cached
# 1,000,000-node tree, a local scan and a seeded rescan of 1,000,000 files in
# 60,000 folders with checkpoints due during the scan, and a scan of an alias
# remote over 2,000 folders. The trees are generated under a temporary folder
# (never anything the user owns) and reused when --dir names one made before.
#
#   bench/viewmodel_compare.sh [--dir DIR] [--keep] [--runs N] [--files N] [--folders N]
#
# Needs build/bench/bench_viewmodel (scripts/build.sh) and rclone.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=""
keep=0
runs=3
files=1000000
folders=60000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift ;;
    --keep) keep=1 ;;
    --runs) runs="$2"; shift ;;
    --files) files="$2"; shift ;;
    --folders) folders="$2"; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

bench=build/bench/bench_viewmodel
[ -x "$bench" ] || { echo "missing $bench: run scripts/build.sh first" >&2; exit 1; }
if [ -z "$dir" ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/mt-viewmodel-bench.XXXXXX")"
fi
mkdir -p "$dir"
case "$(cd "$dir" && pwd -P)" in
  /) echo "refusing to use / as benchmark folder" >&2; exit 2 ;;
esac
cleanup() { [ "$keep" = 1 ] || rm -rf -- "$dir"; }
trap cleanup EXIT

# make_tree ROOT FOLDERS FILES: FOLDERS folders (each below the one FANOUT
# places before it) holding FILES small files between them; deterministic.
make_tree() {
  [ -e "$1.generated" ] && return 0
  echo "generating $3 files in $2 folders under $1 ..." >&2
  rm -rf -- "$1"
  python3 - "$@" <<'PY'
import os, sys, random
root, nfolders, nfiles = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
folders = [root]
os.makedirs(root)
for i in range(nfolders):
    path = os.path.join(folders[i // 12], "d%05d" % i)
    os.mkdir(path)
    folders.append(path)
for i in range(nfiles):
    with open(os.path.join(folders[rng.randrange(len(folders))], "f%07d.bin" % i), "wb") as out:
        out.write(b"z" * rng.choice((0, 10, 300, 2000, 9000)))
PY
  touch "$1.generated"
}

make_tree "$dir/local" "$folders" "$files"
make_tree "$dir/cloud" 2000 4000

echo "machine: $(nproc) CPUs, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== open of a cached 1,000,000-node tree"
"$bench" open --nodes 1000000 --runs "$runs"
echo "== local scan of $files files in $folders folders, checkpoints every second"
"$bench" scan "$dir/local" --checkpoint-seconds 1 --runs "$runs"
echo "== seeded rescan of the same tree, checkpoints every second"
"$bench" rescan "$dir/local" --checkpoint-seconds 1 --runs "$runs"
echo "== alias remote over 2,000 folders"
"$bench" scan "$dir/cloud" --remote tree --runs "$runs"
