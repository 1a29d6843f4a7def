// The LAN core's world messages to level objects whose classes have a
// registration of their own: the senders lay them out as the console game
// packs them and send them through its send routine (the routing word of a
// trigger names the session host, one client or every client); the receive
// services decode a peer's message into a record the play session takes.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "lan_net_received_kinds.h"

#include "console_address.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "host_slot.h"
#include "lan_net_receive_support.h"
#include "peer_message_rejected.h"
#include "lan_net_generic_messages.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::lan {
namespace {

// Moves world messages between console memory and C++ records, in both directions. The trigger and
// hotbox senders first turn a routing word into a target, which may stop the send; the lift,
// checkpoint and respawn senders address every client directly, and all of them end in
// send_world_message. Incoming messages enter through the table from handlers(), pass the shared
// receive_world_message and reach one apply method, which reads fields by offset and queues a
// record. A sender and its apply method must agree on those offsets. Respawns can also be
// journaled, so their take clears the journal as well as the queue.
constexpr std::uint32_t kWorldSendersNetworkGame = 0x005721C8;
constexpr std::uint32_t kWorldSendersNetworkReady = 0x005721D0;
constexpr std::uint32_t kWorldHandle = 0x005721A8;
constexpr std::uint32_t kHostQueryCell = 0x01D43D88;
// Must stay above 3, since both readers of the answer take 0 to 3 as a client index and anything
// higher as no host.
constexpr std::uint32_t kHostQuerySentinel = 0x5EED5EED;
constexpr std::uint32_t kHostQuery = 0x002EBBA0;
constexpr std::uint32_t kGobjTriggerRegistration = 0x004F5470;
constexpr std::uint32_t kGobjTriggerSender = 0x002118D0;
constexpr std::uint32_t kGobjTriggerFlags = 64;
constexpr std::uint32_t kGobjTriggerReceive = 0x00211700;
// A world message is sent as long as its receive reads it.
constexpr std::uint32_t kGobjTriggerSize = received_size(kGobjTriggerReceive);
constexpr std::uint32_t kHotboxReceive = 0x00170200;
constexpr std::uint32_t kEveryClient = 0xFFFFFFFFu;
constexpr std::uint32_t kHotboxRegistration = 0x004EE6A0;
constexpr std::uint32_t kHotboxSender = 0x00170160;
constexpr std::uint32_t kLiftLockRegistration = 0x004F54C0;
constexpr std::uint32_t kLiftLockSender = 0x00211680;
constexpr std::uint32_t kAddCheckpointRegistration = 0x004F7948;
constexpr std::uint32_t kAddCheckpointSender = 0x0022E680;
constexpr std::uint32_t kNotifyCheckpointRegistration = 0x004F7950;
constexpr std::uint32_t kNotifyCheckpointSender = 0x0022E490;
constexpr std::uint32_t kRespawnRegistration = 0x004F7958;
constexpr std::uint32_t kRespawnSender = 0x0022E2C0;
constexpr std::uint32_t kLiftReceive = 0x002115E0;
constexpr std::uint32_t kNotifyCheckpointReceive = 0x0022E4F0;
constexpr std::uint32_t kAddCheckpointReceive = 0x0022E710;
constexpr std::uint32_t kCheckpointLabelBytes = 64;
constexpr std::uint32_t kNotifyCheckpointType = 0x004F7950;
constexpr std::uint32_t kRespawnReceive = 0x0022E320;
constexpr std::uint32_t kRespawnType = 0x004F7940;
constexpr std::uint32_t kBodyNativeReceive = 0x0025DEF0;
constexpr std::uint32_t kBodyNativeFigureReceive = 0x0025E220;
constexpr std::uint32_t kRebuildFrame = 512;
// Counted down from the top of the 512-byte frame, this leaves the rebuilt object 480 bytes to its
// end and 32 bytes beneath it; it must stay below kRebuildFrame.
constexpr std::uint32_t kRebuildBelowTop = 480;
constexpr std::uint32_t kRebuildConstruct = 0x003C9E30;
constexpr std::uint32_t kRebuildDestroy = 0x003C9D60;

// The target a routing word names: 0 in bits 16 to 23 the session host,
// else its low 16 bits (0xFFFF every client). The world message's own guard
// and state test come first, so the session host is asked only when the
// message would go out; none when it would not.
std::optional<std::uint32_t> routed_world_target(LanNetCore& core, std::uint32_t routing) {
    // Tested before any console memory is read, so a send during the load pump throws even when
    // the network game is down. Callers see a plain false only outside the pump.
    if (core.load_pump_running())
        throw std::runtime_error(
            "LAN world message send during background load pump; defer until stop_load_pump");
    // Either byte at zero means no send, and the senders turn the empty result into false.
    if (core.memory.read(kWorldSendersNetworkGame, 1) == 0 ||
        core.memory.read(kWorldSendersNetworkReady, 1) == 0)
        return std::nullopt;
    // Bits 16 to 23 decide alone, and when they are zero the low bits are ignored: 0x00000002 goes
    // to the session host, not to client 2. 0x00010002 goes to client 2, and 0x0001FFFF goes to
    // every client.
    if ((routing & 0x00FF0000u) == 0) {
        const std::optional<std::uint16_t> host = core.world_receives().reachable_session_host("a world message");
        if (!host) return std::nullopt;
        return *host;
    }
    // The routing word names every client by the console's 16-bit client
    // word (0xffff); the send routine takes a 32-bit target, whose
    // every-client value is 0xffffffff: passed on as it is, the message
    // reached no one.
    const std::uint32_t target = routing & 0xFFFFu;
    return target == 0xFFFFu ? kEveryClient : target;
}

// The engine's answer to the host query: a client index, or its sentinel
// (above 3) when it names no host.
std::uint32_t ask_session_host(LanNetCore& core) {
    // The answer comes back through this cell, not as a return value. Writing the sentinel first
    // means that a query which leaves the cell alone reads as no host, instead of repeating the
    // answer of an earlier query.
    core.memory.write(kHostQueryCell, 4, kHostQuerySentinel);
    host_call(core, core.memory, kHostQuery, core.memory.read(kWorldHandle, 4), kHostQueryCell);
    return core.memory.read(kHostQueryCell, 4);
}

}  // namespace

