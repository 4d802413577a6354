#!/bin/sh
# Runs a command in a fresh network namespace in which only loopback is up,
# so that nothing it starts can reach beyond this machine.
set -eu
if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n "$0" --inside "$@"
  else
    exec unshare -r -n "$0" --inside "$@"
  fi
fi
shift
ip link set lo up
exec "$@"
