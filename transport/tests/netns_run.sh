#!/bin/sh
# Runs a test program in a network namespace of its own, with only the loopback interface up, multicast
# on and the multicast range routed to it, so that no datagram leaves the machine. Exits 77 (skipped)
# with a message where no namespace can be made.
set -u
if [ "${QV_IN_NETNS:-}" = 1 ]; then
  ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo || {
    echo "netns_run: cannot set up the loopback interface in the namespace"; exit 77; }
  exec "$@"
fi
if ! command -v ip >/dev/null 2>&1 || ! command -v unshare >/dev/null 2>&1; then
  echo "netns_run: skipped: ip (iproute2) or unshare is missing"; exit 77
fi
for flags in -n -rn; do
  if unshare $flags true 2>/dev/null; then
    QV_IN_NETNS=1 QV_TEST_NETNS=1 exec unshare $flags "$0" "$@"
  fi
done
echo "netns_run: skipped: no network namespace can be made here"
exit 77