std::uint16_t LanWorldReceives::session_host_client_index() {
    const std::uint32_t client = ask_session_host(core_);
    // The range test must come before the cast: the sentinel cut to 16 bits would be 0x5EED and
    // look like an ordinary client word.
    if (client > 3) LanNetCore::throw_unhosted(kHostQuery, "the session host's client index is unavailable");
    return static_cast<std::uint16_t>(client);
}

std::optional<std::uint16_t> LanWorldReceives::reachable_session_host(std::string_view what) {
    const std::uint32_t client = ask_session_host(core_);
    // Compared at full width, so an answer such as 0x00010002 counts as no host and is not
    // narrowed to client 2.
    if (client <= 3) return static_cast<std::uint16_t>(client);
    core_.log_lines.push_back("002ebba0: the engine names no session host (it has left): " + std::string(what) +
                        " for it is not sent");
    return std::nullopt;
}

bool LanWorldReceives::send_gobj_trigger_event(std::uint32_t key, std::uint16_t event,
                                         std::uint32_t value, std::uint32_t extra,
                                         std::uint32_t agent, std::uint32_t routing) {
    const std::optional<std::uint32_t> target = routed_world_target(core_, routing);
    if (!target) return false;
    // The event fills only the low two bytes of the word at +8. The agent goes to +16 and the
    // extra word to +20, the reverse of the parameter order; apply_trigger_event reads them back
    // from the same places.
    return send_world_message(kGobjTriggerRegistration, kGobjTriggerSender, kGobjTriggerSize,
                              {{8, 2, event}, {12, 4, value}, {16, 4, agent}, {20, 4, extra}}, key,
                              *target, kGobjTriggerFlags);
}

