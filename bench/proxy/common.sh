# Shared by the proxy benchmarks (sourced, never run): tool checks, a work folder that goes with
# every process started into pids, a free loopback port, nginx and the tile-proxy started on
# loopback, and wrk's p99 in milliseconds.
# Needs: proxy_exe set by the caller.

needs() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
  done
  [ -x "$proxy_exe" ] || { echo "no tile-proxy at $proxy_exe" >&2; exit 2; }
}

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts nginx serving $work/www on a free loopback port with $1 worker processes, the lines $2 in
# its http block and $3 in its server block; sets nginx_port and upstream, then waits until
# $upstream/$4 answers.
start_nginx() {
  nginx_port=$(free_port)
  cat > "$work/nginx.conf" <<CONF
worker_processes $1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000000;
$2
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
$3
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  pids+=($!)
  upstream="http://127.0.0.1:$nginx_port"
  for _ in $(seq 50); do curl -fs -o /dev/null "$upstream/$4" && break; sleep 0.1; done
}

# Starts the tile-proxy $1 with its cache in $work/cache.$2, its output in $work/proxy.$2.out and
# .err, and the further arguments; sets started_pid, and started_url once it has printed its port.
start_tile_proxy() {
  local exe=$1 name=$2 out="$work/proxy.$2.out"
  shift 2
  "$exe" --cache-dir "$work/cache.$name" "$@" > "$out" 2> "$work/proxy.$name.err" &
  started_pid=$!
  pids+=($started_pid)
  for _ in $(seq 100); do grep -q '^port ' "$out" 2>/dev/null && break; sleep 0.1; done
  started_url="http://127.0.0.1:$(head -n1 "$out" | cut -d' ' -f2)"
}

# wrk prints, with --latency, a line "99% X" with X in us, ms or s.
p99_of() {
  awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us$/, "", v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v*=1000}; print v}' "$1"
}
