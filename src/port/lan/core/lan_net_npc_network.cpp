// An NPC's network life across consoles: its activation for clients and
// peers, its entry in the NetMap and the NetObjectMgr map, the natives of
// its NetActivate and NetDeactivate, and the per-NPC services the network
// NPC link and the NPC figures call. Control sits with one console at a
// time; the others follow the owner's cNetHuman through the remote
// controller.

#include "lan_net_core.h"

#include "lan_net_received_kinds.h"

#include "console_address.h"
#include "console_map.h"
#include "human_sync.h"
#include "level_load_services.h"
#include "npc_activation.h"
#include "peer_message_rejected.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik::lan {

namespace {

// Most methods here take an NPC key, resolve it to the block the core registered, then read and
// write console memory or call console routines by address. NetActivate installs a remote
// controller where needed, runs the play's hook and enters the NPC in the NetMap and the active
// table; NetDeactivate marks it inactive and queues its key for the play to collect. Changes to
// the ownership tables are bracketed by the network guard. Several entry points refuse to run
// during the background load pump, and the routes at the end connect console addresses to these
// methods.
constexpr std::uint32_t kNpcNetNetworkGame = 0x005721C8;
constexpr std::uint32_t kNpcNetNetworkReady = 0x005721D0;
// One state byte for each of the four client slots; the peer loop sends only to slots whose byte
// is 2.
constexpr std::uint32_t kNpcNetClientStates = 0x0055C780;
// Fixed console cells for routines that take a key or guard by address. They are shared, so a key
// must be written right before the call that reads it.
constexpr std::uint32_t kNpcNetKeyCell = 0x01D43D80;
constexpr std::uint32_t kNpcNetGuardCell = 0x01D43D90;
constexpr std::uint32_t kNpcNetOwnTag = 0xBEBAAFDE;
constexpr std::uint32_t kNpcNetLocalBlock = 0x01D40000;
// The local block's cNetHuman pointer: 0x01D40000 + 0x3584, the same offset at which an NPC block
// keeps its own.
constexpr std::uint32_t kNpcNetLocalNetHuman = 0x01D43584;
// The per-player activation records: a list whose sentinel node sits at
// 0x004ea1b4, its first link at 0x004ea1b8; a node links on at +4 and
// names its entry {key, enabled mask, word} at +8.
constexpr std::uint32_t kNpcNetActivationSentinel = 0x004EA1B4;
constexpr std::uint32_t kNpcNetActivationFirst = 0x004EA1B8;
constexpr std::uint32_t kNpcNetTerrainActivationType = 0x00582760;
constexpr std::uint32_t kNpcNetTerrainActivationClass = 0x004E0F00;

std::string npc_net_signed_text(std::int32_t value) { return std::to_string(value); }

// The controller's virtual at `slot` for it.
std::uint32_t npc_net_controller_virtual(LanNetCore& core, std::uint32_t controller, std::uint32_t slot) {
    const std::uint32_t words[] = {controller};
    // The controller's first word is its method table and `slot` is a byte offset into it, so two
    // reads lead to the routine's address.
    return core.call(core.memory, core.memory.read(core.memory.read(controller, 4) + slot, 4),
                     words);
}

// A controller that must not be replaced by a freshly built remote one: it
// says so (+0x54) or already is the remote controller (+0x88 answers 2).
bool npc_net_keeps_controller(LanNetCore& core, std::uint32_t controller) {
    // No controller means nothing to keep, so the callers go on to build one.
    if (controller == 0) return false;
    return npc_net_controller_virtual(core, controller, 0x54) != 0 ||
           (npc_net_controller_virtual(core, controller, 0x88) & 0xFF) == 2;
}

// `address` only names the console routine cited in the refusal; it is not called here.
std::uint32_t npc_net_require_controller(LanNetCore& core, std::uint32_t block, std::uint32_t address) {
    const std::uint32_t controller = core.memory.read(block + 0x58, 4);
    if (controller == 0) LanNetCore::throw_unhosted(address, "an NPC block without a controller");
    return controller;
}

}  // namespace

