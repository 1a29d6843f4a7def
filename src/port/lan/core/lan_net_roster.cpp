// The LAN core's share of the network roster: the status and headset bytes
// of a human's network object, the count of clients, and the two messages
// the roster screens send (the kick and the play-game message), built as
// the console game builds them and sent through its own send routine.

#include "lan_net_core.h"

#include <stdexcept>
#include <string>

#include "lan_game_transport.h"
#include "lan_net_generic_records.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::lan {
namespace {

// Status and headset calls go from a key to the human's block, then to its network object, and
// read or write one byte there. An unknown key throws, while a human without a network object
// reads as 0 and ignores writes. A kick is described as a list of field patches that
// send_world_message lays over a zeroed buffer and passes to the send routine, while the play-game
// message goes straight to its own routine. Sends throw while the load pump runs.
constexpr std::uint32_t kHumanNetObject = 0x3584;
// The same 0x3584 field as above, at its fixed address in the local player's block, which starts
// at 0x01D40000.
constexpr std::uint32_t kLocalHumanNetObject = 0x01D43584;
constexpr std::uint32_t kStatusByte = 0x32;
constexpr std::uint32_t kHeadsetByte = 0x33;
constexpr std::uint32_t kLocalHeadsetState = 0x00582B88;
constexpr std::uint32_t kNetworkGame = 0x005721C8;
constexpr std::uint32_t kNetworkReady = 0x005721D0;
constexpr std::uint32_t kGenericRegistration = 0x005061C8;
// The kick's registration word, inner ID, sender and missing-registration
// text, as the one list of generic kinds gives them.
constexpr const GenericMessageKind& kKick = generic_kind_row(GenericKindId::kick);
constexpr std::uint32_t kKickId = generic_inner_id(GenericKindId::kick);
// The class registered here may hold the ID 0.
constexpr std::uint32_t kZeroIdRegistration = 0x0051F0C8;
constexpr std::uint32_t kSendPacket = 0x003FAD50;
constexpr std::uint32_t kNetworkClock = 0x0042B1A0;
constexpr std::uint32_t kSendPlayGame = 0x00429B30;
constexpr std::uint32_t kLargestWorldMessage = 224;
// Larger than the biggest message, so 32 bytes of the frame stay free below the buffer.
constexpr std::uint32_t kWorldMessageFrame = 256;
// An exclusive limit: 63 characters is the longest label accepted.
constexpr std::uint32_t kLongestLabel = 0x40;

// The human's network object, 0 while it has none; an unknown key fails
// at `routine` with `missing`.
std::uint32_t roster_net_object(LanNetCore& core, std::uint32_t key, std::uint32_t routine, const char* missing) {
    const std::uint32_t block = core.object_manager().human_block_of_key(key);
    if (block == 0) LanNetCore::throw_unhosted(routine, missing);
    return core.memory.read(block + kHumanNetObject, 4);
}

}  // namespace

// A result of 0 can be a real status or mean that the human has no network object yet; callers
// cannot tell the two apart.
std::uint8_t LanHumans::human_status(std::uint32_t key) {
    const std::uint32_t object =
        roster_net_object(core_, key, 0x184C80, "the status of a human the network game does not have");
    return object == 0 ? 0 : static_cast<std::uint8_t>(core_.memory.read(object + kStatusByte, 1));
}

// Without a network object the status is dropped, not kept for later, so it has to be set again
// once the object exists.
void LanHumans::set_human_status(std::uint32_t key, std::uint8_t status) {
    const std::uint32_t object =
        roster_net_object(core_, key, 0x184C60, "the status of a human the network game does not have");
    if (object != 0) core_.memory.write(object + kStatusByte, 1, status);
}

std::uint8_t LanHumans::human_headset(std::uint32_t key) {
    const std::uint32_t object =
        roster_net_object(core_, key, 0x184CA0, "the headset of a human the network game does not have");
    return object == 0 ? 0 : static_cast<std::uint8_t>(core_.memory.read(object + kHeadsetByte, 1));
}

// Copies the local headset byte as it is now into the human's object. Later changes of the local
// byte do not follow.
void LanHumans::give_headset(std::uint32_t key) {
    const std::uint32_t object =
        roster_net_object(core_, key, 0x2A3314, "the headset of a human the network game does not have");
    if (object != 0) core_.memory.write(object + kHeadsetByte, 1, core_.memory.read(kLocalHeadsetState, 1));
}

// Counts transport connections plus this machine, whether or not those peers have a player yet;
// clients_present counts by player block instead.
std::uint32_t LanHumans::valid_client_count() const {
    return static_cast<std::uint32_t>(core_.transport.connected_peers().size()) + 1;
}

bool LanHumans::local_network_block_ready() { return core_.memory.read(kLocalHumanNetObject, 4) != 0; }

// True while either condition holds. The pump is tested first, and it is the state in which
// send_kick and send_play_game can throw.
bool LanHumans::pending_world_sends() const { return core_.load_pump_running() || !core_.level_network().level_network_ready; }

