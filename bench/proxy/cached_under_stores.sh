#!/usr/bin/env bash
# The local tile proxy with a full cache (20,000 entries) while 4 connections keep storing new
# tiles: the latency of cached tiles (target: p99 under 10 ms) and the rate of stored tiles,
# printed. Storing once cost the cached tiles up to 80 ms at the 99th percentile (a synced file
# write on the server thread and the whole index rewritten every 0.6 s).
#
# How to run (nginx and wrk are benchmark-only: apt-get install nginx wrk):
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build/release -j4 --target tile-proxy
#   bench/proxy/cached_under_stores.sh [path/to/tile-proxy]
# Environment: DURATION (seconds of the measured run, 10), ENTRIES (20000), CACHED_CONNECTIONS (6,
# as many as the chart opens).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
proxy_exe=${1:-$here/../../build/release/bin/tile-proxy}
duration=${DURATION:-10}
entries=${ENTRIES:-20000}
cached_connections=${CACHED_CONNECTIONS:-6}
. "$here/common.sh"
needs nginx wrk python3 curl

# A 20 KB tile for the cached requests and a small one for every new tile (any path).
mkdir -p "$work/www"
python3 - "$work/www" <<'PY'
import os, random, sys
random.seed(3)
open(os.path.join(sys.argv[1], "cached.png"), "wb").write(bytes(random.randrange(256) for _ in range(20 * 1024)))
open(os.path.join(sys.argv[1], "new.png"), "wb").write(bytes(random.randrange(256) for _ in range(2 * 1024)))
PY
start_nginx 1 "" "    location = /cached.png { }
    location / { try_files /new.png =404; }" cached.png

start_tile_proxy "$proxy_exe" main --allow-host "127.0.0.1:$nginx_port"
proxy=$started_url
cached="$proxy/tiles/3/2/1.png?url=$upstream/cached.png"
curl -fs -o /dev/null "$cached"

# The cache's entry count, from its index (saved within a second of each change).
index_rows() {
  python3 - "$work/cache.main" <<'PY'
import glob, json, os, sqlite3, sys
folder = sys.argv[1]
db = os.path.join(folder, "qf_map_tiles_v2.sqlite")
if os.path.exists(db):
    print(sqlite3.connect("file:%s?mode=ro" % db, uri=True).execute("SELECT COUNT(*) FROM entries").fetchone()[0])
elif os.path.exists(os.path.join(folder, "qf_map_tiles_v2.json")):  # the earlier index form
    print(len(json.load(open(os.path.join(folder, "qf_map_tiles_v2.json")))["entries"]))
else:
    print(0)
PY
}
fill_start=$(date +%s.%N)
round=0
while [ "$(index_rows 2>/dev/null || echo 0)" -lt "$entries" ]; do
  round=$((round + 1))
  UPSTREAM="$upstream" TAG="fill$round" wrk -t2 -c8 -d5s -s "$here/new_tiles.lua" "$proxy" > /dev/null
  sleep 1
done
fill_seconds=$(python3 -c "print(f'{$(date +%s.%N) - $fill_start:.0f}')")

# Cached tiles alone, then with 4 connections storing new tiles beside them.
wrk -t2 -c"$cached_connections" -d"${duration}s" --latency "$cached" > "$work/alone.out"
UPSTREAM="$upstream" TAG=measured wrk -t1 -c4 -d"$((duration + 2))s" -s "$here/new_tiles.lua" "$proxy" > "$work/stores.out" &
storing=$!
sleep 1
wrk -t2 -c"$cached_connections" -d"${duration}s" --latency "$cached" > "$work/beside.out"
wait "$storing"
stored_rate=$(awk '/^Requests\/sec:/ {print $2}' "$work/stores.out")
alone_p99=$(p99_of "$work/alone.out")
beside_p99=$(p99_of "$work/beside.out")
beside_rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/beside.out")
errors=$(cat "$work/stores.out" "$work/beside.out" | awk '/Non-2xx|Socket errors/ {print}')

echo "full cache ($(index_rows) entries, filled in ${fill_seconds} s), 20 KB cached tile, wrk -t2 -c$cached_connections -d${duration}s"
printf '  cached tiles alone                       p99 %7.2f ms\n' "$alone_p99"
printf '  cached tiles beside 4 storing connections p99 %7.2f ms  (%.0f req/s)\n' "$beside_p99" "$beside_rps"
printf '  new tiles stored meanwhile               %7.0f per second\n' "$stored_rate"
[ -z "$errors" ] || echo "  $errors"
verdict=$(python3 -c "print('PASS' if $beside_p99 < 10 else 'FAIL')")
echo "  target: cached p99 under 10 ms while storing: $verdict"