// Brackets `body` with the console's enter and leave calls. The leave call runs whether `body`
// returns or throws, and an exception goes on to the caller afterwards. `guard` is a console
// address the caller supplies, either in its own stack frame or the fixed cell, and it has to stay
// reserved until the leave call.
void LanLevelNetwork::run_in_network_guard(std::uint32_t guard, const std::function<void()>& body) {
    const std::uint32_t enter[] = {guard};
    const std::uint32_t leave[] = {guard, 0xFFFFFFFFu};
    core_.call(core_.memory, 0x00436C00, enter);
    try {
        body();
    } catch (...) {
        core_.call(core_.memory, 0x00436BA0, leave);
        throw;
    }
    core_.call(core_.memory, 0x00436BA0, leave);
}

// ---------------------------------------------------------------- activation

void LanLevelNetwork::activate_npc(std::uint32_t key, std::uint32_t activator) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN 00157800 during the background load pump");
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t controller = npc_net_require_controller(core_, block, 0x00157800);
    {
        const LanNetCore::StackFrame frame(core_, 64);
        std::uint32_t object = 0;
        // An activator of 0 skips the lookup and passes a null object. Any other key must resolve
        // to an object, otherwise the activation is refused before the controller is touched. The
        // lookup takes the key by address, hence the copy in the frame.
        if (activator != 0) {
            core_.memory.write(frame.top() - 16, 4, activator);
            const std::uint32_t find[] = {frame.top() - 16};
            object = core_.call(core_.memory, 0x0040C540, find);
            if (object == 0)
                LanNetCore::throw_unhosted(0x003CC820,
                               "the Activate GOBJ 0x" + hex8(activator) + " is no object here");
        }
        const std::uint32_t words[] = {controller, object};
        core_.call(core_.memory, 0x00157800, words);
    }
    // The mask is read after the call, so the line shows the result of the activation.
    core_.log_lines.push_back("00157800: NPC +c 0x" + hex8(key) + " Activate(gobj 0x" + hex8(activator) +
                        "): enabled mask 0x" + hex8(npc_enabled_mask(key)));
}

void LanLevelNetwork::enable_npc_for_client(std::uint32_t key, std::int32_t client) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN 00157940 during the background load pump");
    const std::uint32_t controller = npc_net_require_controller(core_, core_.npc_control().npc_block_of_key(key), 0x00157940);
    // A negative client keeps its bit pattern: -1 reaches the console as 0xFFFFFFFF.
    const std::uint32_t words[] = {controller, static_cast<std::uint32_t>(client)};
    core_.call(core_.memory, 0x00157940, words);
}

bool LanLevelNetwork::npc_active_on_remote(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    // The routine gets the address of the key stored in the block at +0x0C, not the key's value.
    const std::uint32_t words[] = {0, block + 0x0C};
    return core_.call(core_.memory, 0x004340C0, words) != 0;
}

void LanLevelNetwork::activate_npc_for_peers(std::uint32_t key, bool generator_spawned) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN 00157df0 peer loop during the background load pump");
    // A generator's NPC is not announced here, and its key is not even looked up.
    if (generator_spawned) return;
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t local = core_.npc_transfer().npc_local_slot();
    std::string peers;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // With states 2, 2, 0, 2 and local slot 0, the message goes to slots 1 and 3: slot 0 is
        // this console and slot 2 is not in state 2.
        if (core_.memory.read(kNpcNetClientStates + i, 1) != 2 || i == local) continue;
        // A frame for each peer, so the message's stack space is given back before the next one is
        // built.
        const LanNetCore::StackFrame frame(core_, 256);
        core_.npc_control().send_peer_message(frame.top() - 192, kNpcNetTerrainActivationType, kNpcNetTerrainActivationClass,
                          core_.memory.read(block + 0x0C, 4), i, [&](std::uint32_t message) {
                              // The message carries the sender's slot and mode 0, which a receiver
                              // takes as an activation; a nonzero mode means removal.
                              core_.memory.write(message + 0x24, 4, local);
                              core_.memory.write(message + 0x28, 1, 0);
                          });
        // Counts messages sent, not calls: one call can add up to three when the local slot is
        // among the four.
        ++peer_activation_sends;
        peers += " " + std::to_string(i);
    }
    core_.log_lines.push_back("00157df0: NPC +c 0x" + hex8(key) + ": cNetTerrainActivation(0) to peers" +
                        (peers.empty() ? std::string(" none") : peers));
}

