#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (arguments are
# passed on). A second start brings the running window to the front.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh >/dev/null
exec build/app/marblethorne "$@"
