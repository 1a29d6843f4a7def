// The senders of the generic message's kinds: each lays its kind out in a
// frame of the console stack as the console game packs it (length and inner
// ID at +8 and +10, the body from +12) and hands it to the console's send
// routine. Each tests the load-pump guard before it reads any console
// memory, refuses silently while the network game is not running, and names
// the console routine it stands for when the kind is not registered.

#include "lan_net_core.h"

#include "host_slot.h"
#include "lan_game_transport.h"
#include "lan_net_generic_records.h"
#include "lan_net_generic_senders.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

#include <bit>
#include <stdexcept>
#include <optional>
#include <string>

namespace tovik::lan {

// The one private reach of the senders: the library and the HNE that send
// a backpack when the transport is not the console wire.
struct GenericSenders {
    static const LanNetLibrary& library(const LanNetCore& core) { return core.library_; }
    static const std::shared_ptr<LanHne>& hne(const LanNetCore& core) { return core.hne_; }
};

namespace {

// These addresses lie in the console game's memory and are reached through core.memory or
// host_call, never as host pointers. This flag and the next are read as single bytes, and both
// must be nonzero before a sender goes on.
constexpr std::uint32_t kGsNetworkGame = 0x005721C8;
constexpr std::uint32_t kGsNetworkReady = 0x005721D0;
// A one-byte flag. The atmosphere and force holster senders send nothing while it is zero, so only
// a console that has it set sends those two kinds.
constexpr std::uint32_t kGsSessionHost = 0x005721C0;
// This console's own client number, read as one byte. remote_owner compares an object's owner with
// it to tell local objects from another console's.
constexpr std::uint32_t kGsClientSlot = 0x00494178;
// The word here holds the registration handed to the send routine. Zero means there is nothing to
// send through, and send_generic throws before it builds a frame.
constexpr std::uint32_t kGsGenericRegistration = 0x005061C8;
// The second word the agent update and the global timer need: the count of
// registered classes, 34 once every class is.
constexpr std::uint32_t kGsClassCount = 0x005061D8;
constexpr std::uint32_t kGsClassCountExpected = 34;
// This and the next two are routine addresses, called with host_call rather than read as data.
constexpr std::uint32_t kGsSendPacket = 0x003FAD50;
constexpr std::uint32_t kGsNetworkClock = 0x0042B1A0;
constexpr std::uint32_t kGsObjectOwner = 0x003FB340;
// The target value for every client, as the send routine takes it: 32 bits wide. A 16-bit 0xFFFF
// has to be widened to this first, as send_client_interact and send_backpack do for their own
// targets.
constexpr std::uint32_t kGsEveryClient = 0xFFFFFFFFu;
// Bytes before the body: clock word at +0, object key at +4, body length at +8, inner ID at +10.
// The length field leaves these 12 out, so a 13-byte message states a length of 1.
constexpr std::uint32_t kGsHeader = 12;

// One kind: where its inner ID lives, the ID it must hold, the console
// routine the sender stands for and the text of a missing registration.
struct SentGenericKind {
    // Address of the word that must equal `id` when the message is sent. It is read afresh on each
    // send, so a kind registered later starts working without any change here.
    std::uint32_t id_word;
    // Serves twice: as the value expected at id_word and as the inner ID written at +10 of the
    // message.
    std::uint32_t id;
    // Passed along to name the console routine when the send cannot be made. The message itself
    // goes out through kGsSendPacket.
    std::uint32_t routine;
    const char* unavailable;
};

// A sender's kind, from the one list of generic kinds: a kind this console
// does not send has no sender row, and naming it does not compile.
constexpr SentGenericKind sent_kind(GenericKindId kind) {
    // The ID, the address of its word and the error text come from the shared list, so a sender
    // cannot drift from the rest of the program on what a kind's number is.
    const GenericMessageKind& row = generic_kind_row(kind);
    // A throw reached during constant evaluation is a compile error, and the constants below are
    // constexpr. A kind whose send_routine is 0 therefore stops the build instead of failing at
    // run time.
    if (row.send_routine == 0) throw "a generic kind without a sender";
    // Some kinds are checked against their second word instead of the first. The choice is made
    // here once, so send_generic has a single address to compare.
    return {row.send_checks_second ? row.second_word : row.id_word, generic_inner_id(kind),
            row.send_routine, row.unavailable};
}

constexpr SentGenericKind kGoggles = sent_kind(GenericKindId::goggles);
constexpr SentGenericKind kHumanFlag = sent_kind(GenericKindId::human_flag);
constexpr SentGenericKind kStarThrow = sent_kind(GenericKindId::star_throw);
constexpr SentGenericKind kMelee = sent_kind(GenericKindId::melee_attack);
constexpr SentGenericKind kStats = sent_kind(GenericKindId::kill_statistics);
constexpr SentGenericKind kHolster = sent_kind(GenericKindId::force_holster);
constexpr SentGenericKind kShock = sent_kind(GenericKindId::shock);
constexpr SentGenericKind kMaxActive = sent_kind(GenericKindId::max_active_npc_count);
constexpr SentGenericKind kAtmosphere = sent_kind(GenericKindId::atmospheric_effect);
constexpr SentGenericKind kSpecFxParticle = sent_kind(GenericKindId::spec_fx_particle);
constexpr SentGenericKind kSpecFxLight = sent_kind(GenericKindId::spec_fx_light);
constexpr SentGenericKind kGlobalTimer = sent_kind(GenericKindId::global_timer);
constexpr SentGenericKind kCrateNotice = sent_kind(GenericKindId::crate_interact_notice);
constexpr SentGenericKind kInventoryNotice = sent_kind(GenericKindId::inventory_notice);
constexpr SentGenericKind kTaser = sent_kind(GenericKindId::taser);
constexpr SentGenericKind kGrenade = sent_kind(GenericKindId::grenade);
constexpr SentGenericKind kBackpack = sent_kind(GenericKindId::backpack);
constexpr SentGenericKind kBeam = sent_kind(GenericKindId::beam);
constexpr SentGenericKind kQuickChat = sent_kind(GenericKindId::quick_chat);
constexpr SentGenericKind kAddObjective = sent_kind(GenericKindId::add_objective);
constexpr SentGenericKind kDisplayInteract = sent_kind(GenericKindId::display_client_interact);
constexpr SentGenericKind kClearInteract = sent_kind(GenericKindId::clear_client_interact);
constexpr SentGenericKind kInventory = sent_kind(GenericKindId::inventory);
constexpr SentGenericKind kBodyToss = sent_kind(GenericKindId::body_toss);
constexpr SentGenericKind kAgentUpdate = sent_kind(GenericKindId::agent_update);

// Throws rather than dropping the message, so a send during the load pump is an error the caller
// sees, while a stopped network game is a quiet return. Keep this ahead of the first memory read
// or host_call in any new sender.
void generic_guard(const LanNetCore& core, const char* text) {
    if (core.load_pump_running()) throw std::runtime_error(text);
}

// Both flags must be set. The second is read only when the first is nonzero. Callers treat false
// as nothing to do, not as a failure.
bool generic_network_running(LanNetCore& core) {
    return core.memory.read(kGsNetworkGame, 1) != 0 && core.memory.read(kGsNetworkReady, 1) != 0;
}

// Where a message lies in a frame of each size the senders reserve.
std::uint32_t generic_message_offset(std::uint32_t frame) {
    // Each offset is the frame size less 32, which leaves 96, 224 or 480 bytes from the message
    // start up to frame.top(). A message must fit in that room. Any size other than 128 or 256
    // takes the 512 answer, so a new frame size needs its own case.
    return frame == 128 ? 96 : frame == 256 ? 224 : 480;
}

// A generic message's frame: the registration test, the zeroed message
// with its header, the body `fill` writes, the send; the stack pointer is
// restored on every way out. Answers the send routine's result.
template <class Fill>
std::uint32_t send_generic(LanNetCore& core, const SentGenericKind& kind, bool needs_class_count,
                           std::uint32_t frame_size, std::uint32_t size, std::uint32_t key,
                           std::uint32_t target, std::uint32_t flags, Fill fill) {
    auto& m = core.memory;
    // The word's content is kept, not its address: the send routine at the end receives this
    // value.
    const std::uint32_t registration = m.read(kGsGenericRegistration, 4);
    // All the tests come before the frame is reserved and before any byte is written, so a missing
    // registration leaves the console stack untouched. The class count is read only for kinds that
    // ask for it.
    if (registration == 0 || m.read(kind.id_word, 4) != kind.id ||
        (needs_class_count && m.read(kGsClassCount, 4) != kGsClassCountExpected))
        LanNetCore::throw_unhosted(kind.routine, kind.unavailable);
    const LanNetCore::StackFrame frame(core, frame_size);
    const std::uint32_t message = frame.top() - generic_message_offset(frame_size);
    // The frame may hold leftovers of earlier calls. Several senders rely on the zeros: force
    // holster never writes its one body byte, and the global timer leaves its string terminator to
    // this loop.
    for (std::uint32_t i = 0; i < size; ++i) m.write(message + i, 1, 0);
    // The clock value is shifted left by two, so the low two bits of the first word are zero and
    // the top two bits of the clock are lost. A clock of 5 is stored as 20.
    m.write(message, 4, host_call(core, m, kGsNetworkClock, 0) << 2);
    m.write(message + 4, 4, key);
    // `size` is the whole message and must be at least 12, since a smaller one would wrap here. A
    // backpack of 10 content bytes has size 28 and states 16: six fixed bytes and the contents.
    m.write(message + 8, 2, size - kGsHeader);
    m.write(message + 10, 2, kind.id);
    // The body is written last, over zeroed memory and after the header. `fill` gets the message's
    // start, so its offsets begin at +12 and must stay below `size`, the range that is zeroed and
    // sent.
    fill(message);
    return host_call(core, m, kGsSendPacket, registration, size, message, target, flags);
}

// A 128-byte frame of an ID that needs nothing beyond its own word.
template <class Fill>
std::uint32_t send_small(LanNetCore& core, const SentGenericKind& kind, std::uint32_t size, std::uint32_t key,
                         std::uint32_t target, std::uint32_t flags, Fill fill) {
    // The message may take at most 96 bytes in this frame. The largest sent this way are the
    // grenade and the full taser message, at 32.
    return send_generic(core, kind, false, 128, size, key, target, flags, fill);
}

// Writes twelve bytes, each component's bit pattern unchanged. `at` need not be a multiple of
// four: the taser passes +17. `vector` must point to three readable values, as it is not tested
// for null.
void write_vector(LevelLoadMemory& m, std::uint32_t at, const std::int32_t vector[3]) {
    for (std::uint32_t i = 0; i < 3; ++i) m.write(at + 4 * i, 4, static_cast<std::uint32_t>(vector[i]));
}

// The object entry's steps up to its key: the guard, the network state
// test, a present object and the object's own answer whether it sends.
// Nothing when the send ends there.
std::optional<std::uint32_t> sending_object_key(LanNetCore& core, std::uint32_t object, const char* guard) {
    generic_guard(core, guard);
    if (!generic_network_running(core) || object == 0) return std::nullopt;
    // The object's first word points to its class table. The word at +0x18 of that table is the
    // address of the routine asked, called with the object as its argument; an answer of 0 ends
    // the send.
    const std::uint32_t klass = core.memory.read(object, 4);
    if (host_call(core, core.memory, core.memory.read(klass + 0x18, 4), object) == 0) return std::nullopt;
    return core.memory.read(object + 0x10, 4);
}

// The owner client of an object key when it is another console's (0 to 3),
// else nothing.
std::optional<std::uint32_t> remote_owner(LanNetCore& core, std::uint32_t key, std::uint32_t limit) {
    // An object this console owns gives nothing, because the messages using this are meant for the
    // other end. The limit also filters out any answer that is not a client number: with limit 4
    // and local slot 1, only owners 0, 2 and 3 pass.
    const std::uint32_t owner = host_call(core, core.memory, kGsObjectOwner, key);
    if (owner == core.memory.read(kGsClientSlot, 1) || owner >= limit) return std::nullopt;
    return owner;
}

}  // namespace

void send_add_objective(LanNetCore& core, std::int32_t string_index) {
    generic_guard(core, "LAN AddObjective send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return;
    // The header's key is the local player's, so the message is tied to whoever sends it. The body
    // is the string index alone: 12 + 4 = 16 bytes.
    send_small(core, kAddObjective, 16, core.object_manager().local_player_key(), kGsEveryClient, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, static_cast<std::uint32_t>(string_index));
    });
}