bool LanLevelNetwork::deactivate_local_npc(std::uint32_t key, std::int32_t client) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN 001577b0 during the background load pump");
    const std::uint32_t controller = npc_net_require_controller(core_, core_.npc_control().npc_block_of_key(key), 0x001577B0);
    // Taken before the routine runs, so the log can show the mask on both sides of the change.
    const std::uint32_t before = npc_enabled_mask(key);
    bool none_left = false;
    {
        // The routine itself, not the console's call of it, which goes on to
        // the global deactivation: that is the caller's to run.
        const LanNetCore::StackFrame frame(core_, 64);
        none_left = npc_deactivate_local(core_.memory, core_, controller,
                                         static_cast<std::uint32_t>(client), frame.top()) != 0;
    }
    const std::uint32_t after = npc_enabled_mask(key);
    core_.log_lines.push_back("001577b0: NPC +c 0x" + hex8(key) + " DeactivateLocal(" +
                        npc_net_signed_text(client) + "): enabled mask 0x" + hex8(before) + " -> 0x" +
                        hex8(after) + (none_left ? " (none left: +c0 00157510)" : ""));
    return none_left;
}

void LanLevelNetwork::release_remote_npc(std::uint32_t key, bool remove) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN NPC release during the background load pump");
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    // The owner routine below works from the key and the map removal from the block, so the two
    // must name the same NPC. The test comes before the guard is entered, so a mismatch changes
    // nothing.
    if (remove && core_.memory.read(block + 0x0C, 4) != key)
        LanNetCore::throw_unhosted(0x0042D910, "an NPC block whose +c is not its key");
    bool hit = false;
    run_in_network_guard(kNpcNetGuardCell, [&] {
        core_.memory.write(kNpcNetKeyCell, 4, key);
        const std::uint32_t owner[] = {kNpcNetGuardCell, kNpcNetKeyCell};
        core_.call(core_.memory, 0x00434440, owner);
        // A miss is not an error; it only changes the log text.
        if (remove) hit = unregister_map_entry(core_.memory, core_, block) != 0;
    });
    ++npc_releases;
    core_.log_lines.push_back("002d4460: NPC +c 0x" + hex8(key) + " released without +150 (00434440" +
                        (remove ? (hit ? ", 0042d910 hit)" : ", 0042d910 miss)") : ")"));
}

std::uint32_t LanLevelNetwork::receive_terrain_activation(std::uint32_t message) {
    // The mode at [10] is the message's last field: the door refused a
    // message too short to hold it.
    constexpr std::uint32_t kSize = received_size(0x00431D60);
    // Until the network game is ready the message is ignored, yet its size is returned just as for
    // one that was handled.
    if (core_.memory.read(kNpcNetNetworkReady, 1) == 0) return kSize;
    const std::uint32_t key = core_.memory.read(message + 4, 4);
    core_.memory.write(kNpcNetKeyCell, 4, key);
    std::uint32_t block = 0;
    // The core's own map is asked first and the console's object lookup second. The second lookup
    // separates two cases: a key nobody knows is ignored, while a key of some other object is
    // refused below.
    if (const auto found = core_.object_manager().npc_blocks.find(key); found != core_.object_manager().npc_blocks.end()) {
        block = found->second;
    } else {
        const std::uint32_t find[] = {kNpcNetKeyCell};
        block = core_.call(core_.memory, 0x0040C540, find);
    }
    const std::uint32_t mode = core_.memory.read(message + 10, 2);
    if (block == 0) return kSize;
    const auto found = core_.object_manager().npc_blocks.find(key);
    // The content of a peer's message is at fault here, so it is rejected as a message instead of
    // being reported as an unhosted routine.
    if (found == core_.object_manager().npc_blocks.end() || found->second != block)
        throw PeerMessageRejected(
            "unhosted(0x00431d60): a terrain activation for an object that is not an NPC block");
    // Any nonzero mode takes the NPC out of the activation map; only 0 goes on to the activation.
    if (mode != 0) {
        const bool hit = unregister_map_entry(core_.memory, core_, block) != 0;
        core_.log_lines.push_back("00431d60: cNetTerrainActivation(1) for +c 0x" + hex8(key) +
                            (hit ? ": 0042d910 hit" : ": 0042d910 miss"));
        return kSize;
    }
    const auto spawned = core_.object_manager().spawn_generators.find(key);
    // A key without a generator entry counts as authored, the same as an entry of 0.
    core_.npc_control().npc_terrain_activation(key, spawned != core_.object_manager().spawn_generators.end() && spawned->second != 0, false);
    return kSize;
}

