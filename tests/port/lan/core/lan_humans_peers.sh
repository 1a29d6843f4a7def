#!/usr/bin/env bash
# Two processes of the humans peer program on 127.0.0.1: the host's human
# appears on the joiner through the compact appearance message, whose bytes
# must equal the struct model's (1024 appearance bytes; 1025 are refused
# before anything is sent), its health change arrives as one 20-byte
# message, the joiner's copy of the host's player state record takes the
# host's later health, item and stance, and the joiner removes the human when
# the host's process leaves.
# Progress goes to stdout and the peers' logs are shown on any failure.
#   lan_humans_peers.sh DIR MODEL MESSAGE_MODEL GENERIC_MODEL -- PEER_COMMAND...
set -euo pipefail
usage="usage: lan_humans_peers.sh DIR MODEL MESSAGE_MODEL GENERIC_MODEL -- PEER_COMMAND..."
dir="${1:?$usage}"
model="${2:?$usage}"
message_model="${3:?$usage}"
generic_model="${4:?$usage}"
shift 4
[[ "${1:-}" == "--" ]] && shift
rm -rf "$dir"
mkdir -p "$dir"

pids=()
names=()
logs_shown=0
show_logs() {
  [[ $logs_shown -eq 1 ]] && return 0
  logs_shown=1
  for name in "${names[@]}"; do
    echo "---- $name log"
    cat "$dir/$name.log" 2>/dev/null || true
  done
}
finish() {
  local status=$?
  if [[ -d "$dir" ]]; then
    touch "$dir/leave" "$dir/quit"
  fi
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    echo "lan_humans_peers.sh failed (status $status)" >&2
    show_logs >&2
  fi
}
trap finish EXIT

start() {
  local name="$1"
  shift
  names+=("$name")
  timeout 150 "$@" >"$dir/$name.log" 2>&1 &
  pids+=($!)
  echo "started $name"
}

# Waits for a file; fails at once when a process that must still run ended.
wait_for() {
  local file="$1"
  shift
  for _ in $(seq 1500); do
    [[ -e "$dir/$file" ]] && return 0
    for i in "$@"; do
      if ! kill -0 "${pids[$i]}" 2>/dev/null; then
        echo "${names[$i]} ended before $file appeared" >&2
        exit 1
      fi
    done
    sleep 0.1
  done
  echo "$file did not appear within 150 s" >&2
  exit 1
}

start host "$@" host "$dir"
wait_for port 0
port="$(tr -d '\r\n' <"$dir/port")"
echo "host port $port"
start joiner "$@" join "$dir" "$port"
for file in host.started joiner.started joiner.created host.sent host.health joiner.health; do
  wait_for "$file" 0 1
  echo "$file"
done
# The host leaves; the joiner sees it go and removes its human.
touch "$dir/leave"
status=0
wait "${pids[0]}" || { echo "host failed" >&2; status=1; }
wait_for joiner.txt 1
echo "joiner.txt"
touch "$dir/quit"
wait "${pids[1]}" || { echo "joiner failed" >&2; status=1; }
pids=()
host="$(tr -d '\r' <"$dir/host.txt")"
joiner="$(tr -d '\r' <"$dir/joiner.txt")"
echo "---- host"; echo "$host"
echo "---- joiner"; echo "$joiner"
key="$(sed -n 's/^key //p' <<<"$host")"
read -r -a fields <<<"$(sed -n 's/^fields //p' <<<"$host")"
python3 "$model" 1024 "$dir/expected.txt" "${fields[@]}"
expected="compact $(tr -d '\r\n' <"$dir/expected.txt")"
expect() {
  if ! grep -qxF -- "$2" <<<"$1"; then
    echo "missing line: $2" >&2
    status=1
  fi
}
expect "$host" "1025 bytes refused: 002c72a0: a compact appearance of more than 0x400 bytes overruns the message"
expect "$joiner" "$expected"
expect "$joiner" "received 1"
expect "$joiner" "human key $key items 5 65535 records 0 19 19"
expect "$joiner" "health 55 messages 1"
expect "$joiner" "health record $key 55 the human's block"
expect "$joiner" "mirror health 55 item 9 stance 3 character health 55 stance 3 slot 2"
expect "$joiner" "play game 1"
expect "$joiner" "removed client 0 entry same"
# Each posted message against the model at the network time its header
# carries (the first word shifted right by two).
generator=00070002
model_line() {
  local wire="$1" name="$2"
  local first=$(( 0x${wire:6:2}${wire:4:2}${wire:2:2}${wire:0:2} ))
  python3 "$message_model" $(( first >> 2 )) "$dir/$name.txt" "$generator"
  sed -n "s/^$name //p" "$dir/$name.txt"
}
spawn_wire="$(sed -n 's/^spawn wire //p' <<<"$joiner")"
play_wire="$(sed -n 's/^play game wire //p' <<<"$joiner")"
if [[ "$spawn_wire" == none || -z "$spawn_wire" || "$play_wire" == none || -z "$play_wire" ]]; then
  echo "the posted messages did not arrive" >&2
  status=1
