#!/usr/bin/env bash
# Runs a test binary in a D-Bus session of its own with a fresh, unlocked gnome-keyring, so that
# QtKeychain talks to a real Secret Service and the user's keyring is never touched.
#   keyring_session.sh answering|hung BINARY [ARGS...]
# "hung" stops the keyring (by its pid) once it owns its bus name: calls reach it and are never
# answered.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  printf "test-password" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  pid=""
  for _ in $(seq 50); do
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null \
          | sed -n 's/.*uint32 \([0-9]*\).*/\1/p' || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "keyring did not start" >&2; exit 1; }
  if [ "$QF_KEYRING_MODE" = hung ]; then kill -STOP "$pid"; fi
  status=0
  "$@" || status=$?
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  exit "$status"
fi

export QF_KEYRING_MODE=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
dbus-run-session -- "$0" --inside "$@"