// ---------------------------------------------------------------- NetActivate

void LanLevelNetwork::activate_local_player_network() {
    const LanNetCore::StackFrame frame(core_, 64);
    // Outside a network game everything but the final flag write is skipped.
    if (core_.memory.read(kNpcNetNetworkGame, 1) != 0) {
        const std::uint32_t netmap = core_.memory.read(kNpcNetLocalBlock + 0x10, 4);
        bool created = false;
        // A cNetHuman is made only when the player has none and the session is ready, so repeated
        // calls do not make a second one.
        if (core_.memory.read(kNpcNetLocalNetHuman, 4) == 0 && core_.memory.read(kNpcNetNetworkReady, 1) != 0) {
            const std::uint32_t create[] = {kNpcNetLocalBlock + 0x0C, netmap};
            core_.call(core_.memory, 0x002D1FF0, create);
            const std::uint32_t enter_map[] = {netmap, core_.npc_transfer().npc_local_slot(), kNpcNetLocalBlock};
            core_.call(core_.memory, 0x003FB650, enter_map);
            // Success is judged by the pointer in the block, which is read again after the calls.
            created = core_.memory.read(kNpcNetLocalNetHuman, 4) != 0;
        }
        // Runs on every call in a network game, whether or not a cNetHuman was just made.
        const std::uint32_t step[] = {netmap, core_.npc_transfer().npc_local_slot()};
        core_.call(core_.memory, 0x003FB4B0, step);
        const std::uint32_t guard = frame.top() - 4;
        run_in_network_guard(guard, [&] {
            const std::uint32_t active[] = {guard, kNpcNetLocalBlock + 0x0C};
            core_.call(core_.memory, 0x004341F0, active);
            core_.memory.write(kNpcNetLocalBlock + 0x14, 1, 1);
            // Read again inside the guard, as the player may still have no cNetHuman when the
            // session is not ready; then there is nothing to claim.
            if (const std::uint32_t human = core_.memory.read(kNpcNetLocalNetHuman, 4); human != 0) {
                const std::uint32_t claim[] = {human};
                core_.call(core_.memory, 0x002D1D80, claim);
            }
        });
        if (created) {
            ++local_net_humans;
            // The record is new: the inventory applied before it was made
            // must be published again.
            if (core_.humans().local_inventory_applied) state_publish_current_weapon(core_.memory, 0x01D43A00, kNpcNetLocalBlock);
        }
    }
    core_.memory.write(kNpcNetLocalBlock + 0x3268, 1, 1);
}

// Takes the block because the console calls it with the object. The key read from the block must
// map back to that same block, which refuses other objects and stale blocks.
void LanLevelNetwork::net_activate_npc(std::uint32_t block) {
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != block)
        LanNetCore::throw_unhosted(0x001B4F40, "the virtual +0x20 of an object that is not an NPC block");
    // Already active, so nothing is repeated. Bytes +0x2D, +0x2C, +0x2E of 1, 1, 0 return here,
    // while 1, 1, 1 go through the activation again.
    if (core_.memory.read(block + 0x2D, 1) != 0 && core_.memory.read(block + 0x2C, 1) != 0 &&
        core_.memory.read(block + 0x2E, 1) == 0)
        return;
    // Tested before the controller is replaced, so a refusal leaves the block as it was.
    if (!net_activate_hook)
        LanNetCore::throw_unhosted(0x001B4F40, "an NPC's NetActivate without the play's actor");
    const bool built = !npc_net_keeps_controller(core_, core_.memory.read(block + 0x58, 4));
    if (built) core_.object_manager().install_remote_controller(block);
    // The hook runs once the controller is in place and is told whether it is a new one. The
    // active byte is set only after the hook returns.
    net_activate_hook(key, built);
    core_.memory.write(block + 0x2D, 1, 1);
    const std::int32_t owner = register_npc_net_object(key);
    ++net_activations;
    core_.log_lines.push_back("001b4f40: NPC +c 0x" + hex8(key) + " NetActivate (" +
                        (built ? "cNetNPC built, " : "") + "owner " + npc_net_signed_text(owner) + ")");
}

