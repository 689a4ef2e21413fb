#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives tools/instruments-run with socat peers on 127.0.0.1 only:
#  1. a TCP GNSS feed (10 m antenna offset), a UDP AIS feed and a compass on a pseudo-terminal
#     serial port together, for 4 s;
#  2. a TCP AIS peer killed 3 s into the run and started again 8 s later with another vessel;
#     the link comes back by itself and both vessels are in the final table.
# Usage: tools/instruments-run/socat_checks.sh [BUILD_DIR]   (default build/asan)
set -eu
build=${1:-build/asan}
run="$(cd "$build" && pwd)/bin/instruments-run"
dir=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"

checksum() {  # the line with its NMEA checksum
    x=0
    for b in $(printf '%s' "${1#?}" | od -An -tu1); do x=$((x ^ b)); done
    printf '%s*%02X\r\n' "$1" "$x"
}
checksum '$GPRMC,120000,A,4807.038,N,01131.000,E,5.0,90.0,150626,,' > gnss.nmea
checksum '$HEHDT,274.5,T' > hdt.nmea
checksum '!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0' > ais.nmea
checksum '!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0' > ais2.nmea
cat > loop.sh <<'EOF'
#!/bin/sh
while :; do cat "$1"; sleep 1; done
EOF
chmod +x loop.sh

cat > sources.json <<EOF
[{"id":"tcp_gnss","name":"GNSS","transport":"tcp","host":"127.0.0.1","port":47810,
  "provides":["position","heading","speed"],"antennaOffsetSternMeters":10.0},
 {"id":"udp_ais","name":"AIS","transport":"udp","port":47811,"provides":["ais"]},
 {"id":"ser_hdg","name":"Compass","transport":"serial","serialPort":"$dir/ttyUSB-compass",
  "baudRate":4800,"provides":["heading"]}]
EOF
echo '{"positionOrder":["tcp_gnss"],"headingOrder":["ser_hdg","tcp_gnss"],"speedOrder":["tcp_gnss"]}' > matrix.json

echo "== TCP, UDP and serial together"
socat TCP-LISTEN:47810,bind=127.0.0.1,reuseaddr EXEC:"$dir/loop.sh $dir/gnss.nmea" &
pids="$pids $!"
socat -u EXEC:"$dir/loop.sh $dir/ais.nmea" UDP-SENDTO:127.0.0.1:47811 &
pids="$pids $!"
socat pty,raw,echo=0,link="$dir/ttyUSB-compass" pty,raw,echo=0,link="$dir/ttyUSB-peer" &
pids="$pids $!"
sleep 0.5
socat -u EXEC:"$dir/loop.sh $dir/hdt.nmea" FILE:"$dir/ttyUSB-peer" &
pids="$pids $!"
"$run" sources.json --matrix matrix.json --seconds 4 2>/dev/null | awk '/"kind":"fix"/{if(f++)next} {print}'
kill $pids 2>/dev/null || true
pids=""

echo "== TCP peer killed and started again 8 s later"
echo '[{"id":"tcp_ais","name":"AIS","transport":"tcp","host":"127.0.0.1","port":47812}]' > restart.json
socat TCP-LISTEN:47812,bind=127.0.0.1,reuseaddr EXEC:"$dir/loop.sh $dir/ais.nmea" &
peer=$!
pids="$peer"
sleep 0.5
"$run" restart.json --seconds 16 > restart.out 2> restart.err &
tool=$!
sleep 3
kill $peer
sleep 8
socat TCP-LISTEN:47812,bind=127.0.0.1,reuseaddr EXEC:"$dir/loop.sh $dir/ais2.nmea" &
pids="$!"
wait $tool
cat restart.out
grep '"instruments.retry"' restart.err
