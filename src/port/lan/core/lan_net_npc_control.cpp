// The NPC control cases of the core: what the translated NPC code asks of
// the NPC state the play session owns, and the lines that log ownership
// changes of NPCs.

#include "lan_net_core.h"

#include "console_address.h"
#include "console_map.h"
#include "host_slot.h"
#include "net_nodes.h"
#include "net_sending.h"
#include "network_session.h"
#include "npc_activation.h"
#include "npc_tables.h"
#include "peer_message_rejected.h"
#include "lan_net_engine_objects.h"
#include "lan_net_journal.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

#include <stdexcept>
#include <string>

namespace tovik::lan {

namespace {

// Answers the console routine addresses that deal with NPCs: a handler table leads from an address
// to a serve_ method, which reads its argument words and then runs a translated routine, a console
// call or a host callback. Keys, blocks and controllers tie the methods together: npc_blocks leads
// from a key to a block in console memory, the block holds its key at +0x0C and its controller at
// +0x58, and the controller names its block at +0x30. A callback the play has not set ends the
// call in throw_unhosted, so callbacks must be in place before the routines that need them are
// served. Ownership changes and deactivations leave lines in core_.log_lines.
constexpr std::uint32_t kNodeTerrainEntry = 0x01D38F2C;
constexpr std::uint32_t kNodeTerrainRoutine = 0x002D2AB0;
// The count of copy messages the console still holds for transfers.
constexpr std::uint32_t kPendingCopies = 0x005826E0;
// The state byte of client slot i (2: in the game) at + i.
constexpr std::uint32_t kClientSlotStates = 0x0055C780;
// Each message sent from here has two constants: the type goes to the console constructor as an
// argument, and the class is written over the message's first word afterwards. They belong
// together in pairs, so a new message needs both.
constexpr std::uint32_t kDeactivateType = 0x00572198;
constexpr std::uint32_t kDeactivateClass = 0x004E0E80;
constexpr std::uint32_t kTerrainActivationType = 0x00582760;
constexpr std::uint32_t kTerrainActivationClass = 0x004E0F00;
constexpr std::uint32_t kControlNoticeType = 0x00582730;
constexpr std::uint32_t kControlNoticeClass = 0x004D9300;

}  // namespace

// Walks from the controller to its block and key, then checks the way back: npc_blocks must hold
// this very block under the key, and the block must name this controller. Checking the key alone
// would let through an old block whose key has since been registered for another one. Callers
// therefore get only keys whose three links agree.
std::uint32_t LanNpcControl::registered_controller_key(std::uint32_t address, std::uint32_t controller,
                                                    const char* refusal) {
    const std::uint32_t block = core_.memory.read(controller + 0x30, 4);
    const std::uint32_t key = core_.memory.read(block + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != block ||
        core_.memory.read(block + 0x58, 4) != controller)
        LanNetCore::throw_unhosted(address, refusal);
    return key;
}

// Runs one take-over tick for one NPC. An unknown key or a block without a controller is a quiet
// return here, unlike npc_block_of_key, which throws for an unknown key. The tick itself may not
// run while the background load pump does.
void LanNpcControl::run_npc_transfer_requests(std::uint32_t key, float time_step) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN 0015a440 during the background load pump");
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end()) return;
    const std::uint32_t controller = core_.memory.read(found->second + 0x58, 4);
    if (controller == 0) return;
    // Both counts are taken before and after the tick, so a line is logged only when one of them
    // moved. Going from 2 pending copies to 3 logs "pending copies 3"; a tick that leaves both
    // numbers equal logs nothing.
    const std::uint32_t copies = core_.memory.read(kPendingCopies, 4);
    const std::uint32_t requests = core_.transfer_request_count();
    {
        const LanNetCore::StackFrame frame(core_, 1152);
        npc_takeover_tick(core_.memory, core_, controller, time_step, frame.top());
    }
    const std::uint32_t copies_after = core_.memory.read(kPendingCopies, 4);
    const std::uint32_t requests_after = core_.transfer_request_count();
    if (copies_after != copies || requests_after != requests)
        core_.log_lines.push_back("0015a440: NPC +c 0x" + hex8(key) + ": pending copies " +
                            std::to_string(copies_after) + ", TransferRequests " +
                            std::to_string(requests_after));
}