// Enters the NPC in the NetMap under its owner and marks it active in the ownership tables.
// Returns the owner slot used, which the callers log or pass on.
std::int32_t LanLevelNetwork::register_npc_net_object(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 64);
    const std::uint32_t owner_query[] = {key};
    std::uint32_t owner = core_.call(core_.memory, 0x003FB340, owner_query);
    // 0xFFFFFFFF means no owner is recorded for the key, so this console takes the NPC: with local
    // slot 1, the entry is made for slot 1 and 1 is returned.
    if (owner == 0xFFFFFFFFu) owner = core_.npc_transfer().npc_local_slot();
    const std::uint32_t enter_map[] = {core_.memory.read(block + 0x10, 4), owner, block};
    core_.call(core_.memory, 0x003FB650, enter_map);
    core_.memory.write(block + 0x3268, 1, 1);
    const std::uint32_t guard = frame.top() - 8;
    run_in_network_guard(guard, [&] {
        const std::uint32_t active[] = {guard, block + 0x0C};
        core_.call(core_.memory, 0x004341F0, active);
    });
    return static_cast<std::int32_t>(owner);
}

// The last two steps of NetActivate alone, with no controller built, no hook run and no activation
// counted.
std::int32_t LanLevelNetwork::net_activate_tail(std::uint32_t key) {
    core_.memory.write(core_.npc_control().npc_block_of_key(key) + 0x2D, 1, 1);
    return register_npc_net_object(key);
}

void LanLevelNetwork::net_deactivate_npc(std::uint32_t block) {
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != block)
        LanNetCore::throw_unhosted(0x001B4970, "the virtual +0x24 of an object that is not an NPC block");
    set_npc_inactive(key);
    // Queued for the play to collect later. The list is not deduplicated, so an NPC deactivated
    // twice before the next collection appears twice.
    net_deactivated_keys.push_back(key);
    ++net_deactivations;
    core_.log_lines.push_back("00429190 -> 001b4970: NPC +c 0x" + hex8(key) + " NetDeactivate");
}

// The counterpart of the active mark made at registration, under the same guard calls. The guard
// word lives in this frame, which outlasts the guarded section.
void LanLevelNetwork::set_npc_inactive(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 64);
    const std::uint32_t guard = frame.top() - 4;
    run_in_network_guard(guard, [&] {
        const std::uint32_t inactive[] = {guard, block + 0x0C};
        core_.call(core_.memory, 0x00433CE0, inactive);
    });
}

std::vector<std::uint32_t> LanLevelNetwork::take_net_deactivated_keys() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN NetDeactivate keys taken during the background load pump");
    // Hands the list over and leaves an empty one behind, so each queued key is delivered once, in
    // the order of deactivation.
    return std::exchange(net_deactivated_keys, {});
}

// ---------------------------------------------------------------- per-NPC services

bool LanLevelNetwork::build_remote_npc_controller(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    // False means the present controller stays: either it asks to be kept or it is already the
    // remote one.
    if (npc_net_keeps_controller(core_, core_.memory.read(block + 0x58, 4))) return false;
    core_.object_manager().install_remote_controller(block);
    return true;
}

// Walks the per-player activation list to the node whose entry names the key and returns its
// enabled mask. A key that is not in the list gives 0, which callers cannot tell from an entry
// with no client enabled.
std::uint32_t LanLevelNetwork::npc_enabled_mask(std::uint32_t key) {
    // A list that runs on past every node the console could hold is not one.
    std::uint32_t node = core_.memory.read(kNpcNetActivationFirst, 4);
    for (std::uint32_t visited = 0; node != kNpcNetActivationSentinel && node != 0; ++visited) {
        // The count starts at 0, so 65,537 nodes are allowed and the next one is refused.
        if (visited > 0x10000)
            LanNetCore::throw_unhosted(0x004EA1B0, "a per-player activation list that does not end");
        const std::uint32_t entry = core_.memory.read(node + 8, 4);
        // A node without an entry is passed over; the walk goes on through its link.
        if (entry != 0 && core_.memory.read(entry, 4) == key) return core_.memory.read(entry + 4, 4);
        node = core_.memory.read(node + 4, 4);
    }
    return 0;
}

std::uint32_t LanLevelNetwork::npc_controller_word_150(std::uint32_t key) {
    // The controller's storage lies in the block at +0x3800, so its word +0x150 is read at 0x3800
    // + 0x150 = 0x3950. The fire gate below is its +0x1E4, at 0x39E4.
    return core_.memory.read(core_.npc_control().npc_block_of_key(key) + 0x3950, 4);
}

