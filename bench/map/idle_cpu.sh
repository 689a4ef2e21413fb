#!/bin/sh
# Idle CPU of the chart page with Currents and with SST on, at zoom 3 and 6, as percentages
# of one core. With a particle script as argument, its figures are printed first, labelled
# "before" (e.g. the script of an earlier commit: git show main:app/ui/map/page/chart_page_particles.js).
#   bench/map/idle_cpu.sh [build dir] [earlier particle script]
set -eu
build=${1:-build/release}
earlier=${2:-}
run() {
  for layer in sst currents; do
    for zoom in 3 6; do
      printf '%s ' "$1"
      xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/chart_idle_cpu" --layer "$layer" --zoom "$zoom" \
        --seconds 5 ${2:+--particles-js "$2"} 2>/dev/null
    done
  done
}
[ -n "$earlier" ] && run before "$earlier"
run after ""
