#!/bin/sh
# Runs a test in a network namespace of its own: loopback, and one tun interface "t0" holding
# the default route. Whatever is sent off loopback goes into t0, which only the test reads;
# nothing reaches a real network. Needs root; skips (77) otherwise.
[ "$(id -u)" = 0 ] || exit 77
unshare -n true 2>/dev/null || exit 77
exec unshare -n sh -c '
  set -e
  sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip link set lo up
  ip tuntap add dev t0 mode tun
  ip addr add 198.51.100.2/24 dev t0
  ip link set t0 up
  ip route add default dev t0
  QF_PROBE_NAMESPACE=1 exec "$@"' sh "$@"