void send_agent_update(LanNetCore& core, std::span<const std::uint8_t> agent_data) {
    generic_guard(core, "LAN agent update during background load pump; defer until stop_load_pump");
    // The size is tested first, which makes reading bytes 0 and 1 valid. Byte 0 must be this
    // console's own client index, so a stream belonging to another client is refused. A bad stream
    // throws even when the network game is not running, since this check precedes that test.
    if (agent_data.size() < 3 || agent_data.size() > 256 || agent_data[0] != core.object_manager().local_client_index())
        throw std::runtime_error("LAN agent update: invalid local AgentData stream");
    if (!generic_network_running(core)) return;
    const auto n = static_cast<std::uint32_t>(agent_data.size());
    // The object key is 0 here. Byte 1 of the stream picks the send flags: 64 when it is zero,
    // otherwise 0. The 512 frame is needed because 256 data bytes make a message of 268, more than
    // the 224 bytes a 256 frame offers.
    send_generic(core, kAgentUpdate, true, 512, n + kGsHeader, 0, kGsEveryClient, agent_data[1] == 0 ? 64 : 0,
                 [&](std::uint32_t msg) {
                     for (std::uint32_t i = 0; i < n; ++i) core.memory.write(msg + 12 + i, 1, agent_data[i]);
                 });
}

