#!/usr/bin/env bash
# Runs every benchmark executable. The synthetic plans (about 8 MB and 90 MB) are made once with
# make_plan into build/bench-data and handed over in PLAN_SMALL and PLAN_LARGE.
set -euo pipefail
BUILD=${1:-build}
DATA="$BUILD/bench-data"
mkdir -p "$DATA"
if [ -x "$BUILD/bin/make_plan" ]; then
  [ -f "$DATA/plan_8mb.dxf" ] || "$BUILD/bin/make_plan" --mb 8 "$DATA/plan_8mb.dxf"
  [ -f "$DATA/plan_90mb.dxf" ] || "$BUILD/bin/make_plan" --mb 90 "$DATA/plan_90mb.dxf"
fi
export PLAN_SMALL="$DATA/plan_8mb.dxf" PLAN_LARGE="$DATA/plan_90mb.dxf"
status=0
if [ -x "$BUILD/bin/velkora-loadbench" ]; then
  echo "== velkora-loadbench"
  "$BUILD/bin/velkora-loadbench" "$PLAN_SMALL" "$PLAN_LARGE" || status=1
fi
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [[ "$(basename "$b")" == *_gl ]]; then
    xvfb-run -a -s "-screen 0 1920x1200x24" "$b" || status=1
  else
    "$b" || status=1
  fi
done
exit $status
