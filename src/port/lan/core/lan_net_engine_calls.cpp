// The core's native services around the console network code: the delivery
// of the actor pump's snapshot, the sound broadcast and backpack bindings,
// the AI set-up routines that allocate under the console interrupt lock, the
// support routines of the call cases, the generators' and particle
// placements' activations, the HUD, objective, NI and weapon-slot routines,
// the engine objects' teardown, the lobby and level calls, and the packing of
// a message into a buffer.

#include "lan_net_core.h"

#include "client_session_hooks.h"
#include "console_address.h"
#include "console_net.h"
#include "host_slot.h"
#include "human_sync.h"
#include "message_list.h"
#include "net_sending.h"
#include "path_motion.h"
#include "peer_message_rejected.h"
#include "remote_controller.h"
#include "spawned_npc_addresses.h"
#include "lan_net_c_library.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_path_objects.h"
#include "lan_net_system_messages.h"
#include "lan_net_world_receives.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// The snapshot delivery compares this word with +4 of a target and +8 of a message. A mismatch
// means the block is no longer a live one, so its receive routine is not called.
constexpr std::uint32_t kEocHeapTag = 0xBEBAAFDE;
// This and the next three words are addresses of single-byte console flags. They are read with
// width 1 and tested against zero, so a wider read would mix in neighbouring bytes.
constexpr std::uint32_t kEocNetworkGame = 0x005721C8;
constexpr std::uint32_t kEocHosting = 0x005721C0;
constexpr std::uint32_t kEocNetworkReady = 0x005721D0;
constexpr std::uint32_t kEocReceiveBusy = 0x005723C8;
constexpr std::uint32_t kNetNpcReceive = 0x001B3B60;
constexpr std::uint32_t kSnapshotReleaseLine = 430;
constexpr std::uint32_t kThreadRunning = 0x00533880;
constexpr std::uint32_t kLockDepth = 0x00533888;
constexpr std::uint32_t kEocGameHeapAlloc = 0x0036B180;
constexpr std::uint32_t kEocSessionWord = 0x005721A8;
constexpr std::uint32_t kLobbySessionPresent = 0x00572488;
constexpr std::uint32_t kNetMapCount = 0x0055C7A0;
constexpr std::uint32_t kNetMapRootWord = 0x0055C7A4;
constexpr std::uint32_t kSpawnedAiClass = 0x004D9890;
constexpr std::uint32_t kLocalPlayerObject = 0x01D40000;
constexpr std::uint32_t kPortLobby = 0x01D31000;
constexpr std::uint32_t kStreamRegistration = 0x005061C8;
constexpr std::uint32_t kStreamCursor = 0x005061D0;
// The least size that pack_message accepts: the 12 header bytes plus 256 bytes for the payload.
constexpr std::uint32_t kSmallestPackBuffer = 268;
constexpr std::string_view kEocLibrary = "LanNetLibrary";

// The held-weapon callback of a human's weapon step and of the remote
// controller's update: the weapon that the owner's state record names goes
// to the play as a forced change and into the replica's held slot.
std::function<void(std::uint32_t, std::uint32_t)> held_weapon_callback(LanNetCore& core) {
    // The callback holds the core by reference, so it must not be kept beyond the core's life. The
    // item arrives as a raw console word and is cast to signed, so 0xFFFFFFFF becomes -1.
    return [&core](std::uint32_t replica, std::uint32_t item) {
        core.humans().force_held_item(replica, static_cast<std::int32_t>(item));
    };
}

// The engine's live-object removal callbacks the teardown may meet.
constexpr std::uint32_t kHostedRemoveCallbacks[] = {0,          0x0016A450, 0x002128A0,
                                                    0x002C7B20, 0x002D1D50, 0x004321D0,
                                                    0x004375D0, 0x00438C20};

// The console's "unhosted(0x...)" refusal of what a peer sent.
[[noreturn]] void refuse_peer(std::uint32_t address, const std::string& text) {
    // A refusal has its own exception type, which keeps a peer's unusable message apart from this
    // console's own failures, reported through throw_unhosted or std::runtime_error.
    throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): " + text);
}

}  // namespace

// ---------------------------------------------------------------- snapshot

void LanSystemMessages::deliver_snapshot_through(MessageSnapshot& snapshot, std::uint64_t limit) {
    // An action or a receive routine run below could lead back here. The loop works on a reference
    // to the front entry and pops it only afterwards, so a nested delivery would run the same
    // entry again and remove it under the outer loop.
    if (snapshot.delivering) throw std::runtime_error("Recursive LAN message snapshot delivery");
    snapshot.delivering = true;
    // The destructor clears the flag on every way out, also when a handler throws. Without it one
    // failed delivery would make each later one look recursive.
    struct Clear {
        MessageSnapshot& s;
        ~Clear() { s.delivering = false; }
    } clear{snapshot};
    // Entries are taken from the front, up to and including the limit. With orders 3, 5 and 8 and
    // a limit of 5, the first two are delivered and 8 stays queued. Stopping at the first larger
    // order relies on the entries being queued in rising order.
    while (!snapshot.entries.empty()) {
        SnapshotEntry& e = snapshot.entries.front();
        if (limit < e.order) break;
        // An entry with an action stands for a step of the port's own: it skips the liveness tests
        // and has no message to release. It is popped after the action returns, so one that throws
        // stays at the front.
        if (e.action) {
            e.action();
            snapshot.entries.pop_front();
            continue;
        }
        // The flag is read again for each entry, because the handler of an earlier entry may have
        // changed the console's memory.
        const bool network_game = core_.memory.read(kEocNetworkGame, 1) != 0;
        // A zero target short-circuits before its tag is read. An entry that fails this test or
        // the next is not delivered, but its message is still released at the end of the pass.
        const bool target_live = e.target != 0 && core_.memory.read(e.target + 4, 4) == kEocHeapTag;
        // The message's own tag is checked only in a network game; outside one the message counts
        // as live without a look at +8.
        const bool message_live = !network_game || core_.memory.read(e.message + 8, 4) == kEocHeapTag;
        if (target_live && message_live) {
            bool consumed = false;
            // The intercept gets the message first, but only where this console decides: outside a
            // network game or while hosting. If it answers true, the console's own receive routine
            // is skipped.
            if (snapshot.intercept && (!network_game || core_.memory.read(kEocHosting, 1) != 0))
                consumed = snapshot.intercept(e.target, e.message);
            if (!consumed) {
                // The receive routine comes from the target's class table: the first word of the
                // object points to the table, and its entry at +12 is the address to call.
                // Comparing that address with kNetNpcReceive tells a network NPC body from other
                // targets.
                const std::uint32_t receive = core_.memory.read(core_.memory.read(e.target, 4) + 12, 4);
                if (e.net_path && receive == kNetNpcReceive)
                    e.net_path(core_.memory.read(e.target + 12, 4));
                else if (receive == kNetNpcReceive &&
                         core_.memory.read(e.message, 4) != LanNpcTransfer::kActivateNoticeClass &&
                         core_.memory.read(e.message, 4) != LanNpcTransfer::kControlNoticeWord)
                    // Besides the hand-over's two notices the body's own
                    // handler only forwards to the object's child list, which
                    // a network body here has empty: what no script took is
                    // dropped, never the level's end.
                    core_.log_lines.push_back("001b3b60: a queued console message (class 0x" +
                                        hex8_text(core_.memory.read(e.message, 4)) + ") to +c 0x" +
                                        hex8_text(core_.memory.read(e.target + 12, 4)) +
                                        ": no script handler (001b3b60 -> 003cea10 -> 003caca0: "
                                        "empty +0x20 child list, dropped)");
                else
                    host_call(core_, core_.memory, receive, e.target, e.message);
            }
        }
        // The address is copied first because pop_front destroys the entry that e refers to.
        // Popping before the release also means that a release that throws cannot leave the entry
        // queued for a second release. When a handler above throws, neither step is reached and
        // the entry stays at the front with its message unreleased.
        const std::uint32_t message = e.message;
        snapshot.entries.pop_front();
        release_message(core_.memory, core_, message, kSnapshotReleaseLine);
    }
}

