#!/usr/bin/env bash
# Benchmark of the local tile proxy on loopback, in one run:
#  1. cached pass-through: requests per second and p99 latency of the proxy answering a cached
#     tile, against nginx serving the same file under the same wrk load (64 connections), for a
#     51 KB tile with wrk -t2 and a 20 KB tile with wrk -t4 (small tiles show the per-request
#     cost); targets: at least 80% of nginx's rate and p99 under 10 ms;
#  2. 1,000,000 mixed requests (see mixed_requests.lua): the proxy's resident memory after a
#     warm-up and after the run, which should stay flat.
#
# nginx runs one worker process by default, the same as the proxy's single server thread;
# NGINX_WORKERS=auto compares against all cores. A second tile-proxy (BEFORE=path, e.g. one built
# from an earlier commit) is measured in the same run, beside the first, for before and after.
#
# How to run (nginx and wrk are benchmark-only: apt-get install nginx wrk):
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build/release -j4 --target tile-proxy
#   bench/proxy/proxy_vs_nginx.sh [path/to/tile-proxy]
# Environment: DURATION (seconds per wrk run, 10), CONNECTIONS (64), NGINX_WORKERS (1),
# REQUESTS (mixed requests, 1000000), BEFORE (another tile-proxy to measure beside it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
proxy_exe=${1:-$here/../../build/release/bin/tile-proxy}
duration=${DURATION:-10}
threads=2
connections=${CONNECTIONS:-64}
nginx_workers=${NGINX_WORKERS:-1}
requests=${REQUESTS:-1000000}
before_exe=${BEFORE:-}

. "$here/common.sh"
needs nginx wrk python3 curl
[ -z "$before_exe" ] || [ -x "$before_exe" ] || { echo "no tile-proxy at $before_exe" >&2; exit 2; }

# A 256x256 RGBA tile of a typical data-tile size (smooth fields with some noise, sub filter)
# and a terrain-RGB tile with heights below sea level.
mkdir -p "$work/www"
python3 - "$work/www" <<'PY'
import os, random, struct, sys, zlib
def png(path, pixel):
    rows = b""
    for y in range(256):
        raw = b"".join(pixel(x, y) for x in range(256))
        rows += b"\1" + bytes((raw[i] - (raw[i - 4] if i >= 4 else 0)) & 255 for i in range(len(raw)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
random.seed(7)
png(os.path.join(sys.argv[1], "tile.png"),
    lambda x, y: bytes(((x * 3 + y) // 4 & 255, (y * 5 + random.randrange(24)) // 4 & 255, 180, 255)))
png(os.path.join(sys.argv[1], "terrain.png"), lambda x, y: bytes((1, x, y, 255)))
# A smaller data tile: smoother fields compress to about 20 KB.
png(os.path.join(sys.argv[1], "tile20k.png"),
    lambda x, y: bytes(((x * 3 + y) // 4 & 255, (y * 5 + random.randrange(4)) // 4 & 255, 180, 255)))
PY

start_nginx "$nginx_workers" "  sendfile on;
  tcp_nopush on;
  types { image/png png; }" "" tile.png

# Starts a tile-proxy and checks that it passes both tiles through; sets started_pid and started_url.
start_proxy() {
  start_tile_proxy "$1" "$2" --allow-host "127.0.0.1:$nginx_port"
  for name in tile tile20k; do
    curl -fs -o "$work/via-proxy.png" "$started_url/tiles/3/2/1.png?url=$upstream/$name.png"
    curl -fs -o "$work/via-proxy.png" "$started_url/tiles/3/2/1.png?url=$upstream/$name.png"
    cmp -s "$work/via-proxy.png" "$work/www/$name.png" || { echo "proxy answered a different tile" >&2; exit 1; }
  done
}
start_proxy "$proxy_exe" after
proxy_pid=$started_pid
proxy=$started_url
if [ -n "$before_exe" ]; then
  start_proxy "$before_exe" before
  before_url=$started_url
fi

run_wrk() {
  wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$1" > "$work/wrk.out"
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
  p99=$(p99_of "$work/wrk.out")
  errors=$(awk '/Non-2xx|Socket errors/ {print}' "$work/wrk.out")
}

overall=PASS
for case in "tile 2" "tile20k 4" "tile 4" "tile20k 2"; do
  read -r name threads <<< "$case"
  size=$(stat -c %s "$work/www/$name.png")
  echo "cached pass-through, ${size}-byte tile, wrk -t$threads -c$connections -d${duration}s, nginx workers: $nginx_workers"
  run_wrk "$upstream/$name.png"
  nginx_rps=$rps
  printf '  nginx        %10.0f req/s   p99 %7.2f ms\n' "$rps" "$p99"
  [ -z "$errors" ] || echo "    nginx: $errors"
  if [ -n "$before_exe" ]; then
    run_wrk "$before_url/tiles/3/2/1.png?url=$upstream/$name.png"
    printf '  before       %10.0f req/s   p99 %7.2f ms   (%.2fx nginx)\n' "$rps" "$p99" "$(python3 -c "print($rps / $nginx_rps)")"
    [ -z "$errors" ] || echo "    before: $errors"
  fi
  run_wrk "$proxy/tiles/3/2/1.png?url=$upstream/$name.png"
  ratio=$(python3 -c "print(f'{$rps / $nginx_rps:.2f}')")
  verdict=$(python3 -c "print('PASS' if $rps >= 0.8 * $nginx_rps and $p99 < 10 else 'FAIL')")
  [ "$verdict" = PASS ] || overall=FAIL
  printf '  tile proxy   %10.0f req/s   p99 %7.2f ms   (%sx nginx; target >= 0.8x and p99 < 10 ms: %s)\n' "$rps" "$p99" "$ratio" "$verdict"
  [ -z "$errors" ] || echo "    proxy: $errors"
done
echo "cached pass-through overall: $overall"
threads=2

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$proxy_pid/status"; }
# Runs wrk with the mixed script in 5 s rounds until at least $1 requests were answered.
mixed() {
  local total=0 count
  while [ "$total" -lt "$1" ]; do
    UPSTREAM="$upstream" wrk -t"$threads" -c"$connections" -d5s -s "$here/mixed_requests.lua" "$proxy" > "$work/mixed.out"
    count=$(awk '/requests in/ {print $1}' "$work/mixed.out")
    [ "${count:-0}" -gt 0 ] || { echo "the proxy stopped answering" >&2; exit 1; }
    total=$(( total + count ))
  done
  echo "$total"
}
warm=$(mixed 10000)
before=$(rss_kb)
done_requests=$(mixed "$requests")
after=$(rss_kb)
echo "mixed requests: warm-up $warm, then $done_requests"
echo "  resident memory: ${before} kB after warm-up, ${after} kB after the run ($(( after - before )) kB change)"
