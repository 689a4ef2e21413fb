#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times tools/nmea-decode and gpsdecode -u -j on the same large file (the test corpus repeated)
# and prints lines per second for each. Usage:
#   bench/nmea/compare_gpsdecode.sh [path/to/nmea-decode] [repeats]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
decoder=${1:-$root/build/release/bin/nmea-decode}
repeats=${2:-2000}
command -v gpsdecode >/dev/null || { echo "gpsdecode is not on PATH" >&2; exit 1; }
[ -x "$decoder" ] || { echo "no decoder at $decoder (build the release tree first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus="$root/tests/fixtures/nmea/corpus.nmea"
for ((i = 0; i < repeats; i++)); do cat "$corpus"; done > "$work/big.nmea"
lines=$(wc -l < "$work/big.nmea")

seconds() {  # best of three wall-clock runs of: $@ < big.nmea > /dev/null
    local best=
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" < "$work/big.nmea" > /dev/null
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-1e9}" | awk '{ d = $2 - $1; print (d < $3 ? d : $3) }')
    done
    echo "$best"
}

ours=$(seconds "$decoder")
theirs=$(seconds gpsdecode -u -j)
awk -v n="$lines" -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "lines:                %d\n", n
    printf "nmea-decode:          %.3f s  %.0f lines/s\n", a, n / a
    printf "gpsdecode -u -j:      %.3f s  %.0f lines/s\n", b, n / b
    printf "nmea-decode speed-up: %.2fx\n", b / a
}'