else
  expect "$joiner" "spawn wire $(model_line "$spawn_wire" spawn)"
  expect "$joiner" "play game wire $(model_line "$play_wire" play_game)"
fi
expect "$joiner" "spawns 1 generator $generator words 3fc00000 c0100000 40400000 3f800000 40800000 40a00000 40c00000 40e00000 41000000 41100000 11223344 00000055"
expect "$host" "host spawns 0"
# The grenade's generic message decoded with struct: stamp word, target key,
# body length, inner ID, then the five body words; the joiner's record must
# carry the same target and words, from client 0, with its journal event.
grenade_wire="$(sed -n 's/^grenade wire //p' <<<"$joiner")"
if [[ -z "$grenade_wire" || "$grenade_wire" == none ]]; then
  echo "the grenade did not arrive" >&2
  status=1
else
  decoded="$(python3 -c '
import struct, sys
data = bytes.fromhex(sys.argv[1])
stamp, target, length, inner = struct.unpack_from("<IIHh", data)
assert (length, inner) == (20, 21), (length, inner)
fields = struct.unpack_from("<5I", data, 12)
print("grenade record client 0 target %08x fields %s remote human 1 events 1"
      % (target, " ".join("%08x" % f for f in fields)))
' "$grenade_wire")"
  expect "$joiner" "$decoded"
  expect "$joiner" "grenade record client 0 target $key fields 0a000006 40800000 40a00000 40c00000 00000099 remote human 1 events 1"
fi
# The weapon message decoded with struct (header, operation, a word, slot,
# value): the joiner's record carries it with its journal event, and its
# take loads the 7 rounds into slot 2 of the human's inventory replica.
weapon_wire="$(sed -n 's/^weapon wire //p' <<<"$joiner")"
if [[ -z "$weapon_wire" || "$weapon_wire" == none ]]; then
  echo "the weapon message did not arrive" >&2
  status=1
else
  weapon="$(python3 -c '
import struct, sys
stamp, target, operation, word, slot, value = struct.unpack("<IIB3xIB3xi", bytes.fromhex(sys.argv[1]))
print("weapon record %08x %d %d %d %d client 0 events 1" % (target, operation, word, slot, value))
' "$weapon_wire")"
  expect "$joiner" "$weapon"
  expect "$joiner" "weapon record $key 3 0 2 7 client 0 events 1"
  expect "$joiner" "weapon taken 1 slot 2 loaded 7"
fi
# The message classes of their own, decoded with struct from their wire
# layouts into their records' field order: the shatter (glass, destroyer),
# the callout (flag, two bytes, words +12, +16, +28, +20, +24) and the label
# (kind byte, three words) and the player sounds' word forms (kind, words
# +32 and +36, byte +40, the name at +16) and byte form (kind, word +32,
# byte +36, the name), each record from client 0 but
# the shatter's, which keeps no client; then the world messages (target key,
# then the fields at +8 on): a lift floor's lock, a checkpoint with its
# label, a hotbox, a trigger event, the NI shuttle's value (which keeps no
# client), a respawn and a checkpoint notice (key, value, respawn flag), and
# objective 40's activation (its state report: the
# objective, active, the key) and success (key, succeeded, the two words,
# the objective it is here); a blast (its five words and two flags, no
# client) and the player's body natives, plain and with a figure (stamp,
# target, value, figure, plain flag); the objective's deactivation, the
# generator's remote enable and disable, an authored NPC's terrain
# activation and deactivation (by their log lines), the character actions
# plain and of the seven typed classes, and the level's end.
typed_kinds=0
while read -r name wire rest; do
  typed_kinds=$((typed_kinds + 1))
  if [[ "$wire" == none ]]; then
    echo "the $name message did not arrive" >&2
    status=1
    continue
  fi
  fields="$(python3 -c '
import struct, sys
name, data = sys.argv[1], bytes.fromhex(sys.argv[2])
if name == "shatter":
    f = struct.unpack("<IIII", data)
    print(f[2], f[3])
