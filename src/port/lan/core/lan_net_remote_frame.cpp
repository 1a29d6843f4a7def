// The network update of the remote humans in every level frame, which
// gives the play session the states it animates them from, and the small
// services the play session calls outside the load: personal timers routed
// to their owner, the player count, backpack bindings and objectives that
// go.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "lan_game_transport.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace tovik::lan {
namespace {

// Once per frame each remote human's network object is updated and a snapshot of its block is
// queued; remote controllers are stepped after that, and the local player comes last. The queue
// builds up in remote_human_frame_states until take_remote_human_frame_states empties it. Engine
// data is reached through addresses in emulated memory, and engine routines are called by address.
// Timers and objectives share one key map, where a zero block means the key leads nowhere.
constexpr std::uint32_t kRemoteControllerClass = 0x004DE530;
// This is a word in the class's table, 0x40 bytes past its start, that holds the step routine's
// address. It has to be read before the call, not called itself.
constexpr std::uint32_t kRemoteControllerStep = 0x004DE570;
constexpr std::uint32_t kUpdateLocalPlayerBlock = 0x01D40000;
constexpr std::uint32_t kLocalInventoryWord = 0x01D43524;
constexpr std::uint32_t kLocalHeadingObject = 0x01D43700;
constexpr std::uint32_t kUpdatePlayerHeading = 0x001770F0;
constexpr std::uint32_t kOneSixtieth = 0x3C888889;  // 1/60 as float bits
constexpr std::uint32_t kKeyMapFind = 0x003FBB10;
constexpr std::uint32_t kMessageConstruct = 0x003C9E30;
constexpr std::uint32_t kMessageBase = 0x004F8580;
constexpr std::uint32_t kPersonalTimerClass = 0x004DCB90;
constexpr std::uint32_t kDeliver = 0x003C9420;
constexpr std::uint32_t kMessageDestroy = 0x00267980;
constexpr std::uint32_t kPersonalTimerRoutine = 0x002679F0;

bool byte_set(LevelLoadMemory& m, std::uint32_t address) { return m.read(address, 1) != 0; }

}  // namespace

// Moves the queue out and leaves it empty, so each state is handed over once. States from several
// frames come together, oldest first, if nobody took them in between.
std::vector<RemoteHumanFrameState> LanHumans::take_remote_human_frame_states() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN remote human frame states taken during background load pump");
    return std::exchange(remote_human_frame_states, {});
}

void LanHumans::update_remote_humans_frame() {
    if (!core_.level_network().level_network_ready) return;
    // The loop runs over a copy because an update can change remote_humans, which would invalidate
    // iterators into the live list.
    const std::vector<RemoteHuman> humans = remote_humans;
    for (const RemoteHuman& human : humans) {
        const std::uint32_t block = human.block;
        // Sampled before the update, which may change the byte. The value from before decides
        // below whether the invulnerable byte is read.
        const bool skipped_before = byte_set(core_.memory, block + 0x3269);
        // Cleared for each human, so that a health or action left from the previous human's update
        // is not reported for this one.
        stepped_value_set = false;
        stepped_action_43_set = false;
        update_character_network_object(block);
        const bool still_listed = std::any_of(remote_humans.begin(), remote_humans.end(), [&](const RemoteHuman& h) {
            return h.block == block && h.key != 0;
        });
        // A human whose block left the list during its own update, or whose key became 0, gets no
        // state, and its block is not read further.
        if (!still_listed) continue;
        RemoteHumanFrameState state;
        state.key = human.key;
        state.block = block;
        state.state_bits = core_.memory.read(block + 0x3248, 4);
        state.flag_31b3 = byte_set(core_.memory, block + 0x31B3);
        state.flag_31b4 = byte_set(core_.memory, block + 0x31B4);
        state.flag_31b5 = byte_set(core_.memory, block + 0x31B5);
        if (stepped_action_43_set) state.reported_action = stepped_action_43;
        // The word is taken as signed: 0xFFFFFFF6 is reported as -10.
        if (stepped_value_set) state.reported_health = static_cast<std::int32_t>(stepped_value);
        // Read after the update, so an object made or dropped by it is seen. With no object the
        // invulnerable field keeps its default.
        const std::uint32_t net_human = core_.memory.read(block + 0x3584, 4);
        if (!skipped_before && net_human != 0) state.invulnerable = byte_set(core_.memory, net_human + 0x52);
        state.flag_33a5 = byte_set(core_.memory, block + 0x33A5);
        remote_human_frame_states.push_back(state);
    }
    // A fresh copy, taken after all updates: humans that left in the first loop are not stepped,
    // and a step that changes the list cannot disturb this loop.
    const std::vector<RemoteHuman> after = remote_humans;
    for (const RemoteHuman& human : after) {
        const std::uint32_t controller = core_.memory.read(human.block + 0x58, 4);
        // An object's first word is its class address. Blocks with no controller, or with one of
        // another class, are passed over.
        if (controller == 0 || core_.memory.read(controller, 4) != kRemoteControllerClass) continue;
        const std::uint32_t step[] = {controller};
        core_.call(core_.memory, core_.memory.read(kRemoteControllerStep, 4), step);
    }
    if (!local_human_bound) return;
    // The local player's cNetHuman, made once the network game is ready,
    // and the player's NetMap step.
    core_.level_network().activate_local_player_network();
    if (core_.memory.read(kLocalInventoryWord, 4) != 0) update_character_network_object(kUpdateLocalPlayerBlock);
    // The heading step is given a fixed 1/60 second, whatever time the frame really took.
    const std::uint32_t heading[] = {kLocalHeadingObject, kOneSixtieth};
    core_.call(core_.memory, kUpdatePlayerHeading, heading);
}

