#!/usr/bin/env bash
# LAN discovery over real broadcast, inside two network namespaces joined by a
# veth pair (192.0.2.1/24 "host", 192.0.2.2/24 "joiner"):
#   lan_discovery_netns.sh EXE WORK_DIR
# In the host namespace the test executable runs a C++ announcer and
# lan_discovery_announcer.py a Python one; in the joiner namespace the
# executable's browser must list both, then no more than 64 games when the
# Python announcer floods it. tcpdump captures the discovery port on the
# joiner's side and lan_discovery_pcap.py checks every probe and announcement.
# Needs root, ip (iproute2), tcpdump and python3; without them, or where
# namespaces cannot be made (some containers), it says why and exits 77.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exe="${1:?usage: lan_discovery_netns.sh EXE WORK_DIR}"
work="${2:?usage: lan_discovery_netns.sh EXE WORK_DIR}"
build=0x85858585

skip() {
  echo "skipped: $*"
  exit 77
}
[[ $(id -u) -eq 0 ]] || skip "the discovery namespace test needs root (ip netns add)"
command -v ip >/dev/null || skip "the discovery namespace test needs ip (Debian package iproute2)"
command -v tcpdump >/dev/null || skip "the discovery namespace test needs tcpdump (Debian package tcpdump)"
command -v python3 >/dev/null || skip "the discovery namespace test needs python3"

host="tovik-disc-$$-host"
joiner="tovik-disc-$$-join"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  ip netns del "$host" 2>/dev/null || true
  ip netns del "$joiner" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$host" 2>/dev/null || skip "network namespaces cannot be made here (ip netns add failed)"
ip netns add "$joiner" || skip "network namespaces cannot be made here (ip netns add failed)"
ip link add tovikdh netns "$host" type veth peer name tovikdj netns "$joiner" 2>/dev/null ||
  skip "a veth pair cannot be made here"
ip -n "$host" addr add 192.0.2.1/24 broadcast 192.0.2.255 dev tovikdh
ip -n "$joiner" addr add 192.0.2.2/24 broadcast 192.0.2.255 dev tovikdj
for ns in "$host" "$joiner"; do
  ip -n "$ns" link set lo up
done
ip -n "$host" link set tovikdh up
ip -n "$joiner" link set tovikdj up

rm -rf "$work"
mkdir -p "$work"
capture="$work/discovery.pcap"
ip netns exec "$joiner" timeout 400 tcpdump -i tovikdj -n -U -s 0 -w "$capture" udp port 47524 \
  2>"$work/tcpdump.log" &
pids+=($!)
for _ in $(seq 600); do
  grep -q "listening on" "$work/tcpdump.log" && break
  sleep 0.1
done
grep -q "listening on" "$work/tcpdump.log" || { cat "$work/tcpdump.log"; echo "tcpdump did not start"; exit 1; }

ip netns exec "$host" timeout 300 python3 "$here/lan_discovery_announcer.py" "$work" "$build" 192.0.2.255 \
  >"$work/python.log" 2>&1 &
pids+=($!)
ip netns exec "$host" env TOVIK_LAN_NETNS=discovery-host TOVIK_LAN_DISCOVERY_DIR="$work" \
  timeout -k 5 300 "$exe" --gtest_filter='LanDiscoveryNetns.Announcer*' --gtest_color=no \
  >"$work/announcer.log" 2>&1 &
announcer=$!
pids+=($announcer)
for _ in $(seq 600); do
  [[ -e "$work/python-ready" && -e "$work/cpp-ready" ]] && break
  sleep 0.1
done

status=0
ip netns exec "$joiner" env TOVIK_LAN_NETNS=discovery-joiner TOVIK_LAN_DISCOVERY_DIR="$work" \
  timeout -k 5 200 "$exe" --gtest_filter='LanDiscoveryNetns.Browser*' --gtest_color=no || status=1
touch "$work/done"
wait "$announcer" || { echo "the C++ announcer failed:"; status=1; }
cat "$work/announcer.log"
sleep 2  # the last datagrams reach the capture file
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true
cat "$work/python.log"
python3 "$here/lan_discovery_pcap.py" "$capture" || status=1
exit "$status"