std::uint32_t LanHumans::clients_present() {
    const std::int32_t local = core_.object_manager().local_client_index();
    std::uint32_t present = 0;
    // The local client counts even without a player block, and the others only with one. With
    // local index 0 and a block for client 2 alone, the result is 2.
    for (std::int32_t client = 0; client < 4; ++client)
        if (client == local || core_.object_manager().client_player_block(client) != 0) ++present;
    return present;
}

void LanHumans::send_play_game() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN NetPlayGameMsg send during background load pump; defer until stop_load_pump");
    host_call(core_, core_.memory, kSendPlayGame);
}

void LanHumans::send_kick(std::int32_t victim) {
    // Tested before the pump, so a kick without a local human is dropped quietly even during a
    // load.
    if (!local_human_bound) return;
    if (core_.load_pump_running())
        throw std::runtime_error("LAN world message send during background load pump; defer until stop_load_pump");
    // The word in memory must hold the kick's inner ID before that ID goes into a message;
    // otherwise the call throws and nothing is sent.
    if (core_.memory.read(kKick.id_word, 4) != kKickId)
        LanNetCore::throw_unhosted(kKick.send_routine, kKick.unavailable);
    // The first 8 bytes are the clock and key that send_world_message writes. The patches fill the
    // rest without gaps: two bytes each at 8 and 10, the sender at 12 and the victim at 16, ending
    // at 20. The send result is not passed on.
    core_.world_receives().send_world_message(kGenericRegistration, kKick.send_routine, 20,
                       {{8, 2, 8}, {10, 2, kKickId}, {12, 4, core_.object_manager().local_client_index()},
                        {16, 4, static_cast<std::uint32_t>(victim)}},
                       0, 0xFFFFFFFFu, 0);
}

// Returns false if the network game is not up, before anything is written, and throws for a
// message it cannot build. Bytes are written in a fixed order of zeros, clock and key, patches,
// then label, so a later write wins where two overlap.
bool LanWorldReceives::send_world_message(std::uint32_t registration_address, std::uint32_t routine,
                                    std::uint32_t size, const std::vector<WorldMessagePatch>& patches,
                                    std::uint32_t key, std::uint32_t target, std::uint32_t flags,
                                    std::optional<std::string_view> label) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN world message send during background load pump; defer until stop_load_pump");
    if (core_.memory.read(kNetworkGame, 1) == 0 || core_.memory.read(kNetworkReady, 1) == 0) return false;
    const std::uint32_t registration = core_.memory.read(registration_address, 4);
    // An ID has to be below 256. Zero normally means the class is not registered, so it passes
    // only for the one address whose class may really hold it.
    if (registration >= 256 || (registration == 0 && registration_address != kZeroIdRegistration))
        LanNetCore::throw_unhosted(routine, "the message's HNE registration is unavailable");
    if (size > kLargestWorldMessage) LanNetCore::throw_unhosted(routine, "a world message past 224 bytes");
    const LanNetCore::StackFrame frame(core_, kWorldMessageFrame);
    // The buffer starts 224 bytes below the top whatever the size, so a 20-byte message uses its
    // first 20 bytes and the size check above keeps longer ones inside.
    const std::uint32_t message = frame.top() - kLargestWorldMessage;
    // Frame memory may hold old data, and patches need not cover every byte, so gaps would
    // otherwise be sent with leftovers.
    for (std::uint32_t i = 0; i < size; ++i) core_.memory.write(message + i, 1, 0);
    // The shift leaves the low two bits clear, so a clock of 100 is stored as 400; the clock's top
    // two bits are lost.
    core_.memory.write(message, 4, host_call(core_, core_.memory, kNetworkClock, 0) << 2);
    core_.memory.write(message + 4, 4, key);
    for (const WorldMessagePatch& patch : patches) {
        // A field may end exactly at the size: the kick's last one, 16 + 4 in a 20-byte message,
        // passes. Patches before a bad one are already written by then, but nothing has been sent.
        if ((patch.width != 1 && patch.width != 2 && patch.width != 4) || patch.offset + patch.width > size)
            LanNetCore::throw_unhosted(routine, "a world message field outside the message");
        core_.memory.write(message + patch.offset, patch.width, patch.value);
    }
    if (label) {
        if (label->size() >= kLongestLabel)
            LanNetCore::throw_unhosted(routine,
                           "a label of 0x40 bytes or more (strncpy leaves it unterminated for the receive's strlen)");
        for (std::size_t i = 0; i < label->size(); ++i)
            core_.memory.write(message + 12 + static_cast<std::uint32_t>(i), 1, static_cast<std::uint8_t>((*label)[i]));
    }
    // A refusal by the send routine gives the same false as a network that is not up.
    return host_call(core_, core_.memory, kSendPacket, registration, size, message, target, flags) != 0;
}

}  // namespace tovik::lan