// Gives the block for a key that has to be registered. An unknown key throws, so callers use the
// result without testing it for 0.
std::uint32_t LanNpcControl::npc_block_of_key(std::uint32_t key) const {
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end())
        LanNetCore::throw_unhosted(0x0040C540, "an NPC the port did not register (0x" + hex8(key) + ")");
    return found->second;
}

// Passes the client as a raw word, so -1 arrives as 0xFFFFFFFF; serve_deactivate_global uses that
// to clear the bits of all clients at once. The answer of 0x0015B220 is handed back unchanged.
std::uint32_t LanNpcControl::set_npc_enabled_bits(std::uint32_t key, std::int32_t client,
                                              std::uint8_t set) {
    const std::uint32_t controller = core_.memory.read(npc_block_of_key(key) + 0x58, 4);
    if (controller == 0) LanNetCore::throw_unhosted(0x0015B220, "an NPC block without a controller");
    const std::uint32_t words[] = {controller, static_cast<std::uint32_t>(client), set};
    return core_.call(core_.memory, 0x0015B220, words);
}

// Takes the block out through 0x0042D910 and then tells the peers. Whether that call answers hit
// or miss only changes the log text: the peer messages go out in both cases. A generator-spawned
// NPC is removed here without any message to the others.
void LanNpcControl::deactivate_npc_global(std::uint32_t key, bool generator_spawned) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN DeactivateGlobal during the background load pump");
    const std::uint32_t block = npc_block_of_key(key);
    const std::uint32_t remove[] = {block};
    const bool hit = core_.call(core_.memory, 0x0042D910, remove) != 0;
    std::string suffix;
    if (generator_spawned) {
        suffix = ": generator-spawned (+7c answers), no peer messages";
    } else {
        std::string peers;
        if (core_.memory.read(0x005721D0, 1) != 0) {
            const std::uint32_t local = core_.object_manager().local_client_index();
            for (std::uint32_t i = 0; i < 4; ++i) {
                // Only slots in state 2 other than the local one are sent to. With local index 0
                // and slots 1 and 3 in state 2, the two messages go to 1 and then to 3, and the
                // log lists " 1 3". If no slot qualifies, the list stays empty and the log says
                // "none".
                if (core_.memory.read(kClientSlotStates + i, 1) != 2 || i == local) continue;
                const LanNetCore::StackFrame frame(core_, 256);
                send_peer_message(frame.top() - 192, kDeactivateType, kDeactivateClass,
                                  core_.memory.read(block + 0x0C, 4), i, nullptr);
                // The first message has been sent and destroyed by the time this one is
                // constructed, so each peer gets the deactivation before the terrain activation.
                // Both read the key from the block, which must therefore still be readable after
                // the removal above.
                send_peer_message(frame.top() - 128, kTerrainActivationType,
                                  kTerrainActivationClass, core_.memory.read(block + 0x0C, 4), i,
                                  [&](std::uint32_t message) {
                                      core_.memory.write(message + 0x24, 4, 0xFFFFFFFFu);
                                      core_.memory.write(message + 0x28, 1, 1);
                                  });
                ++peer_deactivation_sends;
                peers += " " + std::to_string(i);
            }
        }
        suffix = (peers.empty() ? std::string(" none") : peers) +
                 ": cDeactivateMsg + cNetTerrainActivation(1) to peers";
    }
    core_.log_lines.push_back("00157510: NPC +c 0x" + hex8(key) +
                        (hit ? " (0042d910 hit)" : " (0042d910 miss)") + suffix);
}

// Sends one message to one client by making the console's send call the use step of
// use_console_message. The message exists only around that call, and its memory must be supplied
// by the caller. An empty fill is allowed for a message that needs no fields beyond what the
// constructor sets.
void LanNpcControl::send_peer_message(std::uint32_t message, std::uint32_t type, std::uint32_t klass,
                                   std::uint32_t key, std::uint32_t client,
                                   const std::function<void(std::uint32_t)>& fill) {
    use_console_message(message, type, klass, fill, [&] {
        const std::uint32_t send[] = {key, message, 0xFFFFFFFFu, client};
        core_.call(core_.memory, 0x003FB020, send);
    });
}