// The pump lets a caller merge this snapshot with other ordered work: it asks for the next order,
// then delivers up to a chosen limit. Both functions refer to the snapshot and to this object, so
// the two must outlive the pump.
WorldMessagePump LanSystemMessages::world_message_pump(MessageSnapshot& snapshot) {
    WorldMessagePump pump;
    pump.next_order = [&snapshot]() -> std::optional<std::uint64_t> {
        // An empty snapshot answers with no value instead of 0, since 0 could be the order of a
        // real entry.
        if (snapshot.entries.empty()) return std::nullopt;
        return snapshot.entries.front().order;
    };
    pump.deliver_through = [this, &snapshot](std::uint64_t limit) {
        deliver_snapshot_through(snapshot, limit);
    };
    return pump;
}

// ---------------------------------------------------------------- sounds, backpacks

void LanEngineObjects::broadcast_sound(bool stop, bool play_kind_1, std::int32_t request,
                                 std::string_view name, std::int32_t value,
                                 std::uint32_t owner_key, std::uint8_t byte) {
    // Name characters go one by one to offsets 16 and up. With at most 15 of them the last lands
    // at 30, so byte 31, just before the value at 32, is never taken by the name.
    if (name.size() > 15) throw std::runtime_error("LAN sound: name exceeds the retail field");
    // Each patch is an offset, a width in bytes and a value. The casts keep the bit pattern of
    // negative numbers, so a request of -1 is sent as 0xFFFFFFFF.
    std::vector<WorldMessagePatch> patches{{8, 4, static_cast<std::uint32_t>(request)},
                                           {32, 4, static_cast<std::uint32_t>(value)}};
    for (std::size_t i = 0; i < name.size(); ++i)
        patches.push_back({16 + static_cast<std::uint32_t>(i), 1,
                           static_cast<std::uint8_t>(name[i])});
    // The two forms differ from offset 36 on. A stop has one zero byte there and ignores owner_key
    // and byte, while a play has the four-byte owner key at 36 and the extra byte at 40.
    if (stop) {
        patches.push_back({36, 1, 0});
    } else {
        patches.push_back({36, 4, owner_key});
        patches.push_back({40, 1, byte});
    }
    // The stop case is tested first here and in the routine's choice below, so play_kind_1 has no
    // effect on a stop. Registration and routine must be chosen by the same test, or the message
    // would be announced as one kind and handled as another.
    const std::uint32_t registration = stop ? 0x004F53E0 : play_kind_1 ? 0x004F53D0 : 0x004F53C0;
    const std::uint32_t routine = stop ? 0x0020EA20 : play_kind_1 ? 0x0020EF50 : 0x0020F620;
    // The send runs inside a load transaction, and the counter grows only when send_world_message
    // reports success, so it does not count attempts.
    core_.run_load_transaction([&] {
        if (core_.world_receives().send_world_message(registration, routine, 48, patches, 0, 0xFFFFFFFFu, 0))
            ++sound_messages_sent;
    });
}

// The accessor is a window on three words in console memory, at data + 0, + 4 and + 8. It holds an
// address and this object and no copy, so each read sees the present contents, and both must stay
// valid while the accessor is in use.
PathedStorageAccessor LanPathObjects::pathed_storage(std::uint32_t identifier, std::uint32_t data) {
    PathedStorageAccessor storage;
    storage.read = [this, data](std::uint32_t offset) {
        // Only the three word offsets are accepted. An offset such as 2 or 12 throws before memory
        // is touched, which keeps a wrong caller from reading across words or into whatever
        // follows the block.
        if (offset != 0 && offset != 4 && offset != 8)
            throw std::invalid_argument("Pathed shared read offset");
        return core_.memory.read(data + offset, 4);
    };
    storage.write = [this, data](std::uint32_t offset, std::int32_t value) {
        if (offset != 0 && offset != 4 && offset != 8)
            throw std::invalid_argument("Pathed shared write offset");
        core_.memory.write(data + offset, 4, static_cast<std::uint32_t>(value));
    };
    // The identifier travels along unchanged and plays no part in the reads and writes.
    storage.opaque = identifier;
    return storage;
}

std::uint64_t& LanEngineObjects::bind_backpack_key(std::uint32_t key, std::uint16_t value16,
                                             std::uint32_t value32) {
    // The first binding of a key is kept. Binding key 7 to (1, 20) twice is accepted and yields
    // the same number both times, while a later (2, 20) for that key throws and leaves the stored
    // pair as it was.
    const auto [binding, inserted] = backpack_bindings.try_emplace(key, value16, value32);
    if (!inserted && (binding->second.first != value16 || binding->second.second != value32))
        throw std::runtime_error("LanNetCore: conflicting NetMap backpack binding 0x" +
                                 hex8_text(key));
    // A number is drawn only for a key that has none yet, so repeated bindings do not use up
    // numbers. The result is a reference into the map, which means that a caller's assignment
    // changes the stored number.
    const auto [number, fresh] = backpack_binding_numbers.try_emplace(key, 0);
    if (fresh) number->second = ++next_backpack_binding;
    return number->second;
}

