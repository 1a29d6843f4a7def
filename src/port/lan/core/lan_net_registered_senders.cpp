// The senders of the messages whose classes have a registration of their
// own beyond the world messages to level objects: AI notices from a client
// to the session host, the cancel count to an agent's owner, the host's
// switch and shuttle notices, and the player sound, which goes to the HNE
// engine directly. Each sender tests the load-pump guard before it reads any
// console memory.

#include "lan_net_core.h"

#include "console_address.h"
#include "lan_net_ai_notices.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

// The three state words at 0x005721C0, 0x005721C8 and 0x005721D0 are read one byte wide, and the
// code tests them only for zero or nonzero.
constexpr std::uint32_t kSendersNetworkGame = 0x005721C8;
constexpr std::uint32_t kSendersNetworkReady = 0x005721D0;
constexpr std::uint32_t kSendersSessionHost = 0x005721C0;
constexpr std::uint32_t kSendersClientSlot = 0x00494178;
// Passed as the target in place of a client slot, to address all clients.
constexpr std::uint32_t kSendersEveryClient = 0xFFFFFFFFu;
constexpr std::uint32_t kObjectOwnerRoutine = 0x003FB340;
constexpr std::uint32_t kEngineSendGameMessage = 0x002DE398;
constexpr std::uint32_t kSenderNetworkClock = 0x0042B1A0;
// Shared by the senders here that read console memory themselves before they call
// send_world_message, so that the guard comes ahead of those reads.
constexpr char kWorldSendGuard[] =
    "LAN world message send during background load pump; defer until stop_load_pump";

constexpr std::uint32_t kSendersSendPacket = 0x003FAD50;

// Throws instead of returning false, which keeps a call made at the wrong time apart from a
// message that was not sent because no network game is up.
void require_no_load_pump(const LanNetCore& core, const char* refusal) {
    if (core.load_pump_running()) throw std::runtime_error(refusal);
}

// A message laid out directly in a 128-byte frame of the console stack and
// handed to the console's send routine: the guard, the network state test,
// the class's registration (1 to 255), the zeroed message with its stamp,
// the sender's fields, the send.
struct DirectSend {
    const char* guard;
    // The address of the word that holds the registration, not the registration itself;
    // send_direct reads it afresh for each send.
    std::uint32_t registration_word;
    // Used only to name the console routine when the registration is out of range; send_direct
    // does not call it.
    std::uint32_t routine;
    const char* unregistered;
    // The number of bytes zeroed and sent. It has to cover the last field that fill writes and
    // stay within 96, since the message starts 96 bytes below frame.top().
    std::uint32_t size;
    std::uint32_t target;
};

template <class Fill>
bool send_direct(LanNetCore& core, const DirectSend& send, Fill fill) {
    // The guard stands ahead of the first memory read. After it, a missing network game is an
    // ordinary false, while a registration outside 1 to 255 throws, so a caller sees three
    // different outcomes.
    require_no_load_pump(core, send.guard);
    auto& m = core.memory;
    if (m.read(kSendersNetworkGame, 1) == 0 || m.read(kSendersNetworkReady, 1) == 0) return false;
    const std::uint32_t registration = m.read(send.registration_word, 4);
    if (registration < 1 || registration > 255)
        LanNetCore::throw_unhosted(send.routine, send.unregistered);
    // The frame is a named local so that it outlives both fill and the send call, which work on
    // the message by its console address.
    const LanNetCore::StackFrame frame(core, 128);
    const std::uint32_t message = frame.top() - 96;
    // Zeroing comes before the stamp and the fields, so that gaps which fill skips, such as byte
    // 11 of a callout, go out as zero and not as old stack contents.
    for (std::uint32_t i = 0; i < send.size; ++i) m.write(message + i, 1, 0);
    // The shift leaves the two lowest bits of the stamp clear: a clock of 5 is stored as 20. The
    // word at +4 stays zero, and the senders' own fields start at +8.
    m.write(message, 4, host_call(core, m, kSenderNetworkClock, 0) << 2);
    fill(message);
    // Here a nonzero result means success, the reverse of the engine call in send_player_sound.
    return host_call(core, m, kSendersSendPacket, registration, send.size, message, send.target, 64) != 0;
}

}  // namespace