std::uint32_t send_atmosphere(LanNetCore& core, std::uint8_t effect) {
    generic_guard(core, "LAN atmosphere send during background load pump; defer until stop_load_pump");
    // Tested in this order, with the session host flag between the two network flags. The first
    // zero ends the send and is the answer, so a caller gets 0 for a send that never happened.
    for (const std::uint32_t cell : {kGsNetworkGame, kGsSessionHost, kGsNetworkReady})
        if (const std::uint32_t state = core.memory.read(cell, 1); state == 0) return state;
    // The effect is one byte but travels as a full word, with its upper three bytes zero.
    return send_small(core, kAtmosphere, 16, core.object_manager().local_player_key(), kGsEveryClient, 0,
                      [&](std::uint32_t msg) { core.memory.write(msg + 12, 4, effect); });
}

void send_backpack(LanNetCore& core, std::uint8_t type, std::uint8_t owner, std::uint32_t backpack_key, std::uint32_t key,
                               std::int16_t target, const std::vector<std::uint8_t>& contents) {
    // Away from the console wire the library takes the whole job and this function returns at
    // once. The checks on type and contents, the load-pump guard and the network state test below
    // apply to the console wire alone.
    if (!core.transport.is_console_wire()) {
        host_slot(GenericSenders::library(core).send_backpack, "LanNetLibrary", "send_backpack", kBackpack.routine)(
            GenericSenders::hne(core).get(), type, owner, backpack_key, key, target, contents);
        return;
    }
    // Types 0 and 3 must carry contents, and the others up to 5 must not. Type 3 with an empty
    // vector throws, and so does type 1 with a single byte. The limit of 226 gives a largest
    // message of 226 + 18 = 244 bytes.
    const bool packed = type == 0 || type == 3;
    if (type > 5 || packed != !contents.empty() || contents.size() > 226)
        throw std::runtime_error("cNetBackpackMsg: invalid type or packed contents");
    generic_guard(core, "LAN backpack send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return;
    const auto n = static_cast<std::uint32_t>(contents.size());
    // -1 stands for every client and is widened to the 32-bit value. Any other target goes through
    // the unsigned 16-bit type first, so no sign bits spread into the upper half: 2 stays 2, and
    // -2 would become 0xFFFE.
    const std::uint32_t to = target == -1 ? kGsEveryClient : static_cast<std::uint16_t>(target);
    // The fixed part is the 12-byte header, type, owner and a four-byte backpack key, 18 in all,
    // with the contents right behind. The header's key and the backpack's key are separate values
    // and must not be swapped.
    send_generic(core, kBackpack, false, 512, n + 18, key, to, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 1, type);
        core.memory.write(msg + 13, 1, owner);
        // From here on fields are packed without padding, so this four-byte key sits at +14.
        core.memory.write(msg + 14, 4, backpack_key);
        for (std::uint32_t i = 0; i < n; ++i) core.memory.write(msg + 18 + i, 1, contents[i]);
    });
}