void LanEngineObjects::bind_received_npc(std::uint32_t key, std::uint16_t owner, bool bind) {
    // Unbinding calls the same console routine with a zero block. The NPC's registration and its
    // installed controller are left as they are, so a later bind finds the registered block again.
    if (!bind) {
        host_call(core_, core_.memory, 0x003FB650, key, owner, 0);
        return;
    }
    // An NPC may be bound before anything here has registered it. Registering on demand gives the
    // lookup below a block, and if there is still none, at() throws before any console routine is
    // called.
    if (!core_.object_manager().npc_blocks.contains(key)) core_.object_manager().register_npc(key, 0);
    const std::uint32_t block = core_.object_manager().npc_blocks.at(key);
    host_call(core_, core_.memory, 0x00185940, block, key);
    core_.object_manager().install_remote_controller(block);
    host_call(core_, core_.memory, 0x003FB650, key, owner, block);
    // The binding takes the NetMap slot, whose +16 parks the owner's
    // cNetHuman when it came before the NPC: the block read through the slot
    // would bind the block's own key word (+16) as the record, and the
    // follower would read the owner's position from wherever that points.
    if (const std::uint32_t slot = host_call(core_, core_.memory, 0x003FBB10, key); slot != 0)
        host_call(core_, core_.memory, 0x00185970, block, slot);
}

// ---------------------------------------------------------------- AI set-up

void LanEngineObjects::take_interrupt_lock() {
    // The console routine is called only while the thread-running byte is set, but the depth is
    // counted either way. Nested takes raise it from 0 to 1 to 2, and each needs its own release.
    if (core_.memory.read(kThreadRunning, 1) != 0) host_call(core_, core_.memory, 0x0010DC40, 9);
    core_.memory.write(kLockDepth, 4, core_.memory.read(kLockDepth, 4) + 1);
}

void LanEngineObjects::release_interrupt_lock() {
    // Taking and releasing each look at the thread-running byte for themselves, so it has to keep
    // its value between the two, or the console's pair of routines is called only by half.
    if (core_.memory.read(kThreadRunning, 1) != 0) host_call(core_, core_.memory, 0x0010DCA8, 9);
    core_.memory.write(kLockDepth, 4, core_.memory.read(kLockDepth, 4) - 1);
}

std::uint32_t LanEngineObjects::bind_ai_component(std::uint32_t component, std::uint32_t actor) {
    if (component == 0) throw std::runtime_error("AI component binding: required component is null");
    // The actor is stored before it is tested, so a null actor also serves to clear the
    // component's +48 word. Each way out that does not throw returns 0, so the result does not
    // tell whether a link was made.
    core_.memory.write(component + 48, 4, actor);
    if (actor == 0) return 0;
    const std::uint32_t data = core_.memory.read(actor + 12900, 4);
    // The link is made only for an actor whose +76 word equals the one held at 0049D010 and whose
    // word at +12900 is not zero. For any other actor only the +48 word has changed.
    if (core_.memory.read(actor + 76, 4) != core_.memory.read(0x0049D010, 4) || data == 0) return 0;
    std::uint32_t link = core_.memory.read(component + 24, 4);
    // A component that already has a link record at +24 keeps it and is only tied to the new data.
    // The 12-byte record is allocated once, on the first successful bind.
    if (link == 0) {
        take_interrupt_lock();
        // The guard gives the lock back even if the allocation throws. Its inner scope ends right
        // after the allocation, so the lock covers the heap call and not the filling of the
        // record.
        struct Unlock {
            LanNetCore& core;
            ~Unlock() { core.engine_objects().release_interrupt_lock(); }
        };
        {
            const Unlock unlock{core_};
            link = host_call(core_, core_.memory, kEocGameHeapAlloc, 0, 12, 0x0049C088, 73);
        }
        // The new record is filled before its address is stored in the component. A zero from the
        // heap skips the filling and leaves +24 at 0, so a later bind tries the allocation again.
        if (link != 0) {
            core_.memory.write(link, 4, 0);
            core_.memory.write(link + 4, 4, 0);
            core_.memory.write(link + 8, 4, 0xFFFFFFFFu);
        }
        core_.memory.write(component + 24, 4, link);
    }
    host_call(core_, core_.memory, 0x003D9D30, link, data);
    return 0;
}

std::uint32_t LanEngineObjects::bind_spawned_actor_ai(std::uint32_t base, std::uint32_t actor) {
    if (base == 0) throw std::runtime_error("Spawned actor AI base: required component is null");
    host_call(core_, core_.memory, 0x00230240, base);
    core_.memory.write(base + 68, 4, 0);
    core_.memory.write(base + 72, 4, 0);
    core_.memory.write(base + 76, 4, 0);
    core_.memory.write(base + 80, 1, 1);
    // The class word has to be in place before the call through +160 below, because that call
    // finds its routine through the first word of base. It is also set after the routine at
    // 00230240, so whatever that leaves there is replaced.
    core_.memory.write(base, 4, kSpawnedAiClass);
    // Kind 4 is the default. It stays for a null actor, for an actor without a controller at +88,
    // and for a controller whose routine at table offset +84 answers 0. Otherwise the routine at
    // 003CC950 chooses the kind from the actor.
    std::uint32_t kind = 4;
    if (actor != 0) {
        if (const std::uint32_t controller = core_.memory.read(actor + 88, 4); controller != 0)
            if (host_call(core_, core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 84, 4),
                          controller) != 0)
                kind = host_call(core_, core_.memory, 0x003CC950, actor);
    }
    host_call(core_, core_.memory, core_.memory.read(core_.memory.read(base, 4) + 160, 4), base, kind);
    // 0xBF800000 is the bit pattern of the float -1.0. This word and the two bytes after it are
    // written after the kind has been set, so they hold these values whatever that call stored
    // there.
    core_.memory.write(base + 88, 4, 0xBF800000u);
    core_.memory.write(base + 92, 1, 0);
    core_.memory.write(base + 93, 1, 0);
    return base;
}

std::uint32_t LanEngineObjects::ai_component_present(std::uint32_t list, std::uint32_t value) {
    std::uint32_t any = 0;
    // The list's head is itself laid out as a node at list + 36, whose next link at + 4 is the
    // word at list + 40. In an empty list that word points back to list + 36, the loop does not
    // run and the answer is 0.
    const std::uint32_t sentinel = list + 36;
    // A list whose links never come back to the sentinel is not followed
    // past the game heap's size in nodes.
    std::uint32_t steps = 0;
    for (std::uint32_t node = core_.memory.read(list + 40, 4); node != sentinel;
         node = core_.memory.read(node + 4, 4)) {
        // A null link and a walk of more than 131072 nodes are both refused, since either means
        // the chain is broken and would otherwise lead to a read near address 0 or to an endless
        // loop.
        if (node == 0 || ++steps > 0x20000)
            LanNetCore::throw_unhosted(0x003CACA0, "an AI component list that does not return to its head");
        const std::uint32_t element = core_.memory.read(node + 8, 4);
        // The walk does not stop at the first hit: each element's routine is called, and the low
        // bytes of the answers are combined. An answer of 0x100 has a low byte of 0 and so counts
        // as absent.
        any |= host_call(core_, core_.memory, core_.memory.read(core_.memory.read(element, 4) + 12, 4), element,
                         value) &
               0xFF;
    }
    return any != 0 ? 1 : 0;
}