bool LanTypedReceives::send_ai_notice(const AiNotice& notice) {
    // The table row supplies registration, routine, size, flags and field layout. A class without
    // a row throws before the guard and before any console read, even when no network game is
    // running.
    const auto row = std::find_if(std::begin(kAiNoticeClasses), std::end(kAiNoticeClasses),
                                  [&](const AiNoticeClass& c) { return c.klass == notice.klass; });
    if (row == std::end(kAiNoticeClasses))
        LanNetCore::throw_unhosted(0x003C9420,
                       "an AI notice of a script key that is not one of the networked cAI*Msg "
                       "classes");
    require_no_load_pump(core_, kWorldSendGuard);
    // Only clients tell the session host.
    if (core_.memory.read(kSendersNetworkGame, 1) == 0 || core_.memory.read(kSendersSessionHost, 1) != 0)
        return false;
    std::vector<WorldMessagePatch> patches;
    // Each patch is offset, width and value. Layout 1 cuts the value to its low byte, so 0x1FF
    // goes out as 0xFF; a layout other than 0, 1 or 3 adds no patches.
    switch (row->layout) {
        case 0: patches = {{8, 4, notice.target_key}}; break;
        case 1: patches = {{8, 4, notice.target_key}, {12, 1, notice.value & 0xFF}}; break;
        case 3: patches = {{8, 4, notice.word_a}, {12, 4, notice.word_b}}; break;
        default: break;
    }
    // An empty result means there is no host to send to and ends in false. The notice is logged
    // only after the send has succeeded.
    const std::optional<std::uint16_t> host = core_.world_receives().reachable_session_host("an AI notice");
    if (!host || !core_.world_receives().send_world_message(row->registration, row->send_routine, row->size, patches,
                                     notice.actor_key, *host, row->flags))
        return false;
    core_.log_lines.push_back("003c9420: AI notice 0x" + hex8(notice.klass) + " for 0x" +
                        hex8(notice.actor_key) + " sent to the session host");
    return true;
}

// The source key travels in the body at +8, while the key argument of the world message is 0. The
// two flags fill whole words with 0 or 1.
bool LanTypedReceives::send_blast(const BlastSend& blast) {
    return core_.world_receives().send_world_message(0x0051EE60, 0x002C65E0, 36,
                              {{8, 4, blast.source_key},
                               {12, 4, static_cast<std::uint32_t>(blast.damage)},
                               {16, 4, blast.position[0]},
                               {20, 4, blast.position[1]},
                               {24, 4, blast.position[2]},
                               {28, 4, blast.flag_a ? 1u : 0u},
                               {32, 4, blast.flag_b ? 1u : 0u}},
                              0, kSendersEveryClient, 64);
}

// Bytes 8 and 9 carry a pair of constants here, 0x44 and 6. send_object_action and
// send_cancel_count use the same two bytes with other values, and all three leave bytes 10 and 11
// unpatched so that the next field starts at 12.
bool LanTypedReceives::send_ignition(std::uint32_t actor_key, std::uint32_t source_key, std::uint32_t value) {
    return core_.world_receives().send_world_message(0x0055A1F8, 0x003E60F0, 20,
                              {{8, 1, 0x44}, {9, 1, 6}, {12, 4, source_key}, {16, 4, value}},
                              actor_key, kSendersEveryClient, 64);
}

// Only the low byte of the action is sent: 0x1A4 goes out as 0xA4 without any refusal.
bool LanTypedReceives::send_object_action(std::uint32_t human_key, std::uint32_t action,
                                    std::uint32_t object, std::uint32_t value_a,
                                    std::uint32_t value_b, std::uint8_t last) {
    return core_.world_receives().send_world_message(0x0055A200, 0x003E6060, 28,
                              {{8, 1, action & 0xFF},
                               {9, 1, 7},
                               {12, 4, object},
                               {16, 4, value_a},
                               {20, 4, value_b},
                               {24, 1, last}},
                              human_key, kSendersEveryClient, 64);
}

bool LanTypedReceives::send_hud_object_notice(std::uint32_t object) {
    return core_.world_receives().send_world_message(0x0052ACF0, 0x00324140, 12, {{8, 4, object}}, 0, kSendersEveryClient,
                              64);
}