elif name == "callout":
    f = struct.unpack("<IIBBBxIIIII", data)
    print(int(f[2] != 0), f[3], f[4], f[5], f[6], f[9], f[7], f[8], "client 0")
elif name in ("sound", "sound_third"):
    f = struct.unpack("<III4x16sIIB7x", data)
    print(f[2], f[4], f[5], f[6], f[3].split(b"\0")[0].decode(), "byte form 0 client 0")
elif name == "sound_stop":
    # The byte form: the byte at +36, no word there.
    f = struct.unpack("<III4x16sIB11x", data)
    print(f[2], f[4], 0, f[5], f[3].split(b"\0")[0].decode(), "byte form 1 client 0")
elif name == "lift":
    f = struct.unpack("<IIIB3x", data)
    print(f[1], f[2], f[3], "client 0")
elif name == "checkpoint":
    f = struct.unpack("<III64s", data)
    print(f[1], f[2], f[3].split(b"\0")[0].decode(), "client 0")
elif name == "hotbox":
    f = struct.unpack("<IIB3xIII", data)
    print(f[1], f[2], f[3], f[4], f[5], "client 0")
elif name == "trigger":
    f = struct.unpack("<IIH2xIII", data)
    print(f[1], f[2], f[3], f[4], f[5], "client 0")
elif name == "shuttle":
    f = struct.unpack("<III", data)
    print(f[1], f[2])
elif name == "respawn":
    f = struct.unpack("<III", data)
    print(f[1], f[2], 1, "client 0")
elif name == "notice":
    f = struct.unpack("<II", data)
    print(f[1], 0, 0, "client 0")
elif name == "char_action":
    f = struct.unpack("<IIBB2x", data)
    print(f[1], f[2], f[3], "client 0 events 1")
elif name in ("object_action", "ignition"):
    # A typed action: target, action, kind, its class, then the words its
    # class copies into the console object (+0x2c on), for the object
    # action the last one from the byte at +24; both journal.
    if name == "object_action":
        f = struct.unpack("<IIBB2xIIIB3x", data)
        words, klass = f[4:8], 0x004E0160
    else:
        f = struct.unpack("<IIBB2xII", data)
        words, klass = f[4:6], 0x004E0180
    print(f[1], f[2], f[3], klass, *words, "client 0 journaled 1")
elif name in ("interaction", "locomotion", "target", "vector", "parameter"):
    # The typed actions whose words the joiner prints whole: the console
    # object the class fills (its words +0x24..+0x5f cleared, the payload
    # bytes copied to their offsets), its thirteen words +0x2c on, and
    # whether (class, kind, action) is in the journal table.
    klass, size, copies = {
        "interaction": (0x004E00E0, 48, [(12, 20, 0x30), (20, 36, 0x40), (36, 48, 0x50)]),
        "locomotion": (0x004E0120, 40, [(12, 28, 0x30), (28, 36, 0x40)]),
        "target": (0x004E01A0, 16, [(12, 16, 0x2C)]),
        "vector": (0x004E0140, 28, [(12, 28, 0x30)]),
        "parameter": (0x004E01C0, 16, [(12, 16, 0x2C)]),
    }[name]
    assert len(data) == size, (name, len(data))
    stamp, target, action, kind = struct.unpack_from("<IIBB", data)
    obj = bytearray(0x60)
    for begin, end, at in copies:
        obj[at:at + end - begin] = data[begin:end]
    if klass == 0x004E00E0:
        struct.pack_into("<f", obj, 0x5C, 1.0)
    if klass == 0x004E0120:
        struct.pack_into("<I", obj, 0x48, int(data[36] != 0))
    journal = {
        (0x004E0120, 12): {0},
        (0x004E00E0, 14): {20, 30, 31, 32, 33, 34, 35, 42},
        (0x004E01C0, 3): {69, 70},
        (0x004E01C0, 1): {3, 4, 57, 61, 67},
        (0x004E0180, 6): {23, 68},
        (0x004E0140, 4): {21, 22, 57, 61},
        (0x004E01A0, 5): {43, 57, 61, 62},
    }
    journaled = klass == 0x004E0160 and kind == 7 or action in journal.get((klass, kind), ())
    print(target, action, kind, klass, "stamp", stamp >> 2, *struct.unpack_from("<13I", obj, 0x2C),
          "client 0 journaled",
          int(journaled))
elif name == "npc":
    f = struct.unpack("<IIB3xIII", data)
    print(f[1], f[2], f[3], f[4], f[5], "object npc")