LanObjectManager::ObjectivePosition LanObjectManager::find_objective_node(ObjectivePosition first,
                                                              ObjectivePosition end,
                                                              std::uint32_t block) {
    // The search is linear because it goes by the block in the entry's value, which the container
    // is not ordered by. If none matches the result is end, which the caller must test before
    // using it.
    return std::find_if(first, end, [&](const auto& entry) { return entry.second.block == block; });
}

std::uint32_t LanEngineObjects::npc_info_owner_byte(std::uint32_t key_address) {
    const std::uint32_t record = host_call(core_, core_.memory, 0x004361C0, key_address, 0);
    // The answer for a missing record lies outside the byte range of 0 to 255, so it cannot be
    // mistaken for an owner.
    return record == 0 ? 0xFFFFFFFEu : core_.memory.read(record + 4, 1);
}

// ---------------------------------------------------------------- support routines

std::uint32_t LanEngineObjects::local_owner_id() {
    if (core_.memory.read(kEocNetworkGame, 1) == 0) return 0;
    return core_.npc_transfer().npc_local_slot();
}

std::uint32_t LanEngineObjects::controller_kind(std::uint32_t block) {
    const std::uint32_t controller = core_.memory.read(block + 88, 4);
    // No controller gives 0xFFFFFFFF, while a real answer is cut to its low byte and stays within
    // 0 to 255, so the two cannot collide.
    if (controller == 0) return 0xFFFFFFFFu;
    return host_call(core_, core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 136, 4), controller) &
           0xFF;
}

std::string LanEngineObjects::read_console_string(std::uint32_t address, std::uint32_t max_length) {
    std::string text;
    // Reading stops at the first zero byte or after max_length bytes. A text that fills the whole
    // field without a terminator therefore comes back complete, and nothing beyond the field is
    // read.
    for (std::uint32_t i = 0; i < max_length; ++i) {
        const auto c = static_cast<char>(core_.memory.read(address + i, 1));
        if (c == 0) break;
        text += c;
    }
    return text;
}

void LanEngineObjects::make_ai_controlled(std::uint32_t block, std::uint32_t key) {
    // The first call works on the block and the second on the key, so both arguments have to name
    // the same NPC.
    core_.npc_transfer().make_ai_controller_again(block);
    core_.npc_transfer().swap_npc_controller({key, 1, 0});
}

bool LanEngineObjects::check_netmap_creations(std::uint32_t node, std::uint32_t& counter) {
    // The counter is shared by the whole recursion and counts visited nodes, not depth. An empty
    // subtree is acceptable and adds nothing.
    if (node == 0) return true;
    // A tree that runs on past every node the heap could hold is not one.
    if (++counter > core_.c_library().heap_allocated.size() + 1) return false;
    // The word at +28 must be the exact start of an allocated heap block of at least 1072 bytes;
    // an address inside a block is not found.
    const std::uint32_t queued = core_.memory.read(node + 28, 4);
    const auto block = core_.c_library().heap_allocated.find(queued);
    // The owner is the top byte of the node's key word. A key of 0x02000010 gives owner 2, which
    // is accepted, while 0x00000010 and 0x05000010 give 0 and 5 and are refused.
    const std::uint32_t owner_byte = core_.memory.read(node + 12, 4) >> 24;
    const bool acceptable = core_.memory.read(node + 16, 4) == 0 && core_.memory.read(node + 24, 1) == 1 &&
                            core_.memory.read(node + 20, 4) <= 3 && owner_byte >= 1 && owner_byte <= 4 &&
                            block != core_.c_library().heap_allocated.end() && block->second >= 1072;
    // The first unacceptable node ends the walk, so the counter is a full node count only when the
    // result is true.
    return acceptable && check_netmap_creations(core_.memory.read(node, 4), counter) &&
           check_netmap_creations(core_.memory.read(node + 4, 4), counter);
}

void LanEngineObjects::require_clean_netmap() {
    const std::uint32_t count = core_.memory.read(kNetMapCount, 4);
    const std::uint32_t root = core_.memory.read(kNetMapRootWord, 4);
    // An empty map needs a zero root as well as a zero count. A map that is not empty still passes
    // if each node meets the test above and the walk finds exactly the stored count: a count of 3
    // over a tree of two nodes is refused.
    bool clean = root == 0;
    if (count != 0) {
        std::uint32_t counter = 0;
        clean = root != 0 && check_netmap_creations(root, counter) && counter == count;
    }
    if (!clean)
        throw std::runtime_error(
            "LAN level load requires previous world network cleanup before objective ID reuse");
}

void LanEngineObjects::set_lobby_session_flag(std::uint8_t value) {
    core_.memory.write(kLobbySessionPresent, 1, value);
}

// ---------------------------------------------------------------- character state

namespace {

// Offset in a character's block of the word that holds the address of its network object; 0 there
// means that it has none and nothing can be published.
constexpr std::uint32_t kCharacterNetObject = 0x3584;

// The block of a character key: the local player's, a listed remote human's
// with a block, else a registered NPC's; 0 for none.
std::uint32_t character_block(LanNetCore& core, std::uint32_t key) {
    // Key 0 is turned away first, so it cannot match a local player key that is still 0. After
    // that the order of the lookups decides: local player, remote humans, then NPCs.
    if (key == 0) return 0;
    if (key == core.object_manager().local_player_key()) return kLocalPlayerObject;
    for (const RemoteHuman& human : core.humans().remote_humans)
        if (human.key == key && human.block != 0) return human.block;
    const auto npc = core.object_manager().npc_blocks.find(key);
    return npc == core.object_manager().npc_blocks.end() ? 0 : npc->second;
}

// A remote human whose block is not built yet (its announcement came,
// its arrival not), or one that has left while its figure here still
// plays out its last frame: the other console's timing, not a fault of
// this one, so there is nothing to mirror and the level goes on.
std::string character_without_block_line(const char* routine, const char* what, std::uint32_t key) {
    return std::string(routine) + ": no character block of key 0x" + hex8_text(key) +
           " here (not arrived or gone): its " + what + " is not mirrored";
}

}  // namespace