// The gate record holds a 16-bit limit at +0 and a 16-bit count of shots let through at +2. With
// limit 3 and count 2 the call stores 3 and returns true; the next one returns false and leaves
// the count alone.
bool LanLevelNetwork::remote_npc_fire_gate(std::uint32_t key) {
    const std::uint32_t gate = core_.memory.read(core_.npc_control().npc_block_of_key(key) + 0x39E4, 4);
    if (gate == 0) LanNetCore::throw_unhosted(0x002C4F20, "the remote NPC fire gate without +1e4");
    std::uint32_t count = core_.memory.read(gate + 2, 2);
    // A one-time request kept on this object, not per key: the first call after it is set uses it
    // up and counts from 0.
    if (fire_gate_reset) {
        fire_gate_reset = false;
        count = 0;
    }
    if (count >= core_.memory.read(gate, 2)) return false;
    core_.memory.write(gate + 2, 2, count + 1);
    return true;
}

std::optional<RemoteAimSnapshot> LanLevelNetwork::npc_remote_aim(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t human = core_.memory.read(block + 0x39E0, 4);
    // Both words must be set, otherwise there is no aim to report; the second is the fire gate's
    // pointer.
    if (human == 0 || core_.memory.read(block + 0x39E4, 4) == 0) return std::nullopt;
    RemoteAimSnapshot aim;
    aim.has_target = core_.memory.read(human + 0x20, 1) != 0;
    aim.firing = core_.memory.read(human + 0x21, 1) != 0;
    aim.aim_at_point = core_.memory.read(human + 0x00, 1) != 0;
    aim.target = static_cast<std::int32_t>(core_.memory.read(human + 0x08, 4));
    aim.aim_byte = static_cast<std::uint8_t>(core_.memory.read(human + 0x0C, 1));
    // The point's coordinates are passed on as the raw signed words the record holds, without
    // conversion.
    aim.point_x = static_cast<std::int32_t>(core_.memory.read(human + 0x10, 4));
    aim.point_y = static_cast<std::int32_t>(core_.memory.read(human + 0x14, 4));
    aim.point_z = static_cast<std::int32_t>(core_.memory.read(human + 0x18, 4));
    return aim;
}

std::optional<std::array<std::uint32_t, 5>> LanLevelNetwork::npc_network_words(std::uint32_t key) {
    const std::uint32_t human = core_.memory.read(core_.npc_control().npc_block_of_key(key) + 0x3584, 4);
    if (human == 0) return std::nullopt;
    std::array<std::uint32_t, 5> words{};
    // Covers +0x3C to +0x4C as raw bits: first the two floats the setters below write, then the
    // three position words a teleport writes.
    for (std::uint32_t i = 0; i < 5; ++i) words[i] = core_.memory.read(human + 0x3C + 4 * i, 4);
    return words;
}

void LanLevelNetwork::teleport_npc_net_position(std::uint32_t key, const std::array<float, 4>& position) {
    const std::uint32_t human = core_.memory.read(core_.npc_control().npc_block_of_key(key) + 0x3584, 4);
    // Unlike the owned-float setters, which quietly do nothing, a teleport without a cNetHuman is
    // refused.
    if (human == 0)
        LanNetCore::throw_unhosted(0x002D5160, "the node teleport's write of +0x44 without the NPC's cNetHuman");
    // Writes x, y and z at +0x44, +0x48 and +0x4C; the fourth element of `position` is not used.
    for (std::uint32_t i = 0; i < 3; ++i)
        core_.memory.write(human + 0x44 + 4 * i, 4, std::bit_cast<std::uint32_t>(position[i]));
}

bool LanLevelNetwork::key_object_is_tagged_block(std::uint32_t key) {
    const std::uint32_t block = core_.object_manager().block_of_key(key, false);
    // An unknown key gives block 0, which is tested first so that address 4 is not read.
    return block != 0 && core_.memory.read(block + 4, 4) == kNpcNetOwnTag;
}