elif name == "score":
    f = struct.unpack("<IIIII", data)
    print("00316480: cNetScoreMsg for 0x%08x from client 0: State 4 forwards to the empty "
          "remote-player handler; other human states ignore it" % f[2])
elif name == "host_switch":
    f = struct.unpack("<IIB3x", data)
    print(f[1], f[2])
elif name == "activation":
    f = struct.unpack("<IIIB3x", data)
    print(40, 1, f[1])
elif name == "deactivation":
    f = struct.unpack("<II", data)
    print(40, 0, f[1])
elif name in ("enable", "disable"):
    # The generator key and the word at +8, which the receive hands on
    # as the client.
    f = struct.unpack("<III", data)
    print(f[1], f[2], int(name == "enable"))
elif name in ("terrain_0", "terrain_1"):
    # The NPC key and the mode u16 at +10: mode 0 puts the NPC in the
    # NetObjectMgr map, mode 1 takes it out again (so it is there).
    key, mode = struct.unpack_from("<I2xH", data, 4)
    assert len(data) == 12 and mode == int(name[-1]), (name, mode)
    if mode:
        print("00431d60: cNetTerrainActivation(1) for +c 0x%08x: 0042d910 hit" % key)
    else:
        print("0042d790: NPC +c 0x%08x in 0x00582700 (notice 0x00582730 action 2 sent)" % key)
elif name == "end_level":
    # Kind byte, the quit word, the stamp and the key word.
    stamp, target, kind = struct.unpack_from("<IIB", data)
    (quit,) = struct.unpack_from("<I", data, 12)
    assert len(data) == 16
    print(kind, quit, stamp >> 2, target, "client 0")
elif name == "blast":
    f = struct.unpack("<IIIIIIIII", data)
    print(*f[2:7], int(f[7] != 0), int(f[8] != 0))
elif name == "body":
    f = struct.unpack("<III", data)
    print(f[0] >> 2, f[1], f[2], 0, 1, "client 0")
elif name == "body_figure":
    f = struct.unpack("<IIII", data)
    print(f[0] >> 2, f[1], f[2], f[3], 0, "client 0")
elif name == "outcome":
    f = struct.unpack("<IIB3xII16s", data)
    print(f[1], f[2], f[3], f[4], "objective 40")
else:
    f = struct.unpack("<IIB3xIII", data)
    print(f[2], f[3], f[4], f[5], "client 0")
' "$name" "$wire")"
  expect "$joiner" "typed $name $wire record $fields"
done < <(sed -n 's/^typed //p' <<<"$joiner")
# The generator's remote enable and disable leave their lines.
expect "$joiner" "log: 003ff8b0: cEnableMsg for generator $((0x00070002)) (client 2)"
expect "$joiner" "log: 003ff5d0: cDisableMsg for generator $((0x00070002)) (client 3)"
# The authored NPC's terrain activation swapped its controller for the
# remote one through the play's figures.
expect "$joiner" "authored swap 0a000032 kind 2 origin 0"
[[ "$joiner" != *"player sound order not rising"* ]] || { echo "player sound orders do not rise" >&2; status=1; }
[[ $typed_kinds -eq 35 ]] || { echo "$typed_kinds message classes reported, not 35" >&2; status=1; }
# The joiner's AI notice on the host: target key, the two words, client 1.
read -r ai_wire _ <<<"$(sed -n 's/^typed ai //p' <<<"$host")"
if [[ -z "$ai_wire" || "$ai_wire" == none ]]; then
  echo "the AI notice did not arrive" >&2
  status=1
else
  ai="$(python3 -c '
import struct, sys
f = struct.unpack("<IIii", bytes.fromhex(sys.argv[1]))
print(f[1], f[2], f[3], "client 1")
' "$ai_wire")"
  expect "$host" "typed ai $ai_wire record $ai"
fi
# The joiner's other eight AI notices on the host, decoded by their class's
# payload shape: 0 an argument key at +8; 1 the key and a byte at +12; 2
# nothing; 3 two i32 at +8 and +12, each -1 when negative. The argument
# names the shared NPC (0a000031) or no block here.
declare -A ai_receive=([004ff278]=00270030 [004ff270]=00270210 [004ff268]=00270390 [004ff290]=0026fa90
                       [004ff298]=0026f850 [004ff2b0]=0026f610 [004ff2c0]=0026f1d0 [004ff2b8]=0026f400)
ai_kinds=0
while read -r name wire rest; do
  ai_kinds=$((ai_kinds + 1))
  if [[ "$wire" == none ]]; then
    echo "the AI notice $name did not arrive" >&2
    status=1
    continue
  fi
  ai="$(python3 -c '
