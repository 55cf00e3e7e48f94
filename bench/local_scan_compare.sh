#!/usr/bin/env bash
# Compares the local disk scanner with du, gdu and ncdu on three generated trees:
#   (i)   1,000,000 files in 60,000 folders (with a few symbolic links to folders)
#   (ii)  one folder holding 200,000 files
#   (iii) wide and narrow: a top folder of 3,637 subfolders, each a chain of 3 to 8
#         folders (20,000 folders in all) holding 300,000 files
# and, with --usr, on /usr of this machine. Every tool runs warm (one warm-up
# run each, then --runs rounds in which the tools take turns, each figure the
# median of its rounds) and cold (page, dentry and inode caches dropped before
# each single run, which needs root). The trees are generated under a temporary
# folder, never on anything the user owns.
#
#   bench/local_scan_compare.sh [--keep] [--dir DIR] [--runs N] [--usr]
#
#   --dir DIR  generate the trees in DIR (created when missing; reused when it
#              already holds trees made by this script)
#   --keep     leave the trees in place afterwards (default: removed)
#   --runs N   warm rounds per tree (default 5)
#   --usr      also measure /usr (warm only)
#   --no-cold  warm runs only (dropping the caches slows everyone on the machine)
#
# Needs build/bench/bench_local_scan (scripts/build.sh) and the Debian packages
# gdu and ncdu (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
dir=""
runs=5
usr=0
cold_runs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --dir) dir="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --usr) usr=1 ;;
    --no-cold) cold_runs=0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

bench=build/bench/bench_local_scan
[ -x "$bench" ] || { echo "missing $bench: run scripts/build.sh first" >&2; exit 1; }
for tool in du gdu ncdu python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install gdu ncdu)" >&2; exit 1; }
done

if [ -z "$dir" ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/mt-local-scan-bench.XXXXXX")"
fi
mkdir -p "$dir"
case "$(cd "$dir" && pwd -P)" in
  /) echo "refusing to use / as benchmark folder" >&2; exit 2 ;;
esac
cleanup() { [ "$keep" = 1 ] || rm -rf -- "$dir"; }
trap cleanup EXIT

