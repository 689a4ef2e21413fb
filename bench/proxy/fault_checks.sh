#!/usr/bin/env bash
# Checks of the local tile proxy against hostile upstreams, on loopback, printed:
#  1. 12 tiles asked of an upstream that accepts and never answers, then one tile of another
#     upstream: it must answer 200 within 1 s (each origin has download slots of its own);
#  2. a 64 MiB upstream body, with and without a Content-Length: never answered 200, and the
#     proxy's resident memory stays far below the body's size.
#
# How to run:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build/release -j4 --target tile-proxy
#   bench/proxy/fault_checks.sh [path/to/tile-proxy]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
proxy_exe=${1:-$here/../../build/release/bin/tile-proxy}
. "$here/common.sh"
needs python3 curl

# Three upstreams in one process: "dead" accepts and never answers, "live" answers a small tile,
# "huge" sends 64 MiB (with a length on /with-length, closed-delimited on /no-length).
cat > "$work/upstreams.py" <<'PY'
import socket, sys, threading
def listen():
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0)); s.listen(64); return s
dead, live, huge = listen(), listen(), listen()
print(dead.getsockname()[1], live.getsockname()[1], huge.getsockname()[1], flush=True)
held = []
def serve_dead():
    while True:
        c, _ = dead.accept(); held.append(c)  # read nothing, answer nothing, close nothing
def read_head(c):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = c.recv(4096)
        if not chunk: return None
        data += chunk
    return data.split(b" ")[1]
def serve_live():
    while True:
        c, _ = live.accept()
        if read_head(c) is None: c.close(); continue
        body = b"\x89PNG-small-tile"
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body); c.close()
def send_huge(c):
    try:
        path = read_head(c)
        block = b"z" * (1 << 20)
        if path == b"/with-length.png":
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (64 << 20))
        else:
            c.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
        for _ in range(64): c.sendall(block)
    except OSError:
        pass
    c.close()
def serve_huge():
    while True:
        c, _ = huge.accept(); threading.Thread(target=send_huge, args=(c,), daemon=True).start()
for f in (serve_dead, serve_live, serve_huge): threading.Thread(target=f, daemon=True).start()
sys.stdin.read()
PY
mkfifo "$work/hold"
python3 "$work/upstreams.py" < "$work/hold" > "$work/ports" &
pids+=($!)
exec 3> "$work/hold"
for _ in $(seq 50); do [ -s "$work/ports" ] && break; sleep 0.1; done
read -r dead live huge < "$work/ports"

start_tile_proxy "$proxy_exe" main --allow-host "127.0.0.1:$dead" --allow-host "127.0.0.1:$live" \
  --allow-host "127.0.0.1:$huge"
proxy_pid=$started_pid
proxy=$started_url

status=0
echo "1. an upstream that never answers"
for i in $(seq 12); do
  curl -s -o /dev/null -m 15 -w '%{http_code}\n' "$proxy/tiles/3/1/1.png?url=http://127.0.0.1:$dead/t/$i.png" \
    > "$work/dead.$i" &
done
sleep 0.3
read -r code seconds < <(curl -s -o /dev/null -m 5 -w '%{http_code} %{time_total}\n' \
  "$proxy/tiles/3/1/1.png?url=http://127.0.0.1:$live/t/1.png")
verdict=$(python3 -c "print('PASS' if '$code' == '200' and $seconds < 1 else 'FAIL')")
printf '  tile of another upstream after 12 stuck ones: status %s in %.3f s (target: 200 within 1 s): %s\n' \
  "$code" "$seconds" "$verdict"
[ "$verdict" = PASS ] || status=1
start=$(date +%s.%N)
wait_dead() { for i in $(seq 12); do while [ ! -s "$work/dead.$i" ]; do sleep 0.1; done; done; }
wait_dead
printf '  the 12 stuck tiles answered %s after %.1f s (the tile time-out is 10 s)\n' \
  "$(sort "$work"/dead.* | uniq -c | awk '{printf "%s x %s ", $1, $2}')" \
  "$(python3 -c "print($(date +%s.%N) - $start + 0.3)")"

echo "2. a 64 MiB upstream body"
for path in with-length no-length; do
  code=$(curl -s -o /dev/null -m 30 -w '%{http_code}' "$proxy/tiles/3/1/1.png?url=http://127.0.0.1:$huge/$path.png")
  again=$(curl -s -o /dev/null -m 30 -w '%{http_code}' "$proxy/tiles/3/1/1.png?url=http://127.0.0.1:$huge/$path.png")
  rss=$(awk '/^VmHWM:/ {print $2}' "/proc/$proxy_pid/status")
  verdict=$([ "$code" != 200 ] && [ "$again" != 200 ] && echo PASS || echo FAIL)
  printf '  %-11s answered %s, then %s; proxy peak resident memory %s kB (target: never 200): %s\n' \
    "$path" "$code" "$again" "$rss" "$verdict"
  [ "$verdict" = PASS ] || status=1
done
exit $status