// Takes a console message through its whole life in memory the caller provides: construct, set the
// class word, fill, use, destroy. The class word has to follow the constructor call, which gets
// only the type, and the fields must be filled before use reads them.
void LanNpcControl::use_console_message(std::uint32_t message, std::uint32_t type,
                                     std::uint32_t klass,
                                     const std::function<void(std::uint32_t)>& fill,
                                     const std::function<void()>& use) {
    const std::uint32_t construct[] = {message, type};
    core_.call(core_.memory, 0x003C9E30, construct);
    core_.memory.write(message, 4, klass);
    if (fill) fill(message);
    use();
    // The class word is set again so that the destroy call finds it in place whatever fill or use
    // did to the first word. The callers here keep the message in a StackFrame, and the destroy
    // call gets flag 0.
    core_.memory.write(message, 4, klass);
    const std::uint32_t destroy[] = {message, 0};
    core_.call(core_.memory, 0x003C9D60, destroy);
}

// Does nothing while the byte at 0x005721C8 is 0, not even the key lookup. Otherwise the work runs
// between an enter and a leave call on a guard cell in this method's own stack frame, so the frame
// must outlive both calls.
void LanNpcControl::deactivate_npc_network(std::uint32_t key, std::uint8_t kind, float value) {
    if (core_.memory.read(0x005721C8, 1) == 0) return;
    const std::uint32_t block = npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 80);
    const std::uint32_t guard = frame.top() - 4;
    const std::uint32_t enter[] = {guard};
    core_.call(core_.memory, 0x00436C00, enter);
    try {
        // The second word is the address of the key inside the block, not the key itself.
        const std::uint32_t inactive[] = {guard, block + 0x0C};
        core_.call(core_.memory, 0x00433CE0, inactive);
        // A NaN value counts as below 1.
        const std::uint32_t human = core_.memory.read(block + 0x3584, 4);
        // The value matters only for kind 3. Kind 3 with 0.5 skips the call, kind 3 with 1.0 makes
        // it, and kind 2 makes it whatever the value is. A block with 0 at +0x3584 skips it in
        // every case.
        if (human != 0 && (kind != 3 || value >= 1.0f)) {
            const std::uint32_t words[] = {human};
            core_.call(core_.memory, 0x002D2110, words);
        }
    } catch (...) {
        // The guard is left on the failure path too, before the exception goes on; without this it
        // would stay entered after a throwing console call.
        const std::uint32_t leave[] = {guard, 0xFFFFFFFFu};
        core_.call(core_.memory, 0x00436BA0, leave);
        throw;
    }
    const std::uint32_t leave[] = {guard, 0xFFFFFFFFu};
    core_.call(core_.memory, 0x00436BA0, leave);
}

// Enters the NPC in the console's global map and, unless its controller manages the transfer
// itself, delivers a control notice to the NPC's block. The key is looked up first, so an
// unregistered key throws even for a generator-spawned NPC. The generator case returns before the
// load pump check and so never trips it.
void LanNpcControl::npc_terrain_activation(std::uint32_t key, bool generator_spawned,
                                        bool clear_network_active) {
    const std::uint32_t block = npc_block_of_key(key);
    if (generator_spawned) {
        core_.log_lines.push_back("0042d790: NPC +c 0x" + hex8(key) +
                            " is generator-spawned (+7c answers): nothing");
        return;
    }
    if (core_.load_pump_running())
        throw std::runtime_error("LAN terrain activation during the background load pump");
    if (clear_network_active) core_.memory.write(block + 0x2D, 1, 0);
    // A result of 0 means the block was already in the map. That only changes the log line; the
    // notice below is decided independently of it.
    const bool inserted = register_global_map_entry(core_.memory, core_, block) != 0;
    const std::uint32_t controller = core_.memory.read(block + 0x58, 4);
    std::string note;
    // Asks the controller through its own function table: the first word of the controller is the
    // table's address, and the routine to call stands at +0x5C in it.
    const auto manages_transfer = [&] {
        const std::uint32_t words[] = {controller};
        return core_.call(core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 0x5C, 4), words) != 0;
    };
    // The test for 0 must come first, because manages_transfer reads through the controller's
    // address. A block without a controller gets the notice, just as one whose controller answers
    // 0.
    if (controller != 0 && manages_transfer()) {
        note = " (the controller manages the transfer: no notice)";
    } else {
        // The NPC's own handler puts the remote controller in place.
        const LanNetCore::StackFrame frame(core_, 256);
        const std::uint32_t notice = frame.top() - 192;
        use_console_message(
            notice, kControlNoticeType, kControlNoticeClass,
            [&](std::uint32_t message) {
                core_.memory.write(message + 0x20, 1, 1);
                core_.memory.write(message + 0x24, 1, 2);
            },
            [&] {
                const std::uint32_t deliver[] = {notice, block, 1};
                core_.call(core_.memory, 0x003C9420, deliver);
            });
        note = " (notice 0x00582730 action 2 sent)";
    }
    core_.log_lines.push_back("0042d790: NPC +c 0x" + hex8(key) +
                        (inserted ? " in 0x00582700" : " already in 0x00582700") + note);
}

