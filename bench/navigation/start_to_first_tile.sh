#!/usr/bin/env bash
# Launch to the first data tile on screen, offline under Xvfb: starts the sample upstream and the
# application with a fresh profile, then samples one screen pixel over the ocean every 50 ms
# until it shows a data colour (saturated) instead of the globe's dark base. Prints the time.
# Usage: bench/navigation/start_to_first_tile.sh [BUILD_DIR] [RUNS]   (inside xvfb-run, or it
# starts one itself).
set -euo pipefail
BUILD=${1:-build/release}
RUNS=${2:-3}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$RUNS"
fi
command -v import >/dev/null || { echo "needs imagemagick (import)"; exit 2; }
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---ignore-gpu-blocklist}"
WORK=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
# The offline build's endpoints are on the sample upstream's default port.
"$BUILD/bin/sample-upstream" > "$WORK/upstream.log" 2>&1 &
pids+=($!)
sleep 1
# A pixel of open ocean on the first view of the globe.
X=640 Y=700
saturated() {
  local rgb
  rgb=$(import -window root -crop 1x1+$X+$Y txt:- 2>/dev/null | grep -o 'srgb([0-9,]*)' | tr -dc '0-9,')
  IFS=, read -r r g b <<< "$rgb"
  local max=$r min=$r
  for v in $g $b; do [ "$v" -gt "$max" ] && max=$v; [ "$v" -lt "$min" ] && min=$v; done
  [ $((max - min)) -gt 80 ]
}
total=0
for run in $(seq 1 "$RUNS"); do
  export XDG_DATA_HOME="$WORK/profile-$run" XDG_CONFIG_HOME="$WORK/config-$run"
  start=$(date +%s%N)
  "$BUILD/bin/quillfin-helmdeck" > "$WORK/app-$run.log" 2>&1 &
  app=$!
  ms=""
  for _ in $(seq 1 1200); do
    if saturated; then ms=$(( ($(date +%s%N) - start) / 1000000 )); break; fi
    sleep 0.05
  done
  kill "$app"; wait "$app" 2>/dev/null || true
  if [ -z "$ms" ]; then echo "run $run: no data tile within 60 s"; exit 1; fi
  echo "run $run: first data tile on screen after $ms ms"
  total=$((total + ms))
done
echo "mean over $RUNS runs: $((total / RUNS)) ms"
