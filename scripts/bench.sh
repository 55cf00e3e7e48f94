#!/usr/bin/env bash
# Builds and runs the benchmark programs (see docs/PERFORMANCE.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
scripts/build.sh
build/bench/bench_tree --nodes "${MT_BENCH_NODES:-1000000}"
build/bench/bench_column_list --items "${MT_BENCH_COLUMN_ITEMS:-200000}"