namespace {

// The key of the controller an NPC block names.
std::uint32_t controller_key(LevelLoadMemory& m, std::uint32_t block) {
    // Follows the two links without consulting npc_blocks, so the key may be one that is not
    // registered. Where that matters, registered_controller_key is the checked way.
    return m.read(m.read(block + 0x30, 4) + 0x0C, 4);
}

}  // namespace

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanNpcControl::handlers() {
    // Static storage keeps the returned span valid after the call. Two methods appear under two
    // addresses each, serve_001b5190 and serve_0015bf80, and they choose what to do by comparing
    // the address they are called with; moving such a row to another address means changing that
    // comparison as well.
    static constexpr LanHandler kHandlers[] = {
        {0x0014AFD0, lan_serve<&LanNpcControl::serve_closest_player>},
        {0x00157A40, lan_serve<&LanNpcControl::serve_00157a40>},
        {kNodeTerrainEntry, lan_serve<&LanNpcControl::serve_node_terrain_entry>},
        {0x001573D0, lan_serve<&LanNpcControl::serve_npc_deactivate>},
        {0x00157510, lan_serve<&LanNpcControl::serve_deactivate_global>},
        {0x001B5190, lan_serve<&LanNpcControl::serve_001b5190>},
        {0x0042D790, lan_serve<&LanNpcControl::serve_001b5190>},
        {0x001577B0, lan_serve<&LanNpcControl::serve_deactivate_local>},
        {0x003FB8D0, lan_serve<&LanNpcControl::serve_client_player_block>},
        {0x0015B810, lan_serve<&LanNpcControl::serve_0015b810>},
        {0x0015BF80, lan_serve<&LanNpcControl::serve_0015bf80>},
        {0x0015BF90, lan_serve<&LanNpcControl::serve_0015bf80>},
        {0x003FB4B0, lan_serve<&LanNpcControl::serve_set_object_owner>},
        {0x00434600, lan_serve<&LanNpcControl::serve_npc_set_owner>},
        {0x004344C0, lan_serve<&LanNpcControl::serve_004344c0>},
        {0x00435D80, lan_serve<&LanNpcControl::serve_disconnect_owner>},
        {0x004320F0, lan_serve<&LanNpcControl::serve_receive_takeover_request>},
        {0x0042B0C0, lan_serve<&LanNpcControl::serve_0042b0c0>},
        {0x0022F5B0, lan_serve<&LanNpcControl::serve_record_body_event>},
    };
    return kHandlers;
}

std::optional<std::uint32_t> LanNpcControl::serve_closest_player(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    if (!npc_closest_player)
        LanNetCore::throw_unhosted(address, "the NPC's closest player without the play's host");
    // The callback answers a client index, with any negative number for nobody. So -1 gives the
    // console code 0, and 2 gives it the player block of client 2.
    const std::int32_t client = npc_closest_player(controller_key(m, a0));
    return client < 0 ? 0u : core_.object_manager().client_player_block(client);
}