# Deterministic generator: the same trees on every machine.
generate() {
  python3 - "$1" "$2" <<'PY'
import os, sys, random
kind, root = sys.argv[1], sys.argv[2]
rng = random.Random(20240611)
def write_file(path):
    r = rng.random()
    size = 0 if r < 0.25 else (rng.randint(1, 4096) if r < 0.85 else rng.randint(4097, 65536))
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        if size:
            os.write(fd, b"x" * size)
    finally:
        os.close(fd)
os.makedirs(root, exist_ok=True)
if kind == "wide":
    for i in range(200000):
        write_file(os.path.join(root, "file_%06d.dat" % i))
elif kind == "narrow":
    # Chains of 3 to 8 folders below the top one, 20,000 folders in all, the
    # files spread over every folder of every chain.
    rng = random.Random(20240612)
    folders, files = 20000, 300000
    paths = []
    c = 0
    while len(paths) < folders:
        depth = min(rng.randint(3, 8), folders - len(paths))
        folder = os.path.join(root, "chain_%05d" % c)
        for d in range(depth):
            os.mkdir(folder)
            paths.append(folder)
            folder = os.path.join(folder, "level_%d" % (d + 1))
        c += 1
    for i in range(files):
        write_file(os.path.join(paths[i % len(paths)], "file_%06d.dat" % i))
else:
    folders, files, fanout = 60000, 1000000, 12
    paths = [root]
    for i in range(1, folders + 1):
        parent = paths[(i - 1) // fanout]
        p = os.path.join(parent, "dir_%05d" % i)
        os.mkdir(p)
        paths.append(p)
    # Files spread over every folder, the root included.
    for i in range(files):
        folder = paths[i % len(paths)]
        write_file(os.path.join(folder, "file_%07d.txt" % i))
    # Symbolic links to folders of the same tree: their targets are counted once.
    for i in range(10):
        target = paths[rng.randint(1, folders)]
        os.symlink(target, os.path.join(paths[rng.randint(0, folders)], "link_%02d" % i))
PY
  touch "$2.generated"
}

tree1="$dir/tree-many"
tree2="$dir/tree-wide"
tree3="$dir/tree-narrow"
for t in "many:$tree1" "wide:$tree2" "narrow:$tree3"; do
  kind="${t%%:*}"; path="${t#*:}"
  if [ ! -e "$path.generated" ]; then
    echo "generating $kind tree in $path ..." >&2
    rm -rf -- "$path"
    generate "$kind" "$path"
  fi
done

# Independent count with find, by the scanner's size rules: files, symbolic
# links and other non-folders count their own allocated bytes; folders count 0;
# a symbolic link to a folder counts as one folder (its target is counted once,
# where it lies in the tree).
count_tree() {
  local root="$1"
  local dirs files bytes dirlinks
  dirs=$(find "$root" -mindepth 1 -type d | wc -l)
  dirlinks=$(find "$root" -mindepth 1 -type l -xtype d | wc -l)
  files=$(find "$root" -mindepth 1 ! -type d \( ! -type l -o ! -xtype d \) | wc -l)
  bytes=$(find "$root" -mindepth 1 ! -type d \( ! -type l -o ! -xtype d \) -printf '%b\n' \
          | awk '{s += $1} END {printf "%.0f", s * 512}')
  echo "folders=$((dirs + dirlinks)) files=$files bytes=$bytes"
}

now_ms() { date +%s%3N; }

drop_caches() {
  sync
  if [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
    echo 3 > /proc/sys/vm/drop_caches
    return 0
  fi
  return 1
}

# Runs "$@" and prints its wall time in milliseconds.
time_cmd() {
  local t0 t1
  t0=$(now_ms)
  "$@" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}

declare -A tools=(
  [du]="du -s"
  [gdu]="gdu -npc"
  [ncdu]="ncdu -0 -o /dev/null"
)

bench_field() { sed -n "s/^$1: //p"; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

report_tree() {
  local label="$1" root="$2" cold="${3:-1}"
  echo "== tree $label: $root"
  echo "independent count: $(count_tree "$root")"

  # Warm: one warm-up run of everything, then rounds in which the tools take
  # turns, so that a change in the machine's load touches them all alike.
  for tool in du gdu ncdu; do ${tools[$tool]} "$root" >/dev/null 2>&1 || true; done
  "$bench" "$root" >/dev/null
  declare -A times=()
  local outs=()
  for _ in $(seq "$runs"); do
    for tool in du gdu ncdu; do
      times[$tool]+="$(time_cmd ${tools[$tool]} "$root") "
    done
    out=$("$bench" "$root")
    outs+=("$out")
    ms=$(echo "$out" | bench_field wall_ms)
    times[bench]+="${ms%.*} "
  done
  local fastest=""
  for tool in du gdu ncdu; do
    m=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
    echo "warm $tool wall_ms (median of $runs): $m  [${times[$tool]% }]"
    if [ -z "$fastest" ] || [ "$m" -lt "$fastest" ]; then fastest=$m; fi
  done
  m=$(echo "${times[bench]}" | tr ' ' '\n' | grep . | median)
  echo "warm bench_local_scan wall_ms (median of $runs): $m  [${times[bench]% }]"
  echo "warm ratio to the fastest other tool: $(awk -v a="$m" -v b="$fastest" 'BEGIN {printf "%.2f", a / b}')"
  # The run whose wall time is the median, with every figure it printed.
  for out in "${outs[@]}"; do
    ms=$(echo "$out" | bench_field wall_ms)
    if [ "${ms%.*}" = "$m" ]; then echo "$out" | sed 's/^/  /'; break; fi
  done

  [ "$cold" = 1 ] || return 0
  # Cold: one run each, caches dropped before every run.
  if drop_caches; then
    for tool in du gdu ncdu; do
      drop_caches
      echo "cold $tool wall_ms: $(time_cmd ${tools[$tool]} "$root")"
    done
    drop_caches
    echo "cold bench_local_scan:"
    "$bench" "$root" | sed 's/^/  /'
  else
    echo "cold runs skipped (dropping caches needs root)"
  fi
}

echo "machine: $(nproc) CPUs, $(uname -sr), $(df -T "$dir" | awk 'NR==2 {print $2}') on $(df "$dir" | awk 'NR==2 {print $1}'), load $(cut -d' ' -f1-3 /proc/loadavg)"
report_tree "(i) 1,000,000 files in 60,000 folders" "$tree1" "$cold_runs"
report_tree "(ii) 200,000 files in one folder" "$tree2" "$cold_runs"
report_tree "(iii) wide and narrow: 3,637 chains of 3 to 8 folders, 300,000 files" "$tree3" "$cold_runs"
if [ "$usr" = 1 ]; then
  report_tree "/usr of this machine" /usr 0
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