void LanEngineObjects::mirror_invulnerability(std::uint32_t key, bool value, bool publish) {
    const std::uint32_t block = character_block(core_, key);
    // Key 0 names no character at all and is an error of the caller, so it throws. A real key
    // without a block is only logged below, because the character may not have arrived yet or may
    // already have left.
    if (block == 0 && key == 0)
        LanNetCore::throw_unhosted(0x001B8740, "invulnerability mirror for an unregistered actor key (0x" +
                                       hex8_text(key) + ")");
    if (block == 0) {
        core_.log_lines.push_back(character_without_block_line("001b8740", "invulnerability", key));
        return;
    }
    // The character's own byte is written in each case that has a block, even outside a network
    // game. The copy at +0x34 of the network object follows only when publish is set and the game
    // is a network one.
    core_.memory.write(block + 0x33A4, 1, value ? 1 : 0);
    if (core_.memory.read(kEocNetworkGame, 1) == 0 || !publish) return;
    if (const std::uint32_t object = core_.memory.read(block + kCharacterNetObject, 4); object != 0)
        core_.memory.write(object + 0x34, 1, value ? 1 : 0);
}

void LanEngineObjects::mirror_ladder_slide(std::uint32_t key, bool value, bool publish) {
    const std::uint32_t block = character_block(core_, key);
    if (block == 0 && key == 0)
        LanNetCore::throw_unhosted(0x001AB8F8, "ladder-slide mirror for an unregistered actor key (0x" +
                                       hex8_text(key) + ")");
    if (block == 0) {
        core_.log_lines.push_back(character_without_block_line("001ab8f8", "ladder slide", key));
        return;
    }
    core_.memory.write(block + 0x31B5, 1, value ? 1 : 0);
    if (core_.memory.read(kEocNetworkGame, 1) == 0 || !publish) return;
    if (const std::uint32_t object = core_.memory.read(block + kCharacterNetObject, 4); object != 0) {
        // One bit of a shared byte is changed, so the byte is read first and the rest kept: 0x91
        // becomes 0xB1 when the slide starts and 0x91 again when it ends. pack_character_state
        // keeps this bit when it rebuilds the byte.
        const std::uint32_t bits = core_.memory.read(object + 0x50, 1);
        core_.memory.write(object + 0x50, 1, value ? bits | 0x20 : bits & ~0x20u);
    }
}

void LanEngineObjects::set_character_word_30(std::uint32_t key, std::uint16_t value) {
    // Unlike the two mirrors above, this writes only to the network object and never to the
    // character's block, so outside a network game there is nothing to do.
    if (core_.memory.read(kEocNetworkGame, 1) == 0) return;
    std::uint32_t block = 0;
    if (key != 0 && key == core_.object_manager().local_player_key()) {
        block = kLocalPlayerObject;
    } else {
        // The first listed human with this key and a block is used. A listed human whose block is
        // still 0 is passed over, and only then is the key looked up among the NPCs.
        for (const RemoteHuman& human : core_.humans().remote_humans)
            if (human.key == key && human.block != 0 && block == 0) block = human.block;
        if (block == 0) block = core_.npc_control().npc_block_of_key(key);
    }
    if (const std::uint32_t object = core_.memory.read(block + kCharacterNetObject, 4); object != 0)
        core_.memory.write(object + 0x30, 2, value);
}

void LanEngineObjects::pack_character_state(std::uint32_t object, std::int32_t flags, std::uint8_t b,
                                      bool c, bool d, bool e) {
    const std::uint32_t old_bits = core_.memory.read(object + 0x50, 1);
    // Bits 0xB0 of the old byte survive, among them the 0x20 of the ladder slide, and the other
    // five are built anew. An old byte of 0xB7 with flags 1, b 0x10, d and e true and c false
    // gives 0x01 + 0xB0 + 0x02 + 0x08 = 0xBB.
    std::uint32_t bits = (static_cast<std::uint32_t>(flags) & 1) | (old_bits & 0xB0);
    if ((b & 0x10) != 0) bits |= 0x02;
    if (c) bits |= 0x04;
    if (d) bits |= 0x08;
    // This bit is inverted compared with the others: it is set when e is false.
    if (!e) bits |= 0x40;
    core_.memory.write(object + 0x50, 1, bits);
    const std::uint32_t old_code = core_.memory.read(object + 0x51, 1);
    std::uint32_t code = old_code;
    // The top bit of flags is tested first through the sign, so 0xC0000000 gives 12 and not 11.
    // When neither high bit is set, a code of 11 or 12 moves on to 13, and any other code stays.
    // Flags of 0x40000000 followed by 0 thus give 11, then 13, and 13 remains on later calls.
    if (flags < 0)
        code = 12;
    else if ((flags & 0x40000000) != 0)
        code = 11;
    else if (old_code == 11 || old_code == 12)
        code = 13;
    core_.memory.write(object + 0x51, 1, code);
}

// ---------------------------------------------------------------- authority, packing

bool LanEngineObjects::has_authority() {
    // Outside a network game this console decides everything itself, so the hosting byte matters
    // only while the network-game byte is set.
    return core_.memory.read(kEocNetworkGame, 1) == 0 || core_.memory.read(kEocHosting, 1) != 0;
}

// A slot word of 0x0ffffffe or more is a joiner's bookkeeping (connected,
// level information sent or still to send), never a running deadline.
bool LanEngineObjects::join_reservation_active() {
    return join_deadline_pending(core_.memory) != 0;
}

void LanSystemMessages::release_received_message(std::uint32_t message, std::uint32_t tag) {
    release_message(core_.memory, core_, message, tag);
}

std::int32_t LanEngineObjects::pack_message(LevelLoadMemory& m, std::uint32_t message,
                                      std::uint32_t header, std::uint32_t out, std::uint32_t size,
                                      std::uint32_t buffer) {
    // A buffer that is too small or null is turned down before anything is written, so the
    // caller's memory and the stream cursor are unchanged after this -1.
    if (size < kSmallestPackBuffer || buffer == 0) return -1;
    write_message_header(m, core_, message, header, size, buffer);
    const std::uint32_t klass = m.read(message, 4);
    // The class table's routine at +0x1C supplies the two-byte header field at +10. It is called
    // before the cursor is moved, so anything it does with the stream does not land in this
    // buffer.
    m.write(buffer + 10, 2, host_call(core_, m, m.read(klass + 0x1C, 4), message));
    // The payload writer finds its destination through one global cursor. The old value is saved
    // and put back both on success and on a throw, so that a pack begun during another stream
    // operation leaves the outer one where it was.
    const std::uint32_t saved = m.read(kStreamCursor, 4);
    m.write(kStreamCursor, 4, buffer + 12);
    try {
        host_call(core_, m, m.read(klass + 0x18, 4), message);
    } catch (...) {
        m.write(kStreamCursor, 4, saved);
        throw;
    }
    const std::uint32_t cursor = m.read(kStreamCursor, 4);
    m.write(kStreamCursor, 4, saved);
    // A payload writer that ran past the buffer has corrupted what follows;
    // what it wrote is not sent.
    if (cursor < buffer + 12 || cursor - buffer > size)
        LanNetCore::throw_unhosted(0x002823E0, "a message payload that ran past its pack buffer");
    // The stored length leaves out the 12 header bytes, while the returned one includes them: a
    // cursor at buffer + 40 stores 28 and returns 40.
    m.write(buffer + 8, 2, cursor - buffer - 12);
    // A null out also yields -1, though the buffer has been filled by now, so -1 does not mean
    // that the buffer is unchanged.
    if (out == 0) return -1;
    m.write(out, 4, m.read(kStreamRegistration, 4));
    return static_cast<std::int32_t>(cursor - buffer);
}