// A disabled call returns false before it reaches the world sender, so false does not by itself
// mean that a send failed. The last argument is 0 here and 64 in send_body_native_figure.
bool LanTypedReceives::send_body_native(std::uint32_t key, std::uint32_t value, bool enabled) {
    if (!enabled) return false;
    return core_.world_receives().send_world_message(0x004F80A0, 0x0025E080, 12, {{8, 4, value}}, key, kSendersEveryClient,
                              0);
}

bool LanTypedReceives::send_body_native_figure(std::uint32_t key, std::uint32_t value,
                                         std::uint32_t figure, bool enabled) {
    if (!enabled) return false;
    return core_.world_receives().send_world_message(0x004F80B0, 0x0025E3E0, 16, {{8, 4, value}, {12, 4, figure}}, key,
                              kSendersEveryClient, 64);
}

// A negative value travels as its two's complement word, so -1 goes out as 0xFFFFFFFF.
bool LanTypedReceives::send_weapon_message(std::uint32_t actor_key, std::uint8_t a, std::uint8_t b,
                                     std::int32_t value) {
    return core_.world_receives().send_world_message(0x0052ACD0, 0x00316C80, 24,
                              {{8, 1, a}, {16, 1, b}, {20, 4, static_cast<std::uint32_t>(value)}},
                              actor_key, kSendersEveryClient, 64);
}

bool LanTypedReceives::send_callout(const CalloutSend& callout) {
    const DirectSend send{"LAN callout send during background load pump; defer until stop_load_pump",
                          0x0051EE40, 0x002C53A0,
                          "the NetCalloutMsg registration (*0051ee40) is unavailable", 32,
                          kSendersEveryClient};
    // The lambda captures by reference, which holds because send_direct runs it before returning
    // and does not keep it.
    return send_direct(core_, send, [&](std::uint32_t message) {
        // Any nonzero clear becomes 1, so the field on the wire is 0 or 1.
        core_.memory.write(message + 8, 1, callout.clear != 0 ? 1 : 0);
        core_.memory.write(message + 9, 1, callout.style_a);
        core_.memory.write(message + 10, 1, callout.style_b);
        core_.memory.write(message + 12, 4, callout.value);
        core_.memory.write(message + 16, 4, callout.object);
        // The record keeps extra a last; the wire has it at +28.
        core_.memory.write(message + 20, 4, callout.extra_b);
        core_.memory.write(message + 24, 4, callout.extra_c);
        core_.memory.write(message + 28, 4, callout.extra_a);
    });
}

// Unlike the callout, the target comes from the caller. The size of 24 is the last field's offset,
// 20, plus its 4 bytes.
bool LanTypedReceives::send_label(std::uint8_t kind, std::uint32_t object, std::uint32_t value,
                            std::uint32_t extra, std::uint32_t target) {
    const DirectSend send{"LAN label send during background load pump; defer until stop_load_pump",
                          0x0051F090, 0x002D2920,
                          "the NetLabelMsg registration (*0051f090) is unavailable", 24, target};
    return send_direct(core_, send, [&](std::uint32_t message) {
        core_.memory.write(message + 8, 1, kind);
        core_.memory.write(message + 12, 4, object);
        core_.memory.write(message + 16, 4, value);
        core_.memory.write(message + 20, 4, extra);
    });
}

bool LanTypedReceives::send_cancel_count(std::uint32_t agent_key, std::uint32_t count) {
    // The limit is one byte although the field at +12 is written four bytes wide. 255 passes; 256
    // throws before the guard is tested.
    if (count > 255) LanNetCore::throw_unhosted(0x003E6690, "a cancel count outside the original unsigned byte");
    require_no_load_pump(core_, kWorldSendGuard);
    if (core_.memory.read(kSendersNetworkGame, 1) == 0 || core_.memory.read(kSendersNetworkReady, 1) == 0)
        return false;
    const std::uint32_t owner = host_call(core_, core_.memory, kObjectOwnerRoutine, agent_key);
    // An agent owned by this client needs no message, and false tells the caller so.
    if (owner == core_.memory.read(kSendersClientSlot, 1)) return false;
    // An owner of 4 or more gets no message, yet the answer is true. The result of the send below
    // is dropped as well, so true means that the owner is not this client, not that the count was
    // delivered.
    if (owner >= 4) return true;
    core_.world_receives().send_world_message(0x0055A220, 0x003E6270, 16, {{8, 1, 0x28}, {9, 1, 2}, {12, 4, count}},
                       agent_key, owner, 64);
    return true;
}