// Ends in one of three ways: nothing happens when the target has no controller or its check
// returns 0, show_locally runs when the target's byte at 0x14 is set, or a message is built and
// delivered. display_value is called only in the last case.
void LanHumans::route_personal_timer(std::uint32_t target_key, float seconds,
                                      const std::function<void()>& show_locally,
                                      const std::function<std::int32_t()>& display_value) {
    if (core_.load_pump_running()) throw std::logic_error("Personal timer routing during background load pump");
    const std::uint32_t find[] = {target_key};
    const std::uint32_t slot = core_.call(core_.memory, kKeyMapFind, find);
    // The map yields the address of a slot, not the block. A slot can exist and hold 0, as
    // forget_objective leaves it, so both cases count as unmapped.
    const std::uint32_t target = slot == 0 ? 0 : core_.memory.read(slot, 4);
    if (target == 0) LanNetCore::throw_unhosted(kPersonalTimerRoutine, "a personal timer without a mapped target");
    const std::uint32_t controller = core_.memory.read(target + 0x58, 4);
    if (controller == 0) return;
    const std::uint32_t relevance[] = {controller};
    if (core_.call(core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 0x54, 4), relevance) == 0) return;
    if (byte_set(core_.memory, target + 0x14)) {
        show_locally();
        return;
    }
    const LanNetCore::StackFrame frame(core_, 0x80);
    // The message starts 0x60 bytes below the frame's top, and the last field written here ends at
    // 0x2C. The frame has to stay open until the message is destroyed.
    const std::uint32_t message = frame.top() - 0x60;
    const std::uint32_t construct[] = {message, kMessageBase};
    core_.call(core_.memory, kMessageConstruct, construct);
    // Must follow the construct call, which is given the base class address; this word turns the
    // message into a personal timer.
    core_.memory.write(message, 4, kPersonalTimerClass);
    // Stored as the float's bits, not converted to an integer: 1.5 seconds becomes 0x3FC00000.
    core_.memory.write(message + 0x24, 4, std::bit_cast<std::uint32_t>(seconds));
    core_.memory.write(message + 0x28, 4, static_cast<std::uint32_t>(display_value()));
    core_.memory.write(message + 0x20, 1, 8);
    core_.memory.write(message + 0x1C, 4, 0x40);
    const std::uint32_t destroy[] = {message, 0};
    // The message lives in emulated memory, where no C++ destructor reaches it, so it is destroyed
    // by hand both after delivery and when delivery throws.
    try {
        const std::uint32_t deliver[] = {message, target, 0};
        core_.call(core_.memory, kDeliver, deliver);
    } catch (...) {
        core_.call(core_.memory, kMessageDestroy, destroy);
        throw;
    }
    core_.call(core_.memory, kMessageDestroy, destroy);
}

bool LanHumans::shock_target_is_current(const RemoteShock& record, std::uint64_t actual) const {
    return core_.object_manager().object_matches_key(record.head.target_key, record.token, record.key_stamp, actual);
}

bool LanHumans::taser_target_is_current(const RemoteTaser& record, std::uint64_t actual) const {
    // The taser's target is its victim: the one its hit names.
    const auto key = static_cast<std::uint32_t>(record.victim_key);
    if (key == 0xFFFFFFFFu) return false;
    // A token, when there is one, settles the question through the object manager. Without it only
    // the stamp can, and then `actual` plays no part.
    if (record.victim.token != 0) return core_.object_manager().object_matches_key(key, record.victim.token, record.victim.stamp, actual);
    // A zero stamp or an unset check_stamp_source leaves nothing to compare, so the target counts
    // as not current.
    if (record.victim.stamp == 0 || !check_stamp_source) return false;
    return check_stamp_source(key) == record.victim.stamp;
}

// The connected peers plus this machine: three peers give 4.
std::uint32_t LanHumans::player_count() const {
    return static_cast<std::uint32_t>(core_.transport.connected_peers().size()) + 1;
}

// Releases the binding only while it still holds this number, so a late release cannot remove a
// newer binding of the same key. The signed value is compared as its unsigned bits, -1 as
// 0xFFFFFFFF. Both maps are erased together to stay in step.
void LanEngineObjects::release_backpack_binding(std::uint32_t key, std::int32_t value) {
    const auto binding = backpack_bindings.find(key);
    if (binding == backpack_bindings.end() || binding->second.second != static_cast<std::uint32_t>(value))
        return;
    backpack_bindings.erase(binding);
    backpack_binding_numbers.erase(key);
}

void LanHumans::forget_objective(std::uint32_t script_id) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN objective access during background load pump; defer until stop_load_pump");
    const auto entry = core_.object_manager().objective_blocks.find(script_id);
    if (entry == core_.object_manager().objective_blocks.end()) return;
    const std::uint32_t find[] = {entry->second.key};
    // The slot itself stays in the map with a zero block. This comes before the erase because the
    // key is taken from the entry; an unknown script ID has already returned.
    if (const std::uint32_t slot = core_.call(core_.memory, kKeyMapFind, find); slot != 0) core_.memory.write(slot, 4, 0);
    core_.object_manager().objective_blocks.erase(entry);
}

}  // namespace tovik::lan