void send_backpack_notice(LanNetCore& core, std::uint8_t generic_id, std::int32_t key, std::uint32_t value_a,
                                      std::uint32_t value_b, std::uint32_t value_c, bool to_host) {
    // Only the two notice kinds share this three-word layout. Another ID would go out with a body
    // its receiver does not expect, so it throws, before the guard and the network state are
    // looked at.
    if (generic_id != kCrateNotice.id && generic_id != kInventoryNotice.id)
        throw std::runtime_error("backpack script notice: expected generic ID 17 or 18");
    generic_guard(core, "LAN backpack notice send during background load pump; defer until stop_load_pump");
    // A negative key is dropped quietly, in the same way as a stopped network game, and never
    // reaches the header as a large unsigned number.
    if (!generic_network_running(core) || key < 0) return;
    const SentGenericKind& kind = generic_id == kCrateNotice.id ? kCrateNotice : kInventoryNotice;
    std::uint32_t target = kGsEveryClient;
    if (to_host) {
        // Without a reachable host the notice is dropped, not sent to every client instead. The
        // text passed in names the message for the callee's use.
        const std::optional<std::uint16_t> host = core.world_receives().reachable_session_host("a backpack notice");
        if (!host) return;
        target = *host;
    }
    // The two kinds differ in their send flags as well as their ID: 64 for the inventory notice, 0
    // for the crate notice.
    send_small(core, kind, 24, static_cast<std::uint32_t>(key), target,
               generic_id == kInventoryNotice.id ? 64 : 0, [&](std::uint32_t msg) {
                   core.memory.write(msg + 12, 4, value_a);
                   core.memory.write(msg + 16, 4, value_b);
                   core.memory.write(msg + 20, 4, value_c);
               });
}

// Goes to the session host alone. A negative key or a host that cannot be reached ends the send
// without an error, so the caller gets no sign that nothing went out.
void send_beam(LanNetCore& core, std::int32_t key, std::uint32_t value) {
    generic_guard(core, "LAN beam send during background load pump");
    if (!generic_network_running(core) || key < 0) return;
    const std::optional<std::uint16_t> host = core.world_receives().reachable_session_host("a beam");
    if (!host) return;
    send_small(core, kBeam, 16, static_cast<std::uint32_t>(key), *host, 0,
               [&](std::uint32_t msg) { core.memory.write(msg + 12, 4, value); });
}

std::uint32_t send_client_interact(LanNetCore& core, bool clear, std::uint32_t target, std::uint32_t value,
                                               std::uint8_t extra) {
    generic_guard(core, "LAN client interact send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return 0;
    // The play names every client by the console's 16-bit client word
    // (0xffff); the send routine takes a 32-bit target, whose every-client
    // value is 0xffffffff: passed on as it is, the prompt reached no one.
    const std::uint32_t to = target == 0xFFFFu ? kGsEveryClient : target;
    // Clearing needs no body: the message is the bare 12-byte header with a stated length of 0.
    // `value` and `extra` are not used on this path.
    if (clear) return send_small(core, kClearInteract, 12, 0, to, 64, [](std::uint32_t) {});
    return send_small(core, kDisplayInteract, 20, 0, to, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, value);
        // The one-byte extra is widened to a word, which makes the body eight bytes and the
        // message 20.
        core.memory.write(msg + 16, 4, extra);
    });
}