import struct, sys
descriptor, data = int(sys.argv[1][3:], 16), bytes.fromhex(sys.argv[2])
size, shape = {0x004FF278: (16, 0), 0x004FF270: (8, 2), 0x004FF268: (12, 0), 0x004FF290: (16, 3),
               0x004FF298: (16, 1), 0x004FF2B0: (16, 1), 0x004FF2C0: (12, 0), 0x004FF2B8: (12, 0)}[descriptor]
assert len(data) == size, (hex(descriptor), len(data))
stamp, target = struct.unpack_from("<II", data)
argument, byte, first, second = 0, 0, -1, -1
if shape in (0, 1):
    (argument,) = struct.unpack_from("<I", data, 8)
if shape == 1:
    byte = data[12]
if shape == 3:
    first, second = (w if w >= 0 else -1 for w in struct.unpack_from("<ii", data, 8))
print(target, argument, "npc" if argument == 0x0A000031 else "none", byte, first, second, "client 1")
' "$name" "$wire")"
  expect "$host" "typed $name $wire record $ai"
  # Each leaves its LAN log line naming its receive routine.
  expect "$host" "log: 0x${ai_receive[${name#ai_}]}: AI notice 0x${name#ai_} for 0x${wire:14:2}${wire:12:2}${wire:10:2}${wire:8:2} from client 1"
done < <(sed -n 's/^typed \(ai_[0-9a-f]*\) /\1 /p' <<<"$host")
[[ $ai_kinds -eq 8 ]] || { echo "$ai_kinds more AI notice classes reported, not 8" >&2; status=1; }
expect "$host" "AI notice orders rise 1"
# Every generic kind but the backpack (below), 33 inner IDs: the 32 the host
# sent and the joiner's beam, which goes to the session host. The receiving record carries the
# fields the struct model decodes from the message as it arrived: from
# client 0 on the joiner, about the host's human, about the joiner's own for
# the two kinds the host sends to a human's owner, about the shared NPC for
# the kill statistics, or about no object (key 0) for the agent data, the
# kick, the interactions and the global timer (whose record keeps no key);
# the beam from client 1 about the joiner's human.
joiner_key="$(sed -n 's/^local key //p' <<<"$joiner")"
generic_kinds=0
check_generic() {
  local text="$1" client="$2" name wire rest fields to from
  while read -r name wire rest; do
    generic_kinds=$((generic_kinds + 1))
    if [[ "$wire" == none ]]; then
      echo "the generic message $name did not arrive" >&2
      status=1
      continue
    fi
    fields="$(python3 "$generic_model" --decode "$name" "$wire")"
    to="$key"
    [[ "$name" == force_holster || "$name" == max_active || "$name" == beam ]] && to="$joiner_key"
    [[ "$name" == kill_statistics ]] && to=0a000031
    case "$name" in
      agent_update|kick|display_interact|clear_interact|global_timer) to=00000000 ;;
    esac
    [[ "${fields%% *}" == "$to" ]] || { echo "$name went to ${fields%% *}, not $to" >&2; status=1; }
    # A human flag's record keeps no sending client.
    from=" client $client"
    [[ "$name" == set_flag ]] && from=""
    expect "$text" "generic $name $wire record $fields$from"
  done < <(sed -n 's/^generic //p' <<<"$text")
}
check_generic "$joiner" 0
check_generic "$host" 1
[[ $generic_kinds -eq 33 ]] || { echo "$generic_kinds generic kinds reported, not 33" >&2; status=1; }
# The backpack (inner ID 22 on the console's wire) travels on this wire as
# the engine's own frame: kind byte 3, the sending client, type, owner, the
# backpack key, the key word, the contents. Its contents event carries them.
backpack_wire="$(sed -n 's/^backpack frame \([0-9a-f]*\) .*/\1/p' <<<"$joiner")"
if [[ -z "$backpack_wire" ]]; then
  echo "the backpack did not arrive" >&2
  status=1
else
  backpack="$(python3 -c '
import struct, sys
data = bytes.fromhex(sys.argv[1])
f = struct.unpack_from("<BBBBII", data)
assert f[0] == 3, f
print(*f[1:], *data[12:], "events 1")
' "$backpack_wire")"
  expect "$joiner" "backpack frame $backpack_wire record $backpack"
  [[ "$backpack" == "0 0 1 12582913 $((16#$key)) 1 2 events 1" ]] || { echo "backpack fields $backpack" >&2; status=1; }
fi
[[ $status -eq 0 ]] || exit 1
rm -rf "$dir"
