// The LAN core's world messages to level objects whose classes have a
// registration of their own: the senders lay them out as the console game
// packs them and send them through its send routine (the routing word of a
// trigger names the session host, one client or every client); the receive
// services decode a peer's message into a record the play session takes.

#include "lan_net_core.h"

#include <stdexcept>
#include <utility>

#include "host_slot.h"
#include "peer_message_rejected.h"

namespace tovik::lan {
namespace {

constexpr std::uint32_t kWorldSendersNetworkGame = 0x005721C8;
constexpr std::uint32_t kWorldSendersNetworkReady = 0x005721D0;
constexpr std::uint32_t kWorldHandle = 0x005721A8;
constexpr std::uint32_t kHostQueryCell = 0x01D43D88;
constexpr std::uint32_t kHostQuerySentinel = 0x5EED5EED;
constexpr std::uint32_t kHostQuery = 0x002EBBA0;
constexpr std::uint32_t kGobjTriggerRegistration = 0x004F5470;
constexpr std::uint32_t kGobjTriggerSender = 0x002118D0;
constexpr std::uint32_t kGobjTriggerSize = 24;
constexpr std::uint32_t kGobjTriggerFlags = 64;
constexpr std::uint32_t kGobjTriggerReceive = 0x00211700;
constexpr std::uint32_t kReceiveBusy = 0x005723C8;
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFFu;

}  // namespace

std::uint16_t LanNetCore::session_host_client_index() {
    memory.write(kHostQueryCell, 4, kHostQuerySentinel);
    host_call(*this, memory, kHostQuery, memory.read(kWorldHandle, 4), kHostQueryCell);
    const std::uint32_t client = memory.read(kHostQueryCell, 4);
    if (client > 3) throw_unhosted(kHostQuery, "the session host's client index is unavailable");
    return static_cast<std::uint16_t>(client);
}

bool LanNetCore::send_gobj_trigger_event(std::uint32_t key, std::uint16_t event,
                                         std::uint32_t value, std::uint32_t extra,
                                         std::uint32_t agent, std::uint32_t routing) {
    // The world message's own guard and state test come first: the session
    // host is asked only when the message would go out.
    if (load_pump_running())
        throw std::runtime_error(
            "LAN world message send during background load pump; defer until stop_load_pump");
    if (memory.read(kWorldSendersNetworkGame, 1) == 0 ||
        memory.read(kWorldSendersNetworkReady, 1) == 0)
        return false;
    const std::uint32_t target =
        (routing & 0x00FF0000u) == 0 ? session_host_client_index() : (routing & 0xFFFFu);
    return send_world_message(kGobjTriggerRegistration, kGobjTriggerSender, kGobjTriggerSize,
                              {{8, 2, event}, {12, 4, value}, {16, 4, agent}, {20, 4, extra}}, key,
                              target, kGobjTriggerFlags);
}

std::vector<LanNetCore::RemoteTriggerEvent> LanNetCore::take_received_trigger_messages() {
    if (load_pump_running())
        throw std::runtime_error(
            "LAN trigger message access during background load pump; defer until stop_load_pump");
    return std::exchange(trigger_events, {});
}

std::optional<std::uint32_t> LanNetCore::receive_world_message(LevelLoadMemory& m,
                                                               std::uint32_t address,
                                                               std::span<const std::uint32_t> args) {
    if (address != kGobjTriggerReceive) return std::nullopt;
    // A short message is the sender's fault: it is refused, the game goes on.
    const std::uint32_t length = host_slot(library_.delivered_payload_length, "LanNetLibrary",
                                           "delivered_payload_length", address)(hne_.get());
    if (length != kUnknownLength && length < kGobjTriggerSize)
        throw PeerMessageRejected("unhosted(0x00211700): a truncated GOBJTriggerEventMsg");
    m.write(kReceiveBusy, 1, 1);
    struct ClearBusy {
        LevelLoadMemory& m;
        ~ClearBusy() { m.write(kReceiveBusy, 1, 0); }
    } clear{m};
    if (m.read(kWorldSendersNetworkReady, 1) == 0) return kGobjTriggerSize;
    const std::uint32_t message = arg(args, 3);
    RemoteTriggerEvent record;
    record.client = static_cast<std::uint16_t>(arg(args, 2));
    record.object = m.read(message + 4, 4);
    record.value_28 = m.read(message + 12, 4);
    record.agent = m.read(message + 16, 4);
    record.value_2c = m.read(message + 20, 4);
    record.event = static_cast<std::uint16_t>(m.read(message + 8, 2));
    trigger_events.push_back(record);
    return kGobjTriggerSize;
}

}  // namespace tovik::lan