// ---------------------------------------------------------------- console routines

namespace {

// A receive routine sets the busy byte when it is clear and clears it when
// done; its message is applied only while the network is ready. Its length
// was checked at the door, from its row.
std::uint32_t receive_when_ready(LevelLoadMemory& m, const std::function<void()>& apply) {
    if (m.read(kEocReceiveBusy, 1) == 0) m.write(kEocReceiveBusy, 1, 1);
    // A message that comes while the network is not ready is dropped without a trace, because the
    // answer is 12 in either case and the caller sees it as consumed.
    if (m.read(kEocNetworkReady, 1) != 0) apply();
    m.write(kEocReceiveBusy, 1, 0);
    return 12;
}

}  // namespace

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanEngineObjects::handlers() {
    // The table is static, so the returned span stays valid after the call. Several addresses
    // share one serving method, which tells them apart by the address it is given; a new row on
    // such a method needs a matching test there, or it falls into the second case.
    static constexpr LanHandler kHandlers[] = {
        {npc_spawned::kAiComponentBinding, lan_serve<&LanEngineObjects::serve_bind_ai_component>},
        {npc_spawned::kSpawnedActorAiBase,
         lan_serve<&LanEngineObjects::serve_bind_spawned_actor_ai>},
        {0x003CACA0, lan_serve<&LanEngineObjects::serve_ai_component_present>},
        {0x002212D0, lan_serve<&LanEngineObjects::serve_002212d0>},
        {0x00221420, lan_serve<&LanEngineObjects::serve_002212d0>},
        {0x01D38F10, lan_serve<&LanEngineObjects::serve_01d38f10>},
        {0x01D38F14, lan_serve<&LanEngineObjects::serve_01d38f10>},
        {0x01D38F30, lan_serve<&LanEngineObjects::serve_01d38f30>},
        {0x003CE810, lan_serve<&LanEngineObjects::serve_003ce810>},
        {0x003CE7D0, lan_serve<&LanEngineObjects::serve_003ce810>},
        {0x01D38F24, lan_serve<&LanEngineObjects::serve_01d38f24>},
        {0x01D38F28, lan_serve<&LanEngineObjects::serve_01d38f24>},
        {0x00228FE0, lan_serve<&LanEngineObjects::serve_00228fe0>},
        {0x00228FF0, lan_serve<&LanEngineObjects::serve_00228fe0>},
        {0x00324000, lan_serve<&LanEngineObjects::serve_hud_objective_removal>},
        {0x0023F680, lan_serve<&LanEngineObjects::serve_ni_event_camera>},
        {0x0023F9A0, lan_serve<&LanEngineObjects::serve_ni_shuttle>},
        {0x001350E0, lan_serve<&LanEngineObjects::serve_001350e0>},
        {0x00440370, lan_serve<&LanEngineObjects::serve_receive_level_info_msg>},
        {0x00429200, lan_serve<&LanEngineObjects::serve_00429200>},
        {0x002EC2A8, lan_serve<&LanEngineObjects::serve_engine_object_release>},
        {0x002EC340, lan_serve<&LanEngineObjects::serve_engine_world_teardown>},
        {0x0042B2D0, lan_serve<&LanEngineObjects::serve_end_network_game>},
        {0x0042A680, lan_serve<&LanEngineObjects::serve_stop_engine_thread>},
        {0x001B2D20, lan_serve<&LanEngineObjects::serve_sync_human_weapon>},
        {0x002D83C0, lan_serve<&LanEngineObjects::serve_remote_controller_update>},
        {0x002823E0, lan_serve<&LanEngineObjects::serve_pack_message>},
    };
    return kHandlers;
}

// The AI set-up.
std::optional<std::uint32_t> LanEngineObjects::serve_bind_ai_component(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    return bind_ai_component(a0, a1);
}

std::optional<std::uint32_t> LanEngineObjects::serve_bind_spawned_actor_ai(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    return bind_spawned_actor_ai(a0, a1);
}

std::optional<std::uint32_t> LanEngineObjects::serve_ai_component_present(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    return ai_component_present(a0, a1);
}