std::uint32_t send_clear_client_interact(LanNetCore& core, std::uint32_t target) {
    // The value and extra given here are placeholders for the shared signature and never enter the
    // message.
    return send_client_interact(core, true, target, 0xFFFFFFFFu, 0);
}

std::uint32_t send_display_client_interact(LanNetCore& core, std::uint32_t target, std::uint32_t value,
                                                       std::uint8_t extra) {
    return send_client_interact(core, false, target, value, extra);
}

std::uint32_t send_global_timer(LanNetCore& core, float seconds, std::string_view localization_key) {
    generic_guard(core, "LAN global timer send during background load pump; defer until stop_load_pump");
    // 15 characters and the closing zero fill the 16-byte buffer exactly. The length is tested
    // before the network state, so an overlong key throws even on a console that would not have
    // sent it.
    if (localization_key.size() > 15)
        throw std::runtime_error("LAN global timer: localization key exceeds cNetTimerMsg's 16-byte buffer");
    // Only the host sends the timer. Others get 0, the same answer as when the network game is not
    // running.
    if (!generic_network_running(core) || !core.transport.is_host()) return 0;
    const auto n = static_cast<std::uint32_t>(localization_key.size());
    // The 19 are the header, four bytes of seconds, two of string length and one closing zero. A
    // five-character key gives a message of 24 bytes, a stated body length of 12 and 6 in the
    // string length field.
    return send_generic(core, kGlobalTimer, true, 256, n + 19, core.object_manager().local_player_key(), kGsEveryClient, 64,
                        [&](std::uint32_t msg) {
                            // The float's bits are carried over as they are. A plain conversion to
                            // an integer would turn 1.5 seconds into 1.
                            core.memory.write(msg + 12, 4, std::bit_cast<std::uint32_t>(seconds));
                            // The length counts the closing zero, which the loop below does not
                            // write: it is already there because send_generic zeroed all n + 19
                            // bytes. An empty key is still sent, with length 1.
                            core.memory.write(msg + 16, 2, n + 1);
                            for (std::uint32_t i = 0; i < n; ++i)
                                core.memory.write(msg + 18 + i, 1, static_cast<std::uint8_t>(localization_key[i]));
                        });
}

void send_kill_statistics(LanNetCore& core, std::uint32_t victim, std::uint32_t killer, std::uint8_t type,
                                      std::uint8_t category) {
    generic_guard(core, "LAN kill statistics send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return;
    // The victim's key becomes the header key, so it must belong to an NPC this console knows.
    // This and the two checks after it throw instead of returning quietly.
    if (!core.object_manager().npc_blocks.contains(victim))
        LanNetCore::throw_unhosted(kStats.routine, "cNetUpdateStatsMsg victim is not a registered NPC");
    // Bits 24 to 30 of the killer's key hold the client number plus one, and only 1 to 4 pass.
    // Subtracting one makes a zero field wrap to 0xFFFFFFFF and fail the same comparison that
    // rejects 5: 0x04000000 gives 0x03FFFFFF and passes, 0x05000000 gives 0x04FFFFFF and fails.
    // Bit 31 is ignored.
    if ((killer & 0x7F000000u) - 1 > 0x03FFFFFFu)
        LanNetCore::throw_unhosted(kStats.routine, "cNetUpdateStatsMsg killer key has no player client");
    // The stored number is one higher than the client index, so a killer key of 0x03000012 is sent
    // to client 2.
    const std::uint32_t client = (killer >> 24 & 0x7F) - 1;
    // The statistics go to the killer's own console. A local killer has no one to be sent to, so
    // the caller must handle that case before it comes here.
    if (client == core.object_manager().local_client_index())
        LanNetCore::throw_unhosted(kStats.routine, "cNetUpdateStatsMsg remote branch selected the local player");
    send_small(core, kStats, 18, victim, client, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, killer);
        core.memory.write(msg + 16, 1, type);
        core.memory.write(msg + 17, 1, category);
    });
}

void send_quick_chat(LanNetCore& core, std::uint32_t key, std::uint32_t item, std::uint32_t value, std::uint32_t target) {
    generic_guard(core, "LAN quick chat send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return;
    // The target is handed on unchanged. Every client is the 32-bit 0xFFFFFFFF here, since no
    // 16-bit value is widened as in send_client_interact.
    send_small(core, kQuickChat, 20, key, target, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, item);
        core.memory.write(msg + 16, 4, value);
    });
}

std::uint32_t send_spec_fx(LanNetCore& core, bool light, std::uint32_t key, std::uint8_t particle_value, float light_a,
                                       float light_b) {
    generic_guard(core, "LAN SpecFx send during background load pump; defer until stop_load_pump");
    if (!generic_network_running(core)) return 0;
    if (!light)
        return send_small(core, kSpecFxParticle, 17, key, kGsEveryClient, 0, [&](std::uint32_t msg) {
            core.memory.write(msg + 12, 4, key);
            core.memory.write(msg + 16, 1, particle_value);
        });
    // The light form adds two floats instead (12 + 4 + 4 + 4 = 24) and ignores `particle_value`.
    // The two forms use different inner IDs.
    return send_small(core, kSpecFxLight, 24, key, kGsEveryClient, 0, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, key);
        core.memory.write(msg + 16, 4, std::bit_cast<std::uint32_t>(light_a));
        core.memory.write(msg + 20, 4, std::bit_cast<std::uint32_t>(light_b));
    });
}