// The test on the session host byte is the reverse of the one in send_ai_notice: this message goes
// out only from the host.
bool LanTypedReceives::send_host_switch(std::uint32_t key, std::uint8_t value) {
    require_no_load_pump(core_, kWorldSendGuard);
    if (core_.memory.read(kSendersNetworkGame, 1) == 0 || core_.memory.read(kSendersSessionHost, 1) == 0)
        return false;
    return core_.world_receives().send_world_message(0x004F7C48, 0x0023F920, 12, {{8, 1, value}}, key, kSendersEveryClient,
                              64);
}

bool LanTypedReceives::send_ni_shuttle(std::uint32_t key, std::int32_t value) {
    // The shuttle may be told while a level loads: the pump pauses for it.
    bool sent = false;
    // The lambda hands its result out through sent, a local of this function, so it has to run
    // before run_load_transaction returns.
    core_.run_load_transaction([&] {
        sent = core_.world_receives().send_world_message(0x004F7C40, 0x0023FB30, 12,
                                  {{8, 4, static_cast<std::uint32_t>(value)}}, key,
                                  kSendersEveryClient, 0);
    });
    return sent;
}

void LanTypedReceives::send_player_sound(std::uint16_t client, bool stop, std::uint32_t kind,
                                   std::string_view name, std::uint32_t a, std::uint32_t b,
                                   std::uint8_t c) {
    require_no_load_pump(core_,
                         "LAN player sound send during background load pump; defer until "
                         "stop_load_pump");
    // At most 15 characters fit, because the 16-byte field at +16 has to keep a closing zero. The
    // test precedes the network state test, so a longer name throws even when no game is running.
    if (name.size() > 15)
        throw std::runtime_error("LAN player sound: name exceeds the retail 16-byte field");
    if (core_.memory.read(kSendersNetworkGame, 1) == 0 || core_.memory.read(kSendersNetworkReady, 1) == 0)
        return;
    // Start and stop are separate messages with their own registrations, though both go out as 48
    // bytes.
    const std::uint32_t registration_word = stop ? 0x004F53E0 : 0x004F53D0;
    const std::uint32_t registration = core_.memory.read(registration_word, 4);
    if (registration < 1 || registration > 255)
        LanNetCore::throw_unhosted(stop ? 0x0020EE70 : 0x0020E950, "the player sound registration is unavailable");
    const LanNetCore::StackFrame frame(core_, 128);
    const std::uint32_t message = frame.top() - 96;
    // The name loop writes no terminator; the zero after the name comes from this clearing.
    for (std::uint32_t i = 0; i < 48; ++i) core_.memory.write(message + i, 1, 0);
    core_.memory.write(message, 4, host_call(core_, core_.memory, kSenderNetworkClock, 0) << 2);
    core_.memory.write(message + 8, 4, kind);
    for (std::size_t i = 0; i < name.size(); ++i)
        core_.memory.write(message + 16 + static_cast<std::uint32_t>(i), 1,
                     static_cast<std::uint8_t>(name[i]));
    core_.memory.write(message + 32, 4, a);
    // Stop has no place for b, so c moves up to +36. Start puts b at +36 and c at +40.
    if (stop) {
        core_.memory.write(message + 36, 1, c);
    } else {
        core_.memory.write(message + 36, 4, b);
        core_.memory.write(message + 40, 1, c);
    }
    // This routine takes its arguments in another order than kSendersSendPacket: registration,
    // size and message come last here.
    const std::uint32_t args[] = {64, 0, client, 2, registration, 48, message};
    // Zero is success for this call, and any other result is thrown as the error number.
    const std::uint32_t result = core_.call(core_.memory, kEngineSendGameMessage, args);
    if (result != 0)
        throw std::runtime_error("LAN player sound send failed with HNE error " +
                                 std::to_string(result));
}

}  // namespace tovik::lan