bool LanWorldReceives::send_hotbox_message(std::uint32_t key, std::uint8_t event, std::uint32_t type,
                                     std::uint32_t value, std::uint32_t extra,
                                     std::uint32_t routing, std::uint32_t flags) {
    const std::optional<std::uint32_t> target = routed_world_target(core_, routing);
    if (!target) return false;
    // The event byte is widened to a whole word, so the upper three bytes at +8 go out as zero,
    // while apply_hotbox reads the low byte alone. On the far side the type becomes `code`, the
    // value `value_2c` and the extra word `occupant`.
    return send_world_message(kHotboxRegistration, kHotboxSender, received_size(kHotboxReceive),
                              {{8, 4, event}, {12, 4, type}, {16, 4, value}, {20, 4, extra}}, key,
                              *target, flags);
}

// No routing word is involved, so routed_world_target and its tests are not used here; the result
// is whatever send_world_message answers.
bool LanWorldReceives::send_lift_lock(std::uint32_t lift_key, std::uint32_t floor, bool locked) {
    return send_world_message(kLiftLockRegistration, kLiftLockSender, received_size(kLiftReceive),
                              {{8, 4, floor}, {12, 1, locked ? 1u : 0u}}, lift_key, kEveryClient,
                              0);
}

bool LanWorldReceives::send_add_checkpoint(std::uint32_t player_key, std::uint32_t value,
                                     std::string_view name) {
    // The name travels as the label at +12. The receive accepts it only with a terminator inside
    // 64 bytes, so 63 characters is the longest name a peer takes.
    return send_world_message(kAddCheckpointRegistration, kAddCheckpointSender,
                              received_size(kAddCheckpointReceive), {{8, 4, value}}, player_key,
                              kEveryClient, 0, name);
}

bool LanWorldReceives::send_notify_checkpoint(std::uint32_t player_key) {
    // The patch list is empty because the player key is all the message has to say;
    // apply_checkpoint_or_respawn reads no value for a notice.
    return send_world_message(kNotifyCheckpointRegistration, kNotifyCheckpointSender,
                              received_size(kNotifyCheckpointReceive), {}, player_key, kEveryClient,
                              0);
}

bool LanWorldReceives::send_respawn(std::uint32_t player_key, std::uint32_t value) {
    return send_world_message(kRespawnRegistration, kRespawnSender, received_size(kRespawnReceive),
                              {{8, 4, value}}, player_key, kEveryClient, 64);
}

std::vector<RemoteRespawn> LanWorldReceives::take_received_respawns() {
    // The take below is refused during the pump as well, but the journal is erased before it.
    // Without this earlier test a refused take would already have lost the journal entries while
    // the records stayed queued.
    if (core_.load_pump_running())
        throw std::runtime_error(
            "LAN checkpoint message access during background load pump; defer until "
            "stop_load_pump");
    // Kind 12 marks the journal entries that apply_checkpoint_or_respawn appends as copies of
    // queued respawns. They go together with the queue, or the journal would still hold respawns
    // the caller has already taken.
    core_.journal().erase_journal_kind(12);
    return take_received_queue(core_, respawns,
                               "LAN checkpoint message access during background load pump; defer until "
                               "stop_load_pump");
}