std::optional<std::uint32_t> LanNpcControl::serve_00157a40(LevelLoadMemory&, std::uint32_t address,
                                                           std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // The registration check comes before the callback is looked at, so npc_readiness is asked
    // only about a key whose block and controller agree.
    const std::uint32_t key =
        registered_controller_key(address, a0, "readiness of an unregistered NPC controller");
    if (!npc_readiness)
        LanNetCore::throw_unhosted(address, "NPC readiness without the live actor/controller");
    return npc_readiness(key) ? 1u : 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_node_terrain_entry(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    if (!npc_node_terrain)
        LanNetCore::throw_unhosted(kNodeTerrainRoutine,
                                   "the remote NPC's node terrain without the play's host");
    return npc_node_terrain(controller_key(m, a0)) ? 1u : 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_npc_deactivate(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (!npc_controller_flags)
        LanNetCore::throw_unhosted(address, "NPC deactivation without the live controller flags");
    // The live controller's flags are copied into console memory first, so that npc_deactivate,
    // which works on the same controller, starts from the current byte.
    m.write(a0 + 0x141, 1, npc_controller_flags(controller_key(m, a0)));
    const LanNetCore::StackFrame frame(core_, 0x200);
    npc_deactivate(m, core_, a0, a1, frame.top());
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_deactivate_global(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // DeactivateGlobal as the console code calls it: every client's
    // bit cleared, the live actor's root bytes written back (a
    // visible, enabled actor not hidden hears its +0x60), then the
    // network side.
    const LanNetCore::StackFrame frame(core_, 0x200);
    // The registration and the callback are both checked before the first write, so a refused call
    // leaves the enabled bits and the root bytes as they were.
    const std::uint32_t key = registered_controller_key(
        address, a0, "DeactivateGlobal on an unregistered NPC controller");
    if (!npc_actor_root_bytes)
        LanNetCore::throw_unhosted(address, "DeactivateGlobal without the live actor root bytes");
    const std::uint32_t block = m.read(a0 + 0x30, 4);
    set_npc_enabled_bits(key, -1, 0);
    const std::array<std::uint8_t, 3> bytes = npc_actor_root_bytes(key);
    for (std::uint32_t i = 0; i < 3; ++i) m.write(block + 0x2C + i, 1, bytes[i]);
    // The three bytes went to +0x2C, +0x2D and +0x2E. Live bytes 1, 1, 0 make the call; 1, 0, 0
    // and 1, 1, 1 do not.
    if (m.read(block + 0x2D, 1) != 0 && m.read(block + 0x2C, 1) != 0 &&
        m.read(block + 0x2E, 1) == 0) {
        const std::uint32_t words[] = {block, 1};
        core_.call(m, m.read(m.read(block, 4) + 0x60, 4), words);
    }
    // A nonzero byte at +0x3598 marks a generator-spawned NPC and keeps the peer messages from
    // being sent.
    deactivate_npc_global(key, m.read(block + 0x3598, 1) != 0);
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_001b5190(LevelLoadMemory& m,
                                                           std::uint32_t address,
                                                           std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    // Comparing the block as well as the key turns away another kind of object whose word at +0x0C
    // happens to equal an NPC's key.
    if (found == core_.object_manager().npc_blocks.end() || found->second != a0)
        LanNetCore::throw_unhosted(address, "an object that is not an NPC block");
    // This address asks only for the terrain activation and passes false, which leaves the byte at
    // +0x2D alone. The other address goes on below, clears that byte and deactivates on the
    // network side.
    if (address == 0x0042D790) {
        npc_terrain_activation(key, m.read(a0 + 0x3598, 1) != 0, false);
        return 0u;
    }
    if (!npc_60) LanNetCore::throw_unhosted(address, "the NPC's +60 without the play's host");
    // The kind and value are fetched before +0x2D is cleared, and they decide in
    // deactivate_npc_network whether the call on the word at +0x3584 is made.
    const auto [kind, value] = npc_60(key);
    m.write(a0 + 0x2D, 1, 0);
    deactivate_npc_network(key, static_cast<std::uint8_t>(kind), value);
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_deactivate_local(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // DeactivateLocal; the last client gone deactivates the NPC
    // everywhere through the controller's +0xc0.
    std::uint32_t none_left = 0;
    {
        // The result is kept outside the braces so that this frame has ended before the
        // controller's own routine is called below.
        const LanNetCore::StackFrame frame(core_, 0x200);
        none_left = npc_deactivate_local(m, core_, a0, a1, frame.top());
    }
    if (none_left != 0) {
        const std::uint32_t words[] = {a0};
        core_.call(m, m.read(m.read(a0, 4) + 0xC0, 4), words);
    }
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_client_player_block(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    return core_.object_manager().client_player_block(static_cast<std::int32_t>(a0));
}

// Whether a client is present: its player's object, 0 for none.
std::optional<std::uint32_t> LanNpcControl::serve_0015b810(LevelLoadMemory& m,
                                                           std::uint32_t address,
                                                           std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Only the low byte of the argument counts, for the stored byte and for the callback alike:
    // 0x100 stores 0 and passes false, 0x102 stores 2 and passes true.
    m.write(a0 + 0x5D, 1, a1 & 0xFF);
    if (!npc_5d) LanNetCore::throw_unhosted(address, "the controller's +5d without the play's NPC");
    npc_5d(controller_key(m, a0), (a1 & 0xFF) != 0);
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_0015bf80(LevelLoadMemory& m,
                                                           std::uint32_t address,
                                                           std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t key = m.read(a0 + 0x0C, 4);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (found == core_.object_manager().npc_blocks.end() || found->second != a0 ||
        !npc_gobj_enabled)
        LanNetCore::throw_unhosted(address, "a GOBJ enabled-byte change without a live NPC");
    // 0x0015BF80 enables and 0x0015BF90 disables. The live NPC is told first, then the byte at
    // +0x2C is brought into line with it.
    const bool enable = address == 0x0015BF80;
    npc_gobj_enabled(key, enable);
    m.write(a0 + 0x2C, 1, enable ? 1 : 0);
    return 0u;
}

// Here the first argument is the key itself, not the address of one. The translated routine runs
// for any object; the lines after it only log, and only for keys in npc_blocks.
std::optional<std::uint32_t> LanNpcControl::serve_set_object_owner(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    {
        const LanNetCore::StackFrame frame(core_, 0x200);
        set_object_owner(m, core_, a0, a1, frame.top());
    }
    if (core_.object_manager().npc_blocks.contains(a0) && m.read(0x005721D0, 1) != 0) {
        // npc_info_owner_byte takes the address of a key, so the key is put in the cell at
        // 0x01D43D80. serve_receive_takeover_request uses the same cell, so nothing can be kept
        // there between calls.
        m.write(0x01D43D80, 4, a0);
        const auto owner =
            static_cast<std::int32_t>(core_.engine_objects().npc_info_owner_byte(0x01D43D80));
        std::string line = "003fb4b0: NPC +c 0x" + hex8(a0) + " SetOwner(" +
                           std::to_string(static_cast<std::int32_t>(a1)) +
                           "): " + (owner == -2 ? "no entry" : "owner " + std::to_string(owner));
        std::string& last = npc_owner_lines[a0];
        // Repeats are held back per NPC by comparing with its last line. SetOwner(1) giving owner
        // 1 is logged once however often it recurs, while a change to 2 and back to 1 logs both
        // times. The line must be copied into last before it is moved into the log.
        if (line != last) {
            last = line;
            core_.log_lines.push_back(std::move(line));
        }
    }
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_npc_set_owner(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // The owner is read on both sides of the call, and only a real change is logged, such as
    // "owner -1 -> 2". The second argument is the address of the key, as npc_info_owner_byte
    // expects.
    const auto before = static_cast<std::int32_t>(core_.engine_objects().npc_info_owner_byte(a1));
    {
        const LanNetCore::StackFrame frame(core_, 0x200);
        npc_set_owner(m, core_, a0, a1, arg(args, 2), frame.top());
    }
    const auto after = static_cast<std::int32_t>(core_.engine_objects().npc_info_owner_byte(a1));
    if (after != before)
        core_.log_lines.push_back("00434600: NPC +c 0x" + hex8(m.read(a1, 4)) + " SetOwner(" +
                                  std::to_string(static_cast<std::int32_t>(arg(args, 2))) +
                                  "): owner " + std::to_string(before) + " -> " +
                                  std::to_string(after));
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_004344c0(LevelLoadMemory& m, std::uint32_t,
                                                           std::span<const std::uint32_t> args) {
    const std::uint32_t a1 = arg(args, 1);
    // The ownership-table step an expired transfer deadline takes
    // once it cleared the NPC's owner; what it changes is not known
    // here. The owner stays cleared and the claim is resolved again
    // with the owner the NPC had, so only this step is skipped: an
    // owner that never answered a take-over notice no longer ends
    // the host's level 45 seconds on.
    core_.log_lines.push_back("004344c0: NPC +c 0x" + hex8(m.read(a1, 4)) +
                              " after its transfer deadline expired: the ownership-table step "
                              "is not known here and is skipped");
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_disconnect_owner(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Read before the call, so the log names the NPC the request was made for even if the cell
    // changes during it.
    const std::uint32_t key = m.read(a1, 4);
    {
        const LanNetCore::StackFrame frame(core_, 0x200);
        npc_disconnect_owner(m, core_, a0, a1, arg(args, 2), frame.top());
    }
    core_.log_lines.push_back("00435d80: NPC +c 0x" + hex8(key) + " DisconnectOwner(" +
                              std::to_string(static_cast<std::int32_t>(arg(args, 2))) + ")");
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_receive_takeover_request(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    // A peer's request to send it an NPC's state: the key at +8 and
    // the destination, a signed half word, at +12 (its length was
    // checked at the door).
    const std::uint32_t body = arg(args, 3);
    // The byte is 1 while the request is handled. The Clear object sets it back to 0 on every way
    // out, including the PeerMessageRejected throw below.
    if (m.read(0x005723C8, 1) == 0) m.write(0x005723C8, 1, 1);
    struct Clear {
        LevelLoadMemory& m;
        ~Clear() { m.write(0x005723C8, 1, 0); }
    } clear{m};
    if (m.read(0x005721D0, 1) != 0) {
        // The key goes into a memory cell because both console calls below take the address of a
        // key rather than its value.
        m.write(0x01D43D80, 4, m.read(body + 8, 4));
        // A request for an NPC that is gone or not yet built here
        // (the console would read its controller through null) is
        // the sender's out of step: dropped, naming the key.
        const std::uint32_t key_cell[] = {0x01D43D80};
        const std::uint32_t npc = core_.call(m, 0x0040C540, key_cell);
        // Offset 88 is 0x58, the controller word. The block is tested first, since that read would
        // otherwise start from address 0.
        if (npc == 0 || m.read(npc + 88, 4) == 0)
            throw PeerMessageRejected("unhosted(0x004320f0): a takeover request for key 0x" +
                                      hex8(m.read(body + 8, 4)) +
                                      ", which names no NPC with a controller here");
        // The half word is sign-extended before it becomes an argument: 0xFFFF turns into -1 and
        // is passed as 0xFFFFFFFF, not as 65535, while 0x0002 stays 2.
        const std::uint32_t destination = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int16_t>(m.read(body + 12, 2))));
        core_.log_lines.push_back("004320f0: take-over notice for +c 0x" +
                                  hex8(m.read(body + 8, 4)) + ": its state goes to client " +
                                  std::to_string(static_cast<std::int32_t>(destination)));
        const std::uint32_t words[] = {0x01D43D80, destination};
        core_.call(m, 0x0042D360, words);
    }
    // The answer is 16 also when the byte at 0x005721D0 was 0 and the request was left unhandled.
    return 16u;
}

std::optional<std::uint32_t> LanNpcControl::serve_0042b0c0(LevelLoadMemory& m, std::uint32_t,
                                                           std::span<const std::uint32_t>) {
    // The session runs: the authored NPCs built before it are
    // registered with the console network code now, once each.
    {
        const LanNetCore::StackFrame frame(core_, 0x200);
        // The session is marked as running before any NPC is registered, and the frame ends here
        // so the registrations below do not run inside it.
        session_mark_running(m, core_);
    }
    // The loop walks a copy, so it stays valid should a registration call lead to a change in
    // early_authored_order. The copy also keeps the order in which the keys were recorded.
    const std::vector<std::uint32_t> constructed = early_authored_order;
    for (const std::uint32_t key : constructed) {
        // A second run skips what is already registered. A key enters the set only after its
        // console call has returned, so one whose call threw is tried again next time.
        if (authored_registered.contains(key)) continue;
        const std::uint32_t words[] = {npc_block_of_key(key)};
        core_.call(m, 0x001856D0, words);
        authored_registered.insert(key);
        named_after_ready.insert(key);
    }
    return 0u;
}

std::optional<std::uint32_t> LanNpcControl::serve_record_body_event(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    return core_.journal().record_body_event(m, args);
}

// Serves the one routine with float arguments that is handled here, the node constructor at
// 0x0015C880, and passes every other address to the base class. Exactly four words and three
// floats are accepted, which keeps the fixed indexes below within both spans.
std::uint32_t LanNetCore::call_with_float_args(LevelLoadMemory& m, std::uint32_t address,
                                               std::span<const std::uint32_t> args,
                                               std::span<const float> float_args) {
    if (address != 0x0015C880)
        return LevelLoadHost::call_with_float_args(m, address, args, float_args);
    if (args.size() != 4 || float_args.size() != 3)
        throw_unhosted(address, "alternate node constructor arguments");
    const StackFrame frame(*this, 192);
    return node_construct(m, *this, args[0], args[1], args[2], args[3], float_args[0],
                          float_args[1], float_args[2], frame.top());
}

}  // namespace tovik::lan