std::uint32_t send_spec_fx_light(LanNetCore& core, std::uint32_t key, float a, float b) {
    return send_spec_fx(core, true, key, 0, a, b);
}

std::uint32_t send_spec_fx_particle(LanNetCore& core, std::uint32_t key, std::uint8_t value) {
    return send_spec_fx(core, false, key, value, 0.0f, 0.0f);
}

// The pairs: the key entry finds the actor's console object under its own
// guard; the object entry sends from it.

namespace {
// The texts are only seen in the exception generic_guard throws. Most pairs use one text for both
// entries.
constexpr char kBodyTossGuard[] = "LAN body toss send during background load pump";
constexpr char kHolsterGuard[] = "LAN ForceHolster send during background load pump";
constexpr char kGogglesGuard[] = "LAN goggles send during background load pump; defer until stop_load_pump";
constexpr char kGrenadeGuard[] = "LAN grenade send during background load pump";
constexpr char kHumanFlagGuard[] = "LAN human flag send during background load pump";
constexpr char kInventoryGuard[] = "LAN item inventory send during background load pump";
constexpr char kMeleeGuard[] = "LAN melee attack send during background load pump";
constexpr char kMaxActiveGuard[] = "LAN Player SetMaxActiveNpcCount send during background load pump";
constexpr char kShockGuard[] = "LAN shock send during background load pump";
constexpr char kStarGuard[] = "LAN star throw send during background load pump";
constexpr char kTaserGuard[] = "LAN taser send during background load pump";
constexpr char kSuperJumpGuard[] = "LAN super jump send during background load pump";
// This and the two below belong to key entries whose text differs from their object entry's, so
// the error shows which of the two was called.
constexpr char kBodyTossKeyGuard[] =
    "LAN body toss send during background load pump; defer until stop_load_pump";
constexpr char kHumanFlagKeyGuard[] =
    "LAN human flag send during background load pump; defer until stop_load_pump";
constexpr char kInventoryKeyGuard[] =
    "LAN item inventory send during background load pump; defer until stop_load_pump";
}  // namespace

void send_body_toss(LanNetCore& core, std::uint32_t actor, bool active) {
    // The key entry needs a guard of its own because the lookup comes before the object entry
    // runs. The object entry tests again, since it can be called directly. A lookup that answers 0
    // ends in sending_object_key without a message. The other pairs below work the same way.
    generic_guard(core, kBodyTossKeyGuard);
    send_body_toss_object(core, core.generic_messages().key_map_object(actor), active);
}

void send_body_toss_object(LanNetCore& core, std::uint32_t object, bool active) {
    const auto key = sending_object_key(core, object, kBodyTossGuard);
    if (!key) return;
    send_small(core, kBodyToss, 13, *key, kGsEveryClient, 0,
               [&](std::uint32_t msg) { core.memory.write(msg + 12, 1, active ? 1 : 0); });
}

void send_force_holster(LanNetCore& core, std::uint32_t actor) {
    generic_guard(core, kHolsterGuard);
    send_force_holster_object(core, core.generic_messages().key_map_object(actor));
}

void send_force_holster_object(LanNetCore& core, std::uint32_t object) {
    // Tested here although sending_object_key tests it again, because the session host flag is
    // read in between and no console memory may be read while the load pump runs.
    generic_guard(core, kHolsterGuard);
    if (core.memory.read(kGsSessionHost, 1) == 0) return;
    const auto key = sending_object_key(core, object, kHolsterGuard);
    if (!key) return;
    // Only the console that owns the actor is told. An actor owned here, or one whose owner is not
    // 0 to 3, ends the send.
    const auto owner = remote_owner(core, *key, 4);
    if (!owner) return;
    // The empty `fill` is deliberate in effect: the one body byte goes out as the zero
    // send_generic left there, with a stated length of 1.
    send_small(core, kHolster, 13, *key, *owner, 64, [](std::uint32_t) {});
}

std::uint32_t send_goggles(LanNetCore& core, std::uint32_t actor, std::uint8_t on) {
    generic_guard(core, kGogglesGuard);
    return send_goggles_object(core, core.generic_messages().key_map_object(actor), on);
}

std::uint32_t send_goggles_object(LanNetCore& core, std::uint32_t object, std::uint8_t on) {
    const auto key = sending_object_key(core, object, kGogglesGuard);
    if (!key) return 0;
    // `on` is written as given, not reduced to 0 or 1 as the bool parameters of other senders are.
    return send_small(core, kGoggles, 13, *key, kGsEveryClient, 64,
                      [&](std::uint32_t msg) { core.memory.write(msg + 12, 1, on); });
}

