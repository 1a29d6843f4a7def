#!/usr/bin/env bash
# Runs the LanNetns tests of a LAN test executable inside network namespaces
# made here, with the interfaces each case expects:
#   lan_netns.sh linux EXE
#   lan_netns.sh wine EXE.exe WORK_DIR
# "example": lo up, 192.168.1.10/24 up, 10.0.0.5/8 up, 172.16.0.1/16 down and
# 192.168.1.20/24 up, in that link order; "many": 33 links up, one subnet each.
# Under Wine the wineserver opens the program's sockets, so a fresh prefix (and
# with it a fresh wineserver) is started inside each namespace.
# Needs root and `ip`; otherwise it says why and exits 77 (skipped).
set -euo pipefail
mode="${1:?usage: lan_netns.sh linux|wine EXE [WORK_DIR]}"
exe="${2:?usage: lan_netns.sh linux|wine EXE [WORK_DIR]}"
work="${3:-}"

if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: the network namespace test needs root (ip netns add)"
  exit 77
fi
if ! command -v ip >/dev/null; then
  echo "skipped: the network namespace test needs ip (Debian package iproute2)"
  exit 77
fi

made=()
cleanup() {
  for ns in "${made[@]}"; do
    if [[ "$mode" == wine && -n "$work" ]]; then
      WINEPREFIX="$work/$ns" timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null || true
      WINEPREFIX="$work/$ns" timeout 20 /usr/lib/wine/wineserver -w 2>/dev/null || true
      rm -rf "${work:?}/$ns"
    fi
    ip netns del "$ns" 2>/dev/null || true
  done
}
trap cleanup EXIT

# A link that can carry an IPv4 address with broadcast: a dummy where the
# kernel has it, else an empty bridge.
add_link() {
  local ns="$1" name="$2"
  ip -n "$ns" link add "$name" type dummy 2>/dev/null || ip -n "$ns" link add "$name" type bridge
}

# Sets ns to a new namespace with its loopback up.
make_ns() {
  ns="tovik-lan-$$-$1"
  made+=("$ns")
  ip netns add "$ns"
  ip -n "$ns" link set lo up
}

run_in() {
  local ns="$1" layout="$2" filter="$3"
  echo "== $layout: $(ip -n "$ns" -o -4 addr | awk '{print $2, $4}' | tr '\n' ' ')"
  if [[ "$mode" == linux ]]; then
    ip netns exec "$ns" env TOVIK_LAN_NETNS="$layout" timeout -k 5 120 "$exe" --gtest_filter="$filter" --gtest_color=no
  else
    mkdir -p "$work/$ns"
    ip netns exec "$ns" env -u DISPLAY WINEPREFIX="$work/$ns" WINEDEBUG=-all \
      WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' TOVIK_LAN_NETNS="$layout" \
      timeout -k 10 300 /usr/lib/wine/wine64 "$exe" --gtest_filter="$filter" --gtest_color=no
  fi
}

make_ns a
add_link "$ns" lan0 && ip -n "$ns" addr add 192.168.1.10/24 dev lan0 && ip -n "$ns" link set lan0 up
add_link "$ns" lan1 && ip -n "$ns" addr add 10.0.0.5/8 dev lan1 && ip -n "$ns" link set lan1 up
add_link "$ns" lan2 && ip -n "$ns" addr add 172.16.0.1/16 dev lan2
add_link "$ns" lan3 && ip -n "$ns" addr add 192.168.1.20/24 dev lan3 && ip -n "$ns" link set lan3 up
run_in "$ns" example 'LanNetns.Example*'

make_ns b
for i in $(seq 0 32); do
  add_link "$ns" "lan$i"
  ip -n "$ns" addr add "10.0.$i.1/24" dev "lan$i"
  ip -n "$ns" link set "lan$i" up
done
run_in "$ns" many 'LanNetns.MoreThan32*'