// Generators and particle placements.
std::optional<std::uint32_t> LanEngineObjects::serve_002212d0(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    // The key read from the block must lead back to this same block. That refuses a block that is
    // no generator as well as an old one whose key now belongs to another.
    if (core_.object_manager().generator_block(key) != a0)
        LanNetCore::throw_unhosted(address, "a generator activation on an unregistered generator");
    if (!generator_activation)
        LanNetCore::throw_unhosted(address, "a generator activation without the play's generators");
    // 002212D0 activates, and the other row of this method, 00221420, deactivates. The play is
    // told first and the block's byte at +0x2D follows, so a callback that throws leaves the byte
    // unchanged.
    const bool active = address == 0x002212D0;
    generator_activation(key, active);
    m.write(a0 + 0x2D, 1, active ? 1 : 0);
    return 0u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_01d38f10(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const bool enable = address == 0x01D38F10;
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    // The refusal names 00220E60 or 00220D00 and not the address that was called, which is worth
    // knowing when a log is searched for it.
    if (!generator_remote_enable)
        LanNetCore::throw_unhosted(enable ? 0x00220E60 : 0x00220D00,
                                   std::string("a generator's remote ") +
                                       (enable ? "enable" : "disable") +
                                       " without the play's generators");
    core_.log_lines.push_back(
        std::string(enable ? "003ff8b0: cEnableMsg" : "003ff5d0: cDisableMsg") + " for generator " +
        std::to_string(key) + " (client " + std::to_string(a1) + ")");
    // This passes the request on for one client only and leaves the block's +0x2D byte alone,
    // unlike the local activation above.
    generator_remote_enable(key, a1, enable);
    return 0u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_01d38f30(LevelLoadMemory& m, std::uint32_t,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (core_.object_manager().generator_block(m.read(a0 + 0x0C, 4)) != a0)
        LanNetCore::throw_unhosted(0x0021DA70, "a non-generator SendCreated object");
    // The object is sent by its key, so the check above matters: a block that is no registered
    // generator would announce some other object's key or none.
    core_.level_network().send_generator_created(m.read(a0 + 0x0C, 4), a1);
    return 1u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_003ce810(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    const auto placement = core_.object_manager().placement_blocks.find(key);
    // Both a key that is unknown and a key that belongs to a different block are refused, and the
    // test for end has to come first because the iterator is used in the second half.
    if (placement == core_.object_manager().placement_blocks.end() || placement->second != a0)
        LanNetCore::throw_unhosted(address,
                                   "a particle presence virtual on an unregistered placement");
    if (!placement_activation)
        LanNetCore::throw_unhosted(address, "a particle activation without the play's placements");
    const bool active = address == 0x003CE810;
    // As with the generators, the play's callback runs before the block's byte is written, so the
    // two agree if the callback throws.
    placement_activation(key, active);
    m.write(a0 + 0x2D, 1, active ? 1 : 0);
    return 0u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_01d38f24(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const bool enable = address == 0x01D38F24;
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    if (!placement_remote_enable)
        LanNetCore::throw_unhosted(enable ? 0x001C5650 : 0x001C5660,
                                   std::string("a particle placement's remote ") +
                                       (enable ? "enable" : "disable") +
                                       " without the play's placements");
    core_.log_lines.push_back(
        std::string(enable ? "003ff8b0: cEnableMsg" : "003ff5d0: cDisableMsg") +
        " for particle placement " + std::to_string(key));
    // The counter takes in enables and disables alike and grows before the callback, so it
    // includes a call whose callback throws.
    ++placement_remote_toggles;
    placement_remote_enable(key, enable);
    return 0u;
}

// Objectives, HUD objective removals and NI events.
std::optional<std::uint32_t> LanEngineObjects::serve_00228fe0(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // The routine is handed only the block's address, while the objectives are filed under another
    // key, so the entry has to be searched for by its block.
    const auto found =
        LanObjectManager::find_objective_node(core_.object_manager().objective_blocks.begin(),
                                              core_.object_manager().objective_blocks.end(), a0);
    if (found == core_.object_manager().objective_blocks.end())
        LanNetCore::throw_unhosted(address, "an objective virtual on an unregistered objective");
    // 00228FF0 reports state 1 and 00228FE0 state 0. The block gets the state at once, and the
    // report is queued with both the container's key and the entry's own key.
    const std::uint8_t state = address == 0x00228FF0 ? 1 : 0;
    m.write(a0 + 0x25, 1, state);
    objective_state_reports.push_back({found->first, state, found->second.key});
    ++objective_state_report_count;
    return 0u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_hud_objective_removal(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a2 = arg(args, 2);
    const std::uint32_t a3 = arg(args, 3);
    return receive_when_ready(m, [&] {
        // The removal is only queued here and not carried out. The second value is cut to its low
        // 16 bits, so an argument of 0x00010003 is stored as 3.
        pending_hud_objective_removals.push_back(
            {m.read(a3 + 8, 4), static_cast<std::uint16_t>(a2)});
    });
}

std::optional<std::uint32_t> LanEngineObjects::serve_ni_event_camera(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a3 = arg(args, 3);
    // The missing receiver is noticed only inside the applied part, so before the network is ready
    // the message is dropped without an error.
    return receive_when_ready(m, [&] {
        if (!ni_event_camera_receiver)
            LanNetCore::throw_unhosted(address, "the NI event camera receiver is not installed");
        ni_event_camera_receiver(m.read(a3 + 4, 4), m.read(a3 + 8, 1) != 0);
    });
}

std::optional<std::uint32_t> LanEngineObjects::serve_ni_shuttle(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a3 = arg(args, 3);
    // In contrast to the camera event, a message without a receiver is kept in the pending list in
    // the order of arrival, so one that comes before the receiver is installed is not lost.
    return receive_when_ready(m, [&] {
        const std::uint32_t v1 = m.read(a3 + 4, 4);
        const std::uint32_t v2 = m.read(a3 + 8, 4);
        if (ni_shuttle_receiver)
            ni_shuttle_receiver(v1, v2);
        else
            pending_ni_shuttles.emplace_back(v1, v2);
    });
}

// The level and the lobby.
std::optional<std::uint32_t> LanEngineObjects::serve_001350e0(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    // The host is checked on each call, and the address and arguments are then handed over
    // unchanged, so the host's answer is also this routine's answer.
    if (core_.level_network().level_load_host == nullptr)
        LanNetCore::throw_unhosted(address,
                                   "the level load of a network game (005721c8 set) is not "
                                   "hosted by the port's play");
    return core_.level_network().level_load_host->call(m, address, args);
}

std::optional<std::uint32_t> LanEngineObjects::serve_receive_level_info_msg(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a3 = arg(args, 3);
    // The receive reads the level word at +8 and answers 12 consumed
    // (the door refused a shorter message).
    // Only the lobby's screens show a level's info: a peer's message
    // while none is up (in a level) has nothing to go to.
    if (!level_info_gui)
        refuse_peer(address, "a NetLevelInfoMsg (level " + std::to_string(m.read(a3 + 8, 4)) +
                                 ") in the network core: its GuiWidget_SendMessage"
                                 "(canvas, 0x1e) has no GUI here");
    const LanNetCore::StackFrame frame(core_, 0x200);
    return receive_level_info_msg(m, a3, level_info_gui);
}

std::optional<std::uint32_t> LanEngineObjects::serve_00429200(LevelLoadMemory& m, std::uint32_t,
                                                              std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const std::uint32_t a2 = arg(args, 2);
    // The target routine takes its arguments in another order: the first two are swapped, a fixed
    // 0xFFFFFFFF is put in third place and the third moves to the fourth.
    const std::uint32_t words[] = {a1, a0, 0xFFFFFFFFu, a2};
    return core_.call(m, 0x003FB020, words);
}

// Engine objects.
std::optional<std::uint32_t> LanEngineObjects::serve_engine_object_release(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const LanNetCore::StackFrame frame(core_, 0x200);
    const std::uint32_t r =
        host_slot(core_.library_.hne_library_call, kEocLibrary, "hne_library_call", address)(
            m, core_, address, args, frame.top());
    // The library's result is logged and returned as it is; an error code does not stop the caller
    // here.
    core_.log_lines.push_back("002ec2a8: the HNE object " + hex8_text(a0) + " released (" +
                              hex8_text(r) + ")");
    return r;
}

std::optional<std::uint32_t> LanEngineObjects::serve_engine_world_teardown(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t>) {
    // Both bytes have to be 1 before the object tables are looked at. The two early answers, 17
    // and 43, are given before anything has been changed.
    if (m.read(0x0048C4D7, 1) != 1) return 17u;
    if (m.read(0x0048C4DC, 1) != 1) return 43u;
    // The work is done in two passes. The first checks each live handle and only collects it, so
    // an object that cannot be handled throws while the world is still whole, and not after half
    // of it has been removed.
    std::vector<std::uint32_t> live;
    for (std::uint32_t h = 0; h < 4096; ++h) {
        if (m.read(0x0058C178 + h, 1) != 2) continue;
        // The object table has one word for each handle, so handle 3 is read at 005880B0 + 12 =
        // 005880BC.
        const std::uint32_t object = m.read(0x005880B0 + 4 * h, 4);
        if (object == 0 || m.read(0x0048C450, 4) > 3)
            LanNetCore::throw_unhosted(address,
                                       "a live handle without an object in the current HNE world");
        const std::uint32_t klass = m.read(object, 1);
        // The callback table has 16 words from 0058C138 and ends at 0058C178, where the handle
        // states begin. Class 16 would take state bytes for a callback address.
        if (klass > 15)
            LanNetCore::throw_unhosted(address, "a live object with an unregistered class");
        const std::uint32_t remove = m.read(0x0058C138 + 4 * klass, 4);
        // A class without a callback has 0 in the table, which is in the accepted list, so such an
        // object is removed like the others.
        if (std::find(std::begin(kHostedRemoveCallbacks), std::end(kHostedRemoveCallbacks),
                      remove) == std::end(kHostedRemoveCallbacks))
            LanNetCore::throw_unhosted(
                address, "a live object's unhosted remove callback 0x" + hex8_text(remove));
        live.push_back(h);
    }
    // A nonzero answer ends the teardown with 43 before the first object is removed.
    if (host_call(core_, m, 0x00302260, 0x005253F0, 0) != 0) return 43u;
    for (const std::uint32_t h : live) host_call(core_, m, 0x002DEA68, h);
    // All the states are cleared, including those the removal did not visit because they were not
    // 2. If the closing call below fails, the answer is 43 although the objects are already gone.
    for (std::uint32_t h = 0; h < 4096; ++h) m.write(0x0058C178 + h, 1, 0);
    return host_call(core_, m, 0x003023D8, 0x005253F0, 0) == 0 ? 0u : 43u;
}

std::optional<std::uint32_t> LanEngineObjects::serve_end_network_game(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t>) {
    // This is the network-ready byte that receive_when_ready tests. It is cleared before the
    // teardown, so a message received from here on is no longer applied to objects that are being
    // removed.
    m.write(0x005721D0, 1, 0);
    m.write(0x005723F8, 1, 0);
    m.write(0x00572408, 1, 1);
    m.write(0x00572400, 1, 0);
    m.write(0x00497540, 1, 0);
    // The call goes to the address that serve_engine_world_teardown answers for. Its result is
    // passed on, and the byte at 005721B8 is set even when that result is 17 or 43, but not when
    // the teardown throws.
    const std::uint32_t r = core_.call(m, 0x002EC340, {});
    m.write(0x005721B8, 1, 1);
    return r;
}

std::optional<std::uint32_t> LanEngineObjects::serve_stop_engine_thread(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t>) {
    const LanNetCore::StackFrame frame(core_, 0x200);
    const std::uint32_t s = frame.top();
    const std::uint32_t engine = m.read(0x00572510, 4);
    // Two records are fetched into the frame, 48 bytes apart: the engine thread's at s - 128 and
    // the other thread's at s - 176. The words compared below, at s - 104 and s - 152, are the
    // same field at +24 of each, taken as signed numbers.
    host_call(core_, m, 0x0010D060, engine, s - 128);
    host_call(core_, m, 0x0010D060, m.read(0x00572520, 4), s - 176);
    if (static_cast<std::int32_t>(m.read(s - 152, 4)) >=
        static_cast<std::int32_t>(m.read(s - 104, 4)))
        host_call(core_, m, 0x0010CFF0, engine, 0);
    // The stop request has to be set before the thread is woken, or the thread could run, find no
    // request and go back to waiting.
    m.write(0x00572530, 1, 1);
    const std::uint32_t woken = host_call(core_, m, 0x0010E010, engine);
    host_call(core_, m, 0x0010E1C0, 10);
    // The emulated thread ends within its next passes; a thread
    // that never sets its ended byte is not waited for forever.
    for (std::uint32_t waits = 0; woken == engine && m.read(0x00572500, 1) == 0; ++waits) {
        if (waits >= 1000)
            LanNetCore::throw_unhosted(address,
                                       "the HNE thread did not end after its stop request");
        host_call(core_, m, 0x0010E1C0, 10);
    }
    // The request is taken back only after the wait, since the thread may still be reading it
    // until then. Clearing the bytes here lets a later start begin from the same state.
    m.write(0x00572530, 1, 0);
    m.write(0x00572528, 1, 0);
    m.write(0x00572508, 4, 0);
    m.write(0x00572500, 1, 0);
    // From here on the interrupt lock methods no longer call the console's routines and only count
    // the depth.
    m.write(kThreadRunning, 1, 0);
    return 0u;
}

// A human's weapon step: a mirror's wanted weapon reaches this
// console's replica and the play through the same held-item callback
// as the remote controller's, so the figure holds what its owner's
// state record names.
std::optional<std::uint32_t> LanEngineObjects::serve_sync_human_weapon(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // The frame object sets aside console stack for the call and must stay in scope until it has
    // returned, which is why it is named though it is not used again here.
    const LanNetCore::StackFrame frame(core_, 0x200);
    sync_human_weapon(m, core_, a0, held_weapon_callback(core_));
    return 0u;
}

// A remote human's controller follows its owner's state record: the
// weapon it holds there reaches this console's replica and the play
// as a forced held-item change, and the state itself reaches the
// play as one record it replays on the figure. The actions the
// controller posts after that are the record's, so they are not
// relayed a second time.
std::optional<std::uint32_t> LanEngineObjects::serve_remote_controller_update(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const LanNetCore::StackFrame frame(core_, 0x200);
    const bool relaying = core_.journal().relay_suppressed;
    // The flag is put back to the value found on entry on every way out, also after a throw, so a
    // change made during the update does not outlast it.
    struct Restore {
        bool& slot;
        bool value;
        ~Restore() { slot = value; }
    } restore{core_.journal().relay_suppressed, relaying};
    // The last argument is a callback, so the update itself decides whether and when the state
    // record of this controller is queued in the journal.
    remote_controller_update(m, core_, a0, frame.top(), held_weapon_callback(core_),
                             [this, a0] { core_.journal().queue_npc_state_record(a0); });
    return 0u;
}

// The stream packer.
std::optional<std::uint32_t> LanEngineObjects::serve_pack_message(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const std::uint32_t a2 = arg(args, 2);
    // Size and buffer are the arguments at index 5 and 6; those at 3 and 4 are not used. A result
    // of -1 reaches the console as 0xFFFFFFFF.
    return static_cast<std::uint32_t>(pack_message(m, a0, a1, a2, arg(args, 5), arg(args, 6)));
}

}  // namespace tovik::lan