void send_grenade(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3],
                              std::uint32_t value) {
    generic_guard(core, kGrenadeGuard);
    send_grenade_object(core, core.generic_messages().key_map_object(actor), target_key, vector, value);
}

void send_grenade_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key, const std::int32_t vector[3],
                                     std::uint32_t value) {
    const auto key = sending_object_key(core, object, kGrenadeGuard);
    if (!key) return;
    // The body holds the target key at +12, the vector from +16 to +27 and the value at +28, which
    // makes 32 bytes. The star throw below has the same layout without the last word.
    send_small(core, kGrenade, 32, *key, kGsEveryClient, 0, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, target_key);
        write_vector(core.memory, msg + 16, vector);
        core.memory.write(msg + 28, 4, value);
    });
}

std::uint32_t send_human_flag(LanNetCore& core, std::uint32_t actor, std::uint8_t flag, std::uint8_t value) {
    generic_guard(core, kHumanFlagKeyGuard);
    return send_human_flag_object(core, core.generic_messages().key_map_object(actor), flag, value);
}

std::uint32_t send_human_flag_object(LanNetCore& core, std::uint32_t object, std::uint8_t flag, std::uint8_t value) {
    const auto key = sending_object_key(core, object, kHumanFlagGuard);
    if (!key) return 0;
    // Two single bytes follow the header, flag first, for 14 bytes in all. They have the same
    // type, so a swapped pair of arguments would compile.
    return send_small(core, kHumanFlag, 14, *key, kGsEveryClient, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 1, flag);
        core.memory.write(msg + 13, 1, value);
    });
}

std::uint32_t send_item_inventory(LanNetCore& core, std::uint32_t actor, std::uint16_t item, std::uint8_t count,
                                              std::uint8_t flag) {
    generic_guard(core, kInventoryKeyGuard);
    return send_item_inventory_object(core, core.generic_messages().key_map_object(actor), item, count, flag);
}

std::uint32_t send_item_inventory_object(LanNetCore& core, std::uint32_t object, std::uint16_t item, std::uint8_t count,
                                                     std::uint8_t flag) {
    const auto key = sending_object_key(core, object, kInventoryGuard);
    if (!key) return 0;
    // Item, count and flag share a single word: two bytes at +12, then one each at +14 and +15.
    return send_small(core, kInventory, 16, *key, kGsEveryClient, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 2, item);
        core.memory.write(msg + 14, 1, count);
        core.memory.write(msg + 15, 1, flag);
    });
}

void send_melee_attack(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, bool takedown) {
    generic_guard(core, kMeleeGuard);
    send_melee_attack_object(core, core.generic_messages().key_map_object(actor), target_key, takedown);
}

void send_melee_attack_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key, bool takedown) {
    const auto key = sending_object_key(core, object, kMeleeGuard);
    if (!key) return;
    // The takedown byte follows the target key directly, so the message ends at 17 bytes with no
    // padding.
    send_small(core, kMelee, 17, *key, kGsEveryClient, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, target_key);
        core.memory.write(msg + 16, 1, takedown ? 1 : 0);
    });
}

void send_max_active_npc_count(LanNetCore& core, std::uint32_t actor, std::int32_t count) {
    generic_guard(core, kMaxActiveGuard);
    send_max_active_npc_count_object(core, core.generic_messages().key_map_object(actor), count);
}

void send_max_active_npc_count_object(LanNetCore& core, std::uint32_t object, std::int32_t count) {
    const auto key = sending_object_key(core, object, kMaxActiveGuard);
    if (!key) return;
    // The count goes to the owner of the actor and to no one else. Unlike the force holster, this
    // does not require the session host flag.
    const auto owner = remote_owner(core, *key, 4);
    if (!owner) return;
    send_small(core, kMaxActive, 16, *key, *owner, 0,
               [&](std::uint32_t msg) { core.memory.write(msg + 12, 4, static_cast<std::uint32_t>(count)); });
}

void send_shock(LanNetCore& core, std::uint32_t actor, std::uint8_t lethal, float duration, float value) {
    generic_guard(core, kShockGuard);
    send_shock_object(core, core.generic_messages().key_map_object(actor), lethal, duration, value);
}

void send_shock_object(LanNetCore& core, std::uint32_t object, std::uint8_t lethal, float duration, float value) {
    const auto key = sending_object_key(core, object, kShockGuard);
    if (!key) return;
    // The floats follow a single byte and so sit at the odd offsets +13 and +17. Aligning them
    // would shift the fields and break the 21-byte layout.
    send_small(core, kShock, 21, *key, kGsEveryClient, 0, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 1, lethal);
        core.memory.write(msg + 13, 4, std::bit_cast<std::uint32_t>(duration));
        core.memory.write(msg + 17, 4, std::bit_cast<std::uint32_t>(value));
    });
}

void send_star_throw(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3]) {
    generic_guard(core, kStarGuard);
    send_star_throw_object(core, core.generic_messages().key_map_object(actor), target_key, vector);
}