namespace {

// The owner's float at `offset` of the NPC's cNetHuman; only the console
// that owns the NPC writes it.
void npc_net_set_owned_float(LanNetCore& core, std::uint32_t key, std::uint32_t offset, float value) {
    // Asked before the key is resolved, so outside a network game even an unregistered key passes
    // without a refusal.
    if (core.memory.read(kNpcNetNetworkGame, 1) == 0) return;
    const std::uint32_t block = core.npc_control().npc_block_of_key(key);
    const std::uint32_t human = core.memory.read(block + 0x3584, 4);
    // The byte at +0x14 marks the NPC as owned here; without it, or without a cNetHuman, the value
    // is dropped silently.
    if (core.memory.read(block + 0x14, 1) == 0 || human == 0) return;
    core.memory.write(human + offset, 4, std::bit_cast<std::uint32_t>(value));
}

}  // namespace

void LanLevelNetwork::set_npc_net_float_3c(std::uint32_t key, float value) {
    npc_net_set_owned_float(core_, key, 0x3C, value);
}

void LanLevelNetwork::set_npc_net_float_40(std::uint32_t key, float value) {
    npc_net_set_owned_float(core_, key, 0x40, value);
}

std::uint32_t LanLevelNetwork::run_npc_figure_routine(std::uint32_t key, std::uint8_t in_terrain,
                                                 const std::array<float, 4>& values) {
    // Zero means that nothing ran. Otherwise the method returns the top address of its stack
    // frame, not the result of a console routine.
    if (core_.memory.read(kNpcNetNetworkGame, 1) == 0) return 0;
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 1600);
    const std::uint32_t guard = frame.top() - 4;
    run_in_network_guard(guard, [&] {
        const std::uint32_t slot = core_.npc_transfer().npc_local_slot();
        const std::uint32_t query[] = {guard, block + 0x0C, slot};
        // Asks for the state held for this console's slot and sets it only when it differs from
        // `in_terrain`, comparing the low byte alone.
        if ((core_.call(core_.memory, 0x00433EC0, query) & 0xFF) != in_terrain) {
            const std::uint32_t set[] = {guard, block + 0x0C, in_terrain};
            core_.call(core_.memory, 0x00433F20, set);
        }
        const std::uint32_t human = core_.memory.read(block + 0x3584, 4);
        // Only the owner publishes a position; on the other consoles the terrain state is still
        // updated but the record is left alone.
        if (core_.memory.read(block + 0x14, 1) != 0 && human != 0)
            for (std::uint32_t i = 0; i < 3; ++i)
                core_.memory.write(human + 0x44 + 4 * i, 4, std::bit_cast<std::uint32_t>(values[i]));
    });
    return frame.top();
}

// ---------------------------------------------------------------- routes

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanLevelNetwork::handlers() {
    // Static storage keeps the table alive after the return, as the span only points at it.
    static constexpr LanHandler kHandlers[] = {
        {0x0016A970, lan_serve<&LanLevelNetwork::serve_team_data_allocate>},
        {0x0016AA80, lan_serve<&LanLevelNetwork::serve_team_data_release>},
        {0x0016A0A0, lan_serve<&LanLevelNetwork::serve_team_data_create_object>},
        {0x001B4F40, lan_serve<&LanLevelNetwork::serve_net_activate_npc>},
        {0x001B4970, lan_serve<&LanLevelNetwork::serve_net_deactivate_npc>},
        {0x00431D60, lan_serve<&LanLevelNetwork::serve_receive_terrain_activation>},
    };
    return kHandlers;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_team_data_allocate(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t>) {
    // Not passed on, but it keeps 512 bytes of console stack reserved until the call below is
    // done.
    const LanNetCore::StackFrame frame(core_, 512);
    world::ensure_team_data(m, core_);
    return 0u;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_team_data_release(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t>) {
    const LanNetCore::StackFrame frame(core_, 512);
    world::release_team_data(m, core_);
    return 0u;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_team_data_create_object(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t>) {
    const LanNetCore::StackFrame frame(core_, 512);
    // Unlike its two neighbours, this one also passes the frame's top, so the callee works inside
    // the space reserved here.
    world::acquire_team_data(m, core_, frame.top());
    return 0u;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_net_activate_npc(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    // The first console argument is the object itself, so the block check in the called method is
    // what refuses a non-NPC.
    net_activate_npc(arg(args, 0));
    return 0u;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_net_deactivate_npc(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    net_deactivate_npc(arg(args, 0));
    return 0u;
}

std::optional<std::uint32_t> LanLevelNetwork::serve_receive_terrain_activation(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    // The message address is the fourth argument, and the size returned becomes the console
    // routine's result.
    return receive_terrain_activation(arg(args, 3));
}

}  // namespace tovik::lan
