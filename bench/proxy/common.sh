# Shared by the proxy benchmarks (sourced, never run): tool checks, a work folder that goes with
# every process started into pids, a free loopback port, and wrk's p99 in milliseconds.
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

# wrk prints, with --latency, a line "99% X" with X in us, ms or s.
p99_of() {
  awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us$/, "", v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v*=1000}; print v}' "$1"
}