void send_star_throw_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key,
                                        const std::int32_t vector[3]) {
    const auto key = sending_object_key(core, object, kStarGuard);
    if (!key) return;
    send_small(core, kStarThrow, 28, *key, kGsEveryClient, 0, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 4, target_key);
        write_vector(core.memory, msg + 16, vector);
    });
}

void send_taser(LanNetCore& core, std::uint32_t actor, std::uint8_t mode, std::uint32_t target_key,
                            const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    generic_guard(core, kTaserGuard);
    send_taser_object(core, core.generic_messages().key_map_object(actor), mode, target_key, vector, a, b, c);
}

void send_taser_object(LanNetCore& core, std::uint32_t object, std::uint8_t mode, std::uint32_t target_key,
                                   const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const auto key = sending_object_key(core, object, kTaserGuard);
    if (!key) return;
    // Mode 2 ends the taser: the receiver reads the mode alone.
    if (mode == 2) {
        // Thirteen bytes, with a stated length of 1. The target key, the vector and the three
        // trailing bytes given by the caller are dropped in this mode.
        send_small(core, kTaser, 13, *key, kGsEveryClient, 64, [&](std::uint32_t msg) { core.memory.write(msg + 12, 1, 2); });
        return;
    }
    // The one-byte mode pushes everything behind it off alignment: key at +13, vector from +17 to
    // +28, then the three bytes at +29, +30 and +31. The last one fills the 32-byte message
    // exactly.
    send_small(core, kTaser, 32, *key, kGsEveryClient, 64, [&](std::uint32_t msg) {
        core.memory.write(msg + 12, 1, mode);
        core.memory.write(msg + 13, 4, target_key);
        write_vector(core.memory, msg + 17, vector);
        core.memory.write(msg + 29, 1, a);
        core.memory.write(msg + 30, 1, b);
        core.memory.write(msg + 31, 1, c);
    });
}

void send_super_jump(LanNetCore& core, std::uint32_t actor, bool on) {
    generic_guard(core, kSuperJumpGuard);
    send_super_jump_object(core, core.generic_messages().key_map_object(actor), on);
}

void send_super_jump_object(LanNetCore& core, std::uint32_t object, bool on) {
    const auto key = sending_object_key(core, object, kSuperJumpGuard);
    if (!key) return;
    // This kind has no SentGenericKind constant, so its registered ID is tested here by hand,
    // after the object has agreed to send. The 28 must match the inner ID patched in at +10 below.
    if (core.memory.read(0x0052AF18, 4) != 28)
        LanNetCore::throw_unhosted(0x00326C90, "the cEnableSuperJumpMsg registration is unavailable");
    // Each patch is an offset, a width in bytes and a value. Here they give the length 1, the
    // inner ID 28 and the one body byte, which together with the 12-byte header make the size 13.
    core.world_receives().send_world_message(kGsGenericRegistration, 0x00326C90, 13, {{8, 2, 1}, {10, 2, 28}, {12, 1, on ? 1u : 0u}}, *key,
                       kGsEveryClient, 64);
}

namespace {
std::vector<WorldMessagePatch> tank_patches(std::uint32_t id, std::span<const std::uint8_t> body) {
    // The length and the inner ID come first, then one single-byte patch for each body byte from
    // +12 on. A 9-byte body gives 11 patches. The bytes are copied as they are, so the caller must
    // already have packed them in the console's order.
    std::vector<WorldMessagePatch> patches{{8, 2, static_cast<std::uint32_t>(body.size())}, {10, 2, id}};
    for (std::uint32_t i = 0; i < body.size(); ++i) patches.push_back({12 + i, 1, body[i]});
    return patches;
}
}  // namespace

void send_tank_create(LanNetCore& core, std::uint32_t key, std::span<const std::uint8_t> body) {
    // A zero at byte 4 means a 16-byte part is left out, and a zero at byte 5 a 44-byte part.
    // Adding back what is absent must give 67, so the valid sizes are 67, 51, 23 and 7. The size
    // test comes first because bytes 4 and 5 are read after it.
    const bool sized = body.size() > 6 &&
                       body.size() + (body[4] == 0 ? 16 : 0) + (body[5] == 0 ? 44 : 0) == 67;
    if (!sized) LanNetCore::throw_unhosted(0x00284020, "an invalid cNetCreateTankMsg body");
    // The size passed on is the whole message with its header, while tank_patches writes the
    // body's length alone at +8. For the full body these are 79 and 67.
    core.world_receives().send_world_message(kGsGenericRegistration, 0x00284020, static_cast<std::uint32_t>(body.size()) + kGsHeader,
                       tank_patches(24, body), key, kGsEveryClient, 64);
}

void send_tank_update(LanNetCore& core, std::uint32_t key, std::span<const std::uint8_t> body) {
    // The update has one fixed form of 9 bytes, which is why the size below is the constant 21.
    // Changing one means changing the other.
    if (body.size() != 9) LanNetCore::throw_unhosted(0x00283CA0, "an invalid cNetUpdateTankMsg body");
    core.world_receives().send_world_message(kGsGenericRegistration, 0x00283CA0, 21, tank_patches(25, body), key, kGsEveryClient, 64);
}

}  // namespace tovik::lan