// The console routines this part serves, one line an address, each with
// what its message does here: its row in the core's handler table.
std::span<const LanHandler> LanWorldReceives::handlers() {
    // Static storage keeps the returned span valid after the call. Every address here also needs a
    // row that find_received_kind can find, because the receive uses that row without a null test.
    // The two addresses sharing apply_checkpoint_or_respawn, and the two sharing
    // apply_body_native, are told apart by the address passed on.
    static constexpr LanHandler kHandlers[] = {
        {kHotboxReceive,
         lan_serve<&LanWorldReceives::receive_world_message<&LanWorldReceives::apply_hotbox>>},
        {kLiftReceive,
         lan_serve<&LanWorldReceives::receive_world_message<&LanWorldReceives::apply_lift_lock>>},
        {kGobjTriggerReceive,
         lan_serve<
             &LanWorldReceives::receive_world_message<&LanWorldReceives::apply_trigger_event>>},
        {kNotifyCheckpointReceive, lan_serve<&LanWorldReceives::receive_world_message<
                                       &LanWorldReceives::apply_checkpoint_or_respawn>>},
        {kRespawnReceive, lan_serve<&LanWorldReceives::receive_world_message<
                              &LanWorldReceives::apply_checkpoint_or_respawn>>},
        {kBodyNativeReceive,
         lan_serve<&LanWorldReceives::receive_world_message<&LanWorldReceives::apply_body_native>>},
        {kBodyNativeFigureReceive,
         lan_serve<&LanWorldReceives::receive_world_message<&LanWorldReceives::apply_body_native>>},
        {kAddCheckpointReceive,
         lan_serve<
             &LanWorldReceives::receive_world_message<&LanWorldReceives::apply_add_checkpoint>>},
    };
    return kHandlers;
}

// The apply method is a template argument, so each table row gets a plain function of its own
// while the steps common to all messages stay in one place. The return value is the size from the
// row, whether or not the message was applied.
template <void (LanWorldReceives::*Apply)(LevelLoadMemory&, std::uint32_t, std::uint16_t,
                                          std::uint32_t, std::uint32_t)>
std::optional<std::uint32_t> LanWorldReceives::receive_world_message(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    // Its length was checked at the door, from its row.
    const std::uint32_t size = find_received_kind(address)->size;
    // Held for the whole scope, so the busy mark also ends on the early return below and when an
    // apply method throws, as apply_add_checkpoint can.
    const ReceiveBusy busy(m);
    // A message that arrives before the network is ready leaves no record, yet its full size is
    // still returned.
    if (m.read(kWorldSendersNetworkReady, 1) == 0) return size;
    // Argument 2 is the sending client and argument 3 the address of the message, whose word at +4
    // is the target key.
    const std::uint32_t message = arg(args, 3);
    (this->*Apply)(m, address, static_cast<std::uint16_t>(arg(args, 2)), message,
                   m.read(message + 4, 4));
    return size;
}

void LanWorldReceives::apply_hotbox(LevelLoadMemory& m, std::uint32_t, std::uint16_t client,
                                    std::uint32_t message, std::uint32_t target) {
    // The key is queued without a key map lookup, since it may be a box id and not a player. The
    // fields are read out of message order: occupant from +20, code from +12, then value_2c from
    // +16.
    hotbox_messages.push_back(RemoteHotbox{client, target, m.read(message + 20, 4),
                                           m.read(message + 12, 4), m.read(message + 16, 4),
                                           static_cast<std::int32_t>(m.read(message + 8, 1))});
}

// The floor is sent as an unsigned word and read back as signed, so 0xFFFFFFFF arrives as floor
// -1. The lift key is not looked up here.
void LanWorldReceives::apply_lift_lock(LevelLoadMemory& m, std::uint32_t, std::uint16_t client,
                                       std::uint32_t message, std::uint32_t target) {
    lift_locks.push_back(RemoteLift{client, target,
                                    static_cast<std::int32_t>(m.read(message + 8, 4)),
                                    m.read(message + 12, 4) != 0});
}

void LanWorldReceives::apply_trigger_event(LevelLoadMemory& m, std::uint32_t, std::uint16_t client,
                                           std::uint32_t message, std::uint32_t target) {
    // Follows the member order of RemoteTriggerEvent, in which the event comes last although it
    // lies first, at +8. The object key is recorded even if nothing here answers to it.
    trigger_events.push_back(RemoteTriggerEvent{
        client, target, m.read(message + 12, 4), m.read(message + 16, 4), m.read(message + 20, 4),
        static_cast<std::uint16_t>(m.read(message + 8, 2))});
}

void LanWorldReceives::apply_checkpoint_or_respawn(LevelLoadMemory& m, std::uint32_t address,
                                                   std::uint16_t client, std::uint32_t message,
                                                   std::uint32_t target) {
    // The console rebuilds the message object to deliver it; its
    // stamp is the one the record keeps. Only a key the key map
    // holds has a player to notify.
    const bool respawn = address == kRespawnReceive;
    // The frame must outlive both console calls below, because the rebuilt object lies inside it.
    const LanNetCore::StackFrame frame(core_, kRebuildFrame);
    const std::uint32_t rebuilt = frame.top() - kRebuildBelowTop;
    const std::uint32_t construct[] = {rebuilt, respawn ? kRespawnType : kNotifyCheckpointType};
    // Construct and destroy form a pair around everything between them. The stamp at +0x0C exists
    // only after this call and must be read before the destroy.
    core_.call(m, kRebuildConstruct, construct);
    const std::uint32_t stamp = m.read(rebuilt + 0x0C, 4);
    // An unknown key skips the record but does not return early, so the destroy at the end still
    // runs.
    if (const std::uint32_t object = core_.generic_messages().key_map_object(target); object != 0) {
        RemoteRespawn r;
        r.client = client;
        r.respawn = respawn;
        r.key = target;
        r.stamp = stamp;
        if (respawn) {
            // Only a respawn resolves its target, and the record then carries the resolved key,
            // which may differ from the one sent. A checkpoint notice keeps the sent key and
            // leaves the value at its default.
            r.target = core_.object_manager().resolve_target(target, object);
            r.key = r.target.key;
            r.value = m.read(message + 8, 4);
            r.journaled = r.target.receiver != 0;
        }
        // Only a respawn whose target has a receiver is journaled. The record is complete by now,
        // flag included, so the journal entry and the queued record agree.
        if (r.journaled) {
            RemoteHumanLifecycle event;
            event.kind = 12;
            event.respawn = r;
            core_.journal().append_journal_event(std::move(event));
        }
        // Queued whether journaled or not; the `journaled` flag tells a reader which records also
        // have a journal entry.
        respawns.push_back(r);
    }
    const std::uint32_t destroy[] = {rebuilt, 0};
    core_.call(m, kRebuildDestroy, destroy);
}

void LanWorldReceives::apply_body_native(LevelLoadMemory& m, std::uint32_t address,
                                         std::uint16_t client, std::uint32_t message,
                                         std::uint32_t target) {
    // Unlike a hotbox or trigger message, a body native for a key outside the key map is dropped
    // without a record.
    if (core_.generic_messages().key_map_object(target) == 0) return;
    // The stamp is the message's first word without its two low bits: a word of 21 gives stamp 5.
    // The word at +12 is read only for the figure variant; a plain body native records figure 0.
    received_body_natives.push_back(
        RemoteBodyNative{client, m.read(message, 4) >> 2, target, m.read(message + 8, 4),
                         address == kBodyNativeFigureReceive ? m.read(message + 12, 4) : 0u,
                         address == kBodyNativeReceive});
}

void LanWorldReceives::apply_add_checkpoint(LevelLoadMemory& m, std::uint32_t, std::uint16_t client,
                                            std::uint32_t message, std::uint32_t target) {
    std::string name;
    std::uint32_t i = 0;
    // Reads at most the 64 label bytes, +12 to +75. A terminator in the last of them is still
    // accepted and gives a name of 63 characters.
    for (; i < kCheckpointLabelBytes; ++i) {
        const auto c = static_cast<char>(m.read(message + 12 + i, 1));
        if (c == '\0') break;
        name.push_back(c);
    }
    // The index reaches 64 only when no terminator was found. Throwing before the push keeps a
    // cut-off name out of the queue.
    if (i == kCheckpointLabelBytes)
        throw PeerMessageRejected(
            "unhosted(0x0022e800): an unterminated cAddCheckpointMsg label (strlen past "
            "the packet)");
    add_checkpoints.push_back(
        RemoteAddCheckpoint{client, target, m.read(message + 8, 4), std::move(name)});
}

}  // namespace tovik::lan
