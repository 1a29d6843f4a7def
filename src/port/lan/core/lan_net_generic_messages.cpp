// The receive side of the generic cNetMsg class (console 0x002822f0): one
// message class on the wire carries about thirty small gameplay messages
// told apart by an inner ID. Each is checked against its kind's length
// rule, decoded, its keys resolved as they stand now, and handed to a bound
// receiver, a queue or the ordered event journal. What a peer sent wrong is
// refused with `PeerMessageRejected`, which the engine drops and logs; the
// level goes on and the queues keep what earlier messages added.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "console_address.h"
#include "host_slot.h"
#include "lan_net_generic_records.h"
#include "lan_net_receive_support.h"
#include "lan_hne.h"
#include "path_world.h"
#include "peer_message_rejected.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// Takes in one message at a time, in the order header, length, sender and content, and then turns
// it into a record in the branch for its kind. Records go to a queue of their kind or, for a few
// kinds, straight to a receiver the session has bound. Many are also copied into the journal,
// which a SpecFx message searches for earlier creations and moves of the human it names. The
// refusals come before the message's record is queued, so a refused message leaves no record
// behind. The object lookup is guarded by its own mutex, and two discard functions empty the
// queues, one of them a wider sweep that includes the other.
constexpr std::uint32_t kGenericReceive = 0x002822F0;
// While this byte is 0, messages are consumed without any effect.
constexpr std::uint32_t kNetReadyByte = 0x005721D0;
constexpr std::uint32_t kConsoleKeyMapFind = 0x003FBB10;
constexpr std::uint32_t kGenericNetworkClock = 0x0042B1A0;
// Stands for a delivered length that is not known. The next constant has the same bits but marks
// an absent key, so the two are kept apart.
constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
constexpr std::uint32_t kNoneKey = 0xFFFFFFFFu;
constexpr std::uint32_t kLongestBody = 256;
// The header holds the stamp word at 0, the target key at 4, the body length in two bytes at 8 and
// the inner ID in two bytes at 10. The body starts at 12.
constexpr std::uint32_t kHeader = 12;

using LengthRule = GenericLengthRule;
using GenericKind = GenericMessageKind;
// A received kind is found by the ID its header carries and then named.
constexpr const auto& kGenericKinds = kGenericMessageKinds;
// This address and the next are used here only to name the routine in a refusal.
constexpr std::uint32_t kSpecFxShortLookup = 0x00230CE0;
constexpr std::uint32_t kSpecFxLongLookup = 0x00230980;
// Tighter than the general limit of 256, and applied in the backpack branch because that kind's
// length rule accepts every length.
constexpr std::uint32_t kLargestBackpackBody = 232;
constexpr std::uint8_t kTaserLastBone = 20;

// The float words of the generic kinds that carry points and values: an
// aim point a thrown item launches at (its flight refuses a value that is
// not finite, or a denormal), a taser dart's, a shock's duration and value
// and a light's radius and duration. Offsets are from the body.
constexpr ReceivedFloat kThrowPoint[] = {{4, "aim point x", kReceivedCoordinateLimit},
                                         {8, "aim point y", kReceivedCoordinateLimit},
                                         {12, "aim point z", kReceivedCoordinateLimit}};
// The mode byte and the four-byte victim key come first, so the point starts at 5. These offsets
// have to match the words the taser branch reads.
constexpr ReceivedFloat kTaserPoint[] = {{5, "dart point x", kReceivedCoordinateLimit},
                                         {9, "dart point y", kReceivedCoordinateLimit},
                                         {13, "dart point z", kReceivedCoordinateLimit}};
// A flag byte comes first, which puts the two floats at 1 and 5.
constexpr ReceivedFloat kShockValues[] = {{1, "duration", kReceivedValueLimit},
                                          {5, "value", kReceivedValueLimit}};
// The word at 0 is the key of the inner object and no float, so it is not checked here.
constexpr ReceivedFloat kLightValues[] = {{4, "outer radius", kReceivedValueLimit},
                                          {8, "duration", kReceivedValueLimit}};

// The line of a received tank create this console cannot give a body:
// the sender, the key and why (no object of the key, or no lookup at all).
std::string tank_create_drop_line(std::uint16_t client, std::uint32_t key, std::uint32_t tank,
                                  bool lookup_installed) {
    // The tank and the client are written in decimal and the key in hex.
    return "LAN: a tank create (tank " + std::to_string(tank) + ") from client " +
           std::to_string(client) + " for key 0x" + hex8(key) + " dropped: " +
           (lookup_installed ? "no object of this console has the key"
                             : "the play installs no object lookup (LanNetCore::object_lookup)") +
           " (00283e10 has no live body NIE binding)";
}

[[noreturn]] void reject(std::uint32_t routine, std::string_view text) {
    // This exception drops just the one message. Where the fault is a hook missing on this
    // console, the receive uses throw_unhosted instead.
    throw PeerMessageRejected("unhosted(0x" + hex8(routine) + "): " + std::string(text));
}

// Whether the body length n fits the kind's rule; `body` reads body bytes.
template <class ReadByte>
bool length_fits(const GenericKind& kind, std::uint32_t n, std::uint16_t client, ReadByte body) {
    // The byte reader is used only by the tank rule, and there only after the length is known to
    // cover the bytes it reads.
    switch (kind.rule) {
        case LengthRule::exact: return n == kind.size;
        // The size is a minimum here, and the sender must be one of clients 0 to 3.
        case LengthRule::agent_update: return n >= kind.size && client <= 3;
        // Six fixed bytes plus a key of 1 to 16 bytes gives 7 to 22. The global timer branch then
        // checks the exact length against the key length in the body.
        case LengthRule::timer: return n >= 7 && n <= 22;
        // Whether the length suits the mode is checked in the taser branch.
        case LengthRule::taser: return n == 1 || n == 20;
        case LengthRule::backpack: return true;  // its own two texts, below
        case LengthRule::create_tank:
            // Bytes 4 and 5 say whether the 16-byte and the 44-byte part follow, so the valid
            // lengths are 7, 23, 51 and 67. The test for 7 comes first because those two bytes may
            // be read only if the body has them.
            return n >= 7 && n == 7 + (body(4) != 0 ? 16u : 0u) + (body(5) != 0 ? 44u : 0u);
    }
    // A rule value without a case fits no length, so such a message is refused.
    return false;
}

}  // namespace

// Copies the callable under the lock and calls the copy after the lock is released. The lookup may
// therefore take its time or install another one without a deadlock, and a replacement by another
// thread cannot destroy it while it runs. Without a lookup the answer is 0.
std::uint64_t LanGenericMessages::lan_object_lookup(std::uint32_t key, bool create) {
    std::function<std::uint64_t(std::uint32_t, bool)> lookup;
    {
        const std::lock_guard lock(lookup_mutex);
        lookup = object_lookup;
    }
    return lookup ? lookup(key, create) : 0;
}

void LanGenericMessages::set_object_lookup(std::function<std::uint64_t(std::uint32_t, bool)> lookup) {
    // Declared outside the locked scope so that the old callable is destroyed after the unlock;
    // its captures may run code of their own when they end.
    std::function<std::uint64_t(std::uint32_t, bool)> replaced;
    {
        const std::lock_guard lock(lookup_mutex);
        replaced = std::exchange(object_lookup, std::move(lookup));
    }
    // The one replaced ends outside the lock.
}

// The map answers the address of a slot and the object is the word in that slot, so a slot at
// 0x5000 holding 0x6000 gives 0x6000. The answer is 0 both for a key without a slot and for a slot
// that holds 0.
std::uint32_t LanGenericMessages::key_map_object(std::uint32_t key) {
    const std::uint32_t slot = host_call(core_, core_.memory, kConsoleKeyMapFind, key);
    return slot == 0 ? 0 : core_.memory.read(slot, 4);
}

// The library may answer 0xFFFFFFFF for a length it does not know; the receive then skips its
// truncation checks.
std::uint32_t LanGenericMessages::delivered_message_length(std::uint32_t routine) {
    return host_slot(core_.library_.delivered_payload_length, "LanNetLibrary", "delivered_payload_length",
                     routine)(core_.hne_.get());
}

// Answers how many bytes the message took, body plus header: 32 for a body of 20. A branch that
// drops its record with `break` still answers this number, while a refusal leaves by exception.
std::uint32_t LanGenericMessages::receive_generic_message(std::uint16_t client, std::uint32_t message) {
    LevelLoadMemory& m = core_.memory;
    const std::uint32_t length = delivered_message_length(kGenericReceive);
    // Has to come before the body length is read, as that field lies inside the header.
    if (length != kUnknown && length < kHeader)
        reject(kGenericReceive, "a truncated generic cNetMsg header");
    const std::uint32_t n = m.read(message + 8, 2);
    // The field can claim up to 65535 bytes. Limiting it first bounds the copies and reads that
    // follow.
    if (n > kLongestBody) reject(kGenericReceive, "an oversized generic cNetMsg body");
    // A delivery longer than the body needs is accepted: for a body of 20, a length of 32 or more
    // passes and 31 is refused.
    if (length != kUnknown && length < n + kHeader)
        reject(kGenericReceive, "a truncated generic cNetMsg body");
    // Held until the function returns or throws. The header checks above come before it and so run
    // without it.
    const ReceiveBusy busy(m);
    // Comes before the ID is looked at, so an unsupported kind is also swallowed while the network
    // is not ready.
    if (m.read(kNetReadyByte, 1) == 0) return n + kHeader;

    // Read as signed, so 0xFFFF becomes -1 and can equal a 32-bit word that holds -1.
    const auto id = static_cast<std::int16_t>(m.read(message + 10, 2));
    // The table gives the address where the console keeps each kind's ID, not the ID itself, so
    // the words are read anew for each message. If two held the same ID, the earlier entry would
    // win.
    const auto found = std::find_if(std::begin(kGenericKinds), std::end(kGenericKinds),
                                    [&](const GenericKind& k) {
                                        return static_cast<std::int32_t>(m.read(k.id_word, 4)) == id;
                                    });
    if (found == std::end(kGenericKinds))
        reject(kGenericReceive, "an unsupported generic cNetMsg inner ID");
    const GenericKind& kind = *found;
    // Records carry the number fixed for the kind, so what reads them later does not depend on the
    // ID that was on the wire.
    const std::uint32_t inner = generic_inner_id(kind.kind);  // the ID the records keep
    const std::uint32_t body = message + kHeader;
    // Neither this reader nor the next checks its offset. They are valid only within the n bytes
    // accepted below, and the words may start at odd offsets.
    const auto byte = [&](std::uint32_t at) { return static_cast<std::uint8_t>(m.read(body + at, 1)); };
    const auto word = [&](std::uint32_t at) { return m.read(body + at, 4); };
    // The length is judged before the sender, so a message wrong in both is refused for its
    // length.
    if (!length_fits(kind, n, client, byte)) reject(kind.receive_routine, kind.size_text);
    refuse_wrong_sender(kind.receive_routine, client, kind.sender);

    const std::uint32_t stamp_word = m.read(message, 4);
    const std::uint32_t target_key = m.read(message + 4, 4);
    // The two low bits of the stamp word are dropped: 0x0D gives stamp 3.
    const ReceivedHead head{client, stamp_word >> 2, target_key};
    // What the key names here now.
    const auto console_object = [&](std::uint32_t key) { return key_map_object(key); };
    // Without a stamp source the stamp is 0, the same value stamp_unless_human gives for a
    // registered human.
    const auto key_stamp = [&](std::uint32_t key) -> std::uint64_t {
        return core_.object_manager().target_stamp_source ? core_.object_manager().target_stamp_source(key) : 0;
    };
    const auto stamp_unless_human = [&](std::uint32_t key) -> std::uint64_t {
        return core_.object_manager().registered_npc_object(key) != 0 ? 0 : key_stamp(key);
    };
    // Fills one of three identities. A registered remote human gets its block, another object
    // known here gets the stamp of its key, and a key without an object gets what the victim stamp
    // source answers, if there is one. In the last case the token stays 0, which tells the reader
    // that only the stamp is known.
    const auto victim_of = [&](std::int32_t victim) {
        ReceivedVictim v;
        const auto key = static_cast<std::uint32_t>(victim);
        v.token = core_.object_manager().object_for_key(key);
        v.remote_human = core_.object_manager().registered_npc_object(key) != 0;
        if (v.remote_human)
            v.block = core_.object_manager().block_of_key(key, false);
        else if (v.token != 0)
            v.stamp = key_stamp(key);
        else if (victim_stamp_source)
            v.stamp = victim_stamp_source(key);
        return v;
    };
    // The kind number tells a reader which member of the event is filled, so the number and the
    // member set in `fill` have to agree at every call.
    const auto journal = [&](std::uint32_t kind_number, auto fill) {
        RemoteHumanLifecycle event;
        event.kind = kind_number;
        fill(event);
        core_.journal().append_journal_event(std::move(event));
    };
    // The kinds whose target must be live and keyed here.
    const auto live_target = [&](std::uint32_t& object) {
        // Writes `object` even when the answer is false, so a caller may use it only after true.
        // Both the object manager's token and the console's map entry are required, since one can
        // exist without the other.
        object = console_object(target_key);
        return core_.object_manager().object_for_key(target_key) != 0 && object != 0;
    };

    switch (kind.kind) {
        case GenericKindId::agent_update: {
            // The first body byte is a client slot of its own, separate from the sender, whose
            // range the length rule has checked.
            if (byte(0) > 3) reject(kind.receive_routine, "an AgentUpdate client outside four slots");
            RemoteAgentUpdate r{client, byte(0), head.stamp, target_key, {}};
            // Copies the whole body, including the slot byte already kept in the record.
            for (std::uint32_t i = 0; i < n; ++i) r.body.push_back(byte(i));
            // A bound receiver gets the record at once and nothing is queued; the queue is used
            // only when no receiver is bound.
            if (const LanNetSession::AgentDataReceiver receiver = core_.session().agent_data_receiver)
                receiver(r);
            else
                generic_queues().received_agent_updates.push_back(std::move(r));
            break;
        }
        case GenericKindId::human_seen:
        case GenericKindId::beam: {
            const auto seen = static_cast<std::int32_t>(word(0));
            const std::uint64_t handle = seen_target_source ? seen_target_source(target_key) : 0;
            std::uint64_t token = 0;
            std::uint64_t seen_handle = 0;
            // -1 means that nothing is seen, and both the token and the handle of the seen object
            // stay 0.
            if (seen != -1) {
                token = core_.object_manager().object_for_key(static_cast<std::uint32_t>(seen));
                seen_handle = seen_key_source ? seen_key_source(static_cast<std::uint32_t>(seen)) : 0;
            }
            // Without a handle for the target the message is dropped quietly. The lookups for the
            // seen object have already been made by then.
            if (handle == 0) break;
            if (kind.kind == GenericKindId::human_seen)
                generic_queues().received_human_seen.push_back(RemoteHumanSeen{head, seen, handle, token, seen_handle});
            else
                generic_queues().received_beams.push_back(RemoteBeam{head, seen, handle, token, seen_handle});
            break;
        }
        case GenericKindId::goggles: {
            const std::uint32_t object = console_object(target_key);
            // Needs only a map entry and not a token, unlike the branches that use live_target.
            if (object == 0) break;
            const RemoteGoggles r{head, byte(0) != 0, object};
            // The record goes to the queue of its kind and, as a copy, into the journal, which
            // keeps it in order among events of other kinds.
            generic_queues().received_goggles.push_back(r);
            journal(25, [&](RemoteHumanLifecycle& e) { e.goggles = r; });
            break;
        }
        case GenericKindId::human_flag: {
            const std::uint32_t object = console_object(target_key);
            // A first byte above 2 is dropped without a refusal, just like a key that names
            // nothing here.
            if (byte(0) > 2 || object == 0) break;
            const RemoteHumanFlag r{target_key, byte(0), byte(1) != 0, object};
            generic_queues().received_human_flags.push_back(r);
            journal(23, [&](RemoteHumanLifecycle& e) { e.human_flag = r; });
            break;
        }
        case GenericKindId::star_throw: {
            // Checked before the target is looked up, so a bad float refuses the message even when
            // the thrower no longer exists here.
            check_received_floats(m, kind.receive_routine, body, "cNetThrowStarMsg", kThrowPoint);
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            // The aim point stays as raw words; the check above has looked at the same offsets 4,
            // 8 and 12 as floats.
            const RemoteStarThrow r{head, word(0), {word(4), word(8), word(12)},
                                    core_.object_manager().object_for_key(target_key), stamp_unless_human(target_key),
                                    core_.object_manager().registered_npc_object(target_key) != 0, object};
            generic_queues().received_star_throws.push_back(r);
            journal(4, [&](RemoteHumanLifecycle& e) { e.star_throw = r; });
            break;
        }
        case GenericKindId::melee_attack: {
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            RemoteMeleeAttack r;
            r.head = head;
            r.victim_key = static_cast<std::int32_t>(word(0));
            r.flag = byte(4) != 0;
            r.token = core_.object_manager().object_for_key(target_key);
            r.remote_human = core_.object_manager().registered_npc_object(target_key) != 0;
            r.key_stamp = stamp_unless_human(target_key);
            // -1 means an attack without a victim. It is not looked up, and the record keeps its
            // default victim.
            if (r.victim_key != -1) r.victim = victim_of(r.victim_key);
            r.object = object;
            generic_queues().received_melee_attacks.push_back(r);
            journal(5, [&](RemoteHumanLifecycle& e) { e.melee_attack = r; });
            break;
        }
        case GenericKindId::kill_statistics: {
            // Both conditions refuse the message instead of dropping it: the first word must be
            // this console's own player, and the target must be an NPC registered here.
            if (word(0) != core_.object_manager().local_player_key())
                reject(kind.receive_routine, "cNetUpdateStatsMsg does not name this console's local player");
            if (!core_.object_manager().npc_blocks.contains(target_key))
                reject(kind.receive_routine, "cNetUpdateStatsMsg victim is not a registered NPC");
            generic_queues().received_kill_statistics.push_back(RemoteKillStatistics{head, word(0), byte(4), byte(5)});
            break;
        }
        case GenericKindId::force_holster: {
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            const RemoteForceHolster r{head, core_.object_manager().object_for_key(target_key),
                                       stamp_unless_human(target_key),
                                       core_.object_manager().registered_npc_object(target_key) != 0, object};
            generic_queues().received_force_holsters.push_back(r);
            journal(8, [&](RemoteHumanLifecycle& e) { e.force_holster = r; });
            break;
        }
        case GenericKindId::shock: {
            check_received_floats(m, kind.receive_routine, body, "cNetShockMsg", kShockValues);
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            // The shock takes the stamp also for a remote human.
            const RemoteShock r{head, byte(0) != 0, word(1), word(5), core_.object_manager().object_for_key(target_key),
                                key_stamp(target_key), core_.object_manager().registered_npc_object(target_key) != 0,
                                object};
            generic_queues().received_shocks.push_back(r);
            journal(3, [&](RemoteHumanLifecycle& e) { e.shock = r; });
            break;
        }
        case GenericKindId::stop_all_quips:
        case GenericKindId::play_quip: {
            const bool stop = kind.kind == GenericKindId::stop_all_quips;
            // A stop reads nothing from the body and gets -1 and 0 in place of the two words. Both
            // kinds share one queue and take a sequence number, so a stop keeps its place among
            // the plays around it.
            generic_queues().received_quips.push_back(RemoteQuip{stop, head,
                                                stop ? -1 : static_cast<std::int32_t>(word(0)),
                                                stop ? 0u : word(4), next_message_sequence()});
            break;
        }
        case GenericKindId::max_active_npc_count: {
            const std::uint32_t object = console_object(target_key);
            if (object == 0) break;
            // Takes the plain stamp, also when the key is a registered human's, and resolves the
            // target now instead of leaving it to the reader.
            const RemoteMaxActiveNpcCount r{head, word(0), core_.object_manager().object_for_key(target_key),
                                            key_stamp(target_key), core_.object_manager().resolve_target(target_key, object)};
            generic_queues().received_max_active_npc_counts.push_back(r);
            journal(24, [&](RemoteHumanLifecycle& e) { e.max_active_npc_count = r; });
            break;
        }
        case GenericKindId::atmospheric_effect:
            // Only the low byte of the word counts: 0x00000103 gives effect 3.
            generic_queues().received_atmospheric_effects.push_back(
                RemoteAtmosphericEffect{head, static_cast<std::uint8_t>(word(0) & 0xFF)});
            break;
        case GenericKindId::timer_expired: {
            const std::uint32_t object = console_object(target_key);
            if (object == 0) break;
            RemoteTimerExpired r;
            r.head = head;
            r.value = byte(0);
            // The binding is optional. Without a source, or without an answer for this key, its
            // three words stay 0 and the expiry is still recorded.
            if (timer_binding_of_key)
                if (const auto binding = timer_binding_of_key(target_key)) r.binding = *binding;
            r.human_token = core_.object_manager().registered_npc_object(target_key);
            r.target = core_.object_manager().resolve_target(target_key, object);
            // The clock is read at receipt, so a record handled frames later still tells when the
            // message came in.
            r.network_time = host_call(core_, m, kGenericNetworkClock, 0);
            generic_queues().received_timer_expirations.push_back(r);
            journal(9, [&](RemoteHumanLifecycle& e) { e.timer_expired = r; });
            break;
        }
        case GenericKindId::spec_fx_particle:
        case GenericKindId::spec_fx_light: {
            const bool long_form = kind.kind == GenericKindId::spec_fx_light;
            const std::uint32_t lookup = long_form ? kSpecFxLongLookup : kSpecFxShortLookup;
            // A missing hook is this console's own lack and not the sender's error, so it does not
            // go through the refusal for peers.
            if (!spec_fx_target_of_key) LanNetCore::throw_unhosted(lookup, "the SpecFx GOBJ lookup is not hosted");
            // The particle's effect is an entry of the effect table (its
            // byte a signed index); the effect service refuses one it has
            // not loaded, frames later, where the peer is no longer known.
            // (A core no level's effects answer for leaves it to them.)
            if (long_form) {
                check_received_floats(m, kind.receive_routine, body, "cNetSpawnLightMsg", kLightValues);
            } else if (const auto effect = static_cast<std::int8_t>(byte(4));
                       effect_loaded && !effect_loaded(effect)) {
                reject(kind.receive_routine, "a cNetSpawnParticleMsg naming effect " + std::to_string(effect) +
                                                 ", which the effect table has not loaded");
            }
            RemoteSpecFx r;
            r.long_form = long_form;
            r.head = head;
            r.inner_key = word(0);
            // The light carries two more words, checked above as radius and duration; the particle
            // has only its effect byte.
            if (long_form) {
                r.first = word(4);
                r.second = word(8);
            } else {
                r.value = byte(4);
            }
            const std::uint64_t human_token = core_.object_manager().registered_npc_object(r.inner_key);
            r.remote_human = human_token != 0;
            r.human_token = human_token;
            // Looks for a move of the same human that is still in the journal. The incarnation is
            // compared as well as the key, so a move left by an earlier human under that key does
            // not count.
            const auto moving = std::find_if(core_.journal().remote_records.begin(), core_.journal().remote_records.end(),
                                             [&](const RemoteHumanLifecycle& e) {
                                                 return e.kind == 2 &&
                                                        e.locomotion.key == r.inner_key &&
                                                        e.locomotion.incarnation == human_token;
                                             });
            // The order of the choices matters. A pending move comes first, because the pose known
            // now would be out of date once the move is applied, so the record is only marked.
            // Then comes a live target, then the pose from the human's creation, and if none of
            // them fits the message is refused.
            if (r.remote_human && moving != core_.journal().remote_records.end()) {
                r.move_dependent = true;
            } else if (const auto target = spec_fx_target_of_key(r.inner_key);
                       target && target->object != 0) {
                r.target = *target;
            } else if (r.remote_human) {
                // Searched from the back to find the newest creation under this key, and only one
                // whose key still belongs to the same human.
                const auto created = std::find_if(
                    core_.journal().remote_records.rbegin(), core_.journal().remote_records.rend(),
                    [&](const RemoteHumanLifecycle& e) {
                        return e.kind == 0 && e.human.key == r.inner_key &&
                               core_.object_manager().object_for_key(e.human.key) == human_token;
                    });
                if (created == core_.journal().remote_records.rend())
                    reject(lookup, "remote SpecFx has no materialized pose or constructor event");
                const auto pose = core_.humans().remote_human_set.find(created->human.block);
                if (pose == core_.humans().remote_human_set.end())
                    reject(lookup, "remote SpecFx has no materialized pose or constructor event");
                // The stored pose holds the floats as raw words, so each is reinterpreted and not
                // converted.
                for (std::size_t i = 0; i < 3; ++i)
                    r.target.position[i] = std::bit_cast<float>(pose->second[i]);
                r.target.scale = 1.0f;
            } else {
                reject(lookup, "the SpecFx inner GOBJ has no live target");
            }
            // An effect on something other than a remote human is only queued; the journal gets it
            // only when its place among that human's events matters.
            generic_queues().received_spec_fx.push_back(r);
            if (r.remote_human) journal(10, [&](RemoteHumanLifecycle& e) { e.spec_fx = r; });
            break;
        }
        case GenericKindId::global_timer: {
            // The key follows its two-byte length at 6 and ends with a NUL that the length
            // includes. For "ABC" the length is 4, the body is 10 bytes and the NUL is byte 9. The
            // length tests come first, so the NUL is read only from inside the body.
            const std::uint32_t key_length = m.read(body + 4, 2);
            if (key_length < 1 || key_length > 16 || n != key_length + 6 || byte(5 + key_length) != 0)
                reject(kind.receive_routine, "an invalid cNetTimerMsg localization key");
            std::string key;
            // Stops one short of the length and so leaves out the final NUL. A length of 1 gives
            // an empty key.
            for (std::uint32_t i = 0; i + 1 < key_length; ++i) {
                if (byte(6 + i) == 0)
                    reject(kind.receive_routine, "an embedded NUL in cNetTimerMsg's localization key");
                key.push_back(static_cast<char>(byte(6 + i)));
            }
            RemoteGlobalTimer r;
            r.client = client;
            r.end = std::bit_cast<float>(word(0));
            r.key = std::move(key);
            // As with agent updates, a bound receiver takes the record directly and the queue
            // stays empty.
            if (const LanNetSession::GlobalTimerReceiver receiver = core_.session().global_timer_receiver)
                receiver(r);
            else
                generic_queues().received_global_timers.push_back(std::move(r));
            break;
        }
        case GenericKindId::crate_interact_notice:
        case GenericKindId::inventory_notice: {
            RemoteBackpackScriptNotice r;
            r.head = head;
            r.actor_key = static_cast<std::int32_t>(word(0));
            r.first = word(4);
            r.second = word(8);
            r.inner_id = inner;
            r.order = next_message_sequence();
            // Moves the journal's next world message number past this notice, so that later world
            // messages sort after it.
            core_.journal().next_world_message_order = r.order + 1;
            BackpackLookups& l = r.lookups;
            // The lookups are made now and stored with the notice, because the backpack tables can
            // change before the event is read. A backpack counts as known if either table has its
            // key.
            l.known_backpack = backpack_values.contains(target_key) || backpack_set.contains(target_key);
            if (const auto v = backpack_values.find(target_key); v != backpack_values.end())
                l.backpack_value = v->second;
            if (const auto b = backpack_numbers.find(target_key); b != backpack_numbers.end())
                l.backpack_number = b->second;
            // -1 means no actor, and the actor fields of the lookups keep their defaults.
            if (r.actor_key != -1) {
                const auto actor = static_cast<std::uint32_t>(r.actor_key);
                l.actor_token = core_.object_manager().object_for_key(actor);
                if (core_.object_manager().registered_npc_object(actor) != 0) l.actor_block = core_.object_manager().block_of_key(actor, false);
                // The stamp is asked for only when the actor has no object here; otherwise the
                // token already identifies it.
                if (l.actor_token == 0 && victim_stamp_source) l.actor_stamp = victim_stamp_source(actor);
                l.actor_known = backpack_values.contains(actor) || backpack_set.contains(actor) ||
                                (backpack_key_source && backpack_key_source(actor));
            }
            // Notices and contents share this one queue, so a notice keeps its place relative to
            // the contents that came before and after it.
            generic_queues().backpack_events.push_back(BackpackEvent{BackpackEvent::Kind::script_notice, r, {}});
            break;
        }
        case GenericKindId::local_timer: {
            // A missing target refuses the message here, where most other kinds drop it quietly.
            if (console_object(target_key) == 0)
                reject(kind.receive_routine, "a cNetLocalTimerMsg without a mapped target");
            RemotePersonalTimer r;
            r.client = client;
            r.duration = std::bit_cast<float>(word(0));
            r.text_id = static_cast<std::int32_t>(word(4));
            r.target_key = target_key;
            if (const LanNetSession::PersonalTimerReceiver receiver = core_.session().personal_timer_receiver)
                receiver(r);
            else
                generic_queues().received_personal_timers.push_back(r);
            break;
        }
        case GenericKindId::taser: {
            const std::uint8_t mode = byte(0);
            // Mode 2 is the one-byte form and every other mode needs 20 bytes, so mode 2 with 20
            // bytes and mode 0 with 1 byte are both refused.
            if ((mode == 2) != (n == 1))
                reject(kind.receive_routine, "a cNetTaserMsg mode with the wrong body length");
            // The fire's struck node and the hit's bone index the taser's
            // table of 21 bones: a larger one would end the level where the
            // replayed taser looks it up.
            if (n == 20 && byte(19) > kTaserLastBone)
                reject(kind.receive_routine, "a cNetTaserMsg naming bone " + std::to_string(byte(19)) +
                                         " outside the taser's 21 bones");
            // The short form has no point, and checking it would read past the body.
            if (n == 20) check_received_floats(m, kind.receive_routine, body, "cNetTaserMsg", kTaserPoint);
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            RemoteTaser r;
            r.head = head;
            r.mode = mode;
            // For the one-byte form the victim key, the words and the three bytes keep their
            // defaults.
            if (n == 20) {
                r.victim_key = static_cast<std::int32_t>(word(1));
                r.words = {word(5), word(9), word(13)};
                r.byte17 = byte(17);
                r.flag18 = byte(18) != 0;
                r.byte19 = byte(19);
            }
            r.token = core_.object_manager().object_for_key(target_key);
            r.remote_human = core_.object_manager().registered_npc_object(target_key) != 0;
            r.key_stamp = stamp_unless_human(target_key);
            // Mode 2 carries no victim key, so the field holds just its default and must not be
            // looked up.
            if (r.victim_key != -1 && mode != 2) r.victim = victim_of(r.victim_key);
            r.object = object;
            generic_queues().received_tasers.push_back(r);
            journal(6, [&](RemoteHumanLifecycle& e) { e.taser = r; });
            break;
        }
        case GenericKindId::grenade: {
            check_received_floats(m, kind.receive_routine, body, "cNetGrenadeMsg", kThrowPoint);
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            // Laid out like the star throw, with one more word at 16 after the aim point.
            const RemoteGrenade r{head, word(0), {word(4), word(8), word(12)}, word(16),
                                  core_.object_manager().object_for_key(target_key), stamp_unless_human(target_key),
                                  core_.object_manager().registered_npc_object(target_key) != 0, object};
            generic_queues().received_grenades.push_back(r);
            journal(7, [&](RemoteHumanLifecycle& e) { e.grenade = r; });
            break;
        }
        case GenericKindId::backpack: {
            // The first six bytes are the type, one more byte and a four-byte word; contents start
            // at 6. This check lets those fields be read at all, since the length rule accepts any
            // length.
            if (n < 6) reject(kind.receive_routine, "a short cNetBackpackMsg payload");
            const std::uint8_t type = byte(0);
            const bool carries = type == 0 || type == 3;
            // Types 0 and 3 must bring at least one byte of contents, and the others must have
            // none: type 0 with 6 bytes and type 1 with 9 are both refused.
            if (type > 5 || n > kLargestBackpackBody || (carries ? n <= 6 : n != 6))
                reject(kind.receive_routine, kind.size_text);
            RemoteBackpack r{client, type, byte(1), m.read(body + 2, 4), target_key, {}};
            for (std::uint32_t i = 6; i < n; ++i) r.contents.push_back(byte(i));
            generic_queues().received_backpacks.push_back(r);
            // The same record goes into both queues; this one keeps it in order with the script
            // notices.
            generic_queues().backpack_events.push_back(BackpackEvent{BackpackEvent::Kind::contents, {}, r});
            // Only a word seen for the first time gets a number. If the counter stands at 4, a new
            // word gets 5, and a repeat of it keeps 5 without moving the counter.
            if (type == 0 && backpack_set.insert(r.word).second)
                backpack_numbers[r.word] = ++backpack_counter;
            break;
        }
        case GenericKindId::create_tank:
        case GenericKindId::update_tank: {
            RemoteTank r;
            r.head = head;
            r.inner_id = static_cast<std::uint8_t>(inner);
            for (std::uint32_t i = 0; i < n; ++i) r.body.push_back(byte(i));
            if (kind.kind == GenericKindId::create_tank) {
                // A create lets the lookup make the object, while an update below only asks for
                // one that exists.
                r.body_object = lan_object_lookup(target_key, true);
                if (r.body_object == 0) {
                    // The sender's key names nothing this console can build
                    // a tank body on: its tank cannot exist here, and ending
                    // every console's level over it would be worse than
                    // missing one tank. Dropped with its line, the counter
                    // and the kept numbers untouched.
                    bool installed = false;
                    {
                        // Looks again only to choose the wording of the log line. The lock ends
                        // before the line is written.
                        const std::lock_guard lock(lookup_mutex);
                        installed = static_cast<bool>(object_lookup);
                    }
                    core_.log_lines.push_back(tank_create_drop_line(client, target_key, word(0), installed));
                    break;
                }
                r.tank_number = ++tank_counter;
                // The number is filed under the first body word, and updates search for it by
                // their target key, so an update has to be addressed to the word its create
                // carried. A second create with the same word replaces the number.
                tank_numbers[word(0)] = r.tank_number;
            } else if (const auto known = tank_numbers.find(target_key);
                       known != tank_numbers.end()) {
                r.tank_number = known->second;
            } else {
                // An update for a tank without a number is kept only if its key already has an
                // object; its tank number then keeps the default.
                r.body_object = lan_object_lookup(target_key, false);
                if (r.body_object == 0) break;
            }
            generic_queues().received_tanks.push_back(std::move(r));
            break;
        }
        case GenericKindId::kick: {
            // A kick meant for another client, or one that comes before the local human is bound,
            // is ignored without a refusal.
            if (!core_.humans().local_human_bound || word(4) != core_.object_manager().local_client_index()) break;
            const RemoteKick r{client, head.stamp, word(0), word(4)};
            if (const LanNetSession::KickReceiver receiver = core_.session().kick_receiver)
                receiver(r);
            else
                generic_queues().received_kicks.push_back(r);
            break;
        }
        case GenericKindId::quick_chat:
            // The target key is stored without a lookup, so the reader cannot take it as known
            // here.
            generic_queues().received_quick_chats.push_back(RemoteQuickChat{client, target_key, word(0), word(4)});
            break;
        case GenericKindId::super_jump: {
            std::uint32_t object = 0;
            if (!live_target(object)) break;
            // Passes the registered human's token itself, where the grenade and star throw pass
            // only whether there is one.
            const RemoteSuperJump r{head, byte(0) != 0, core_.object_manager().object_for_key(target_key),
                                    stamp_unless_human(target_key), core_.object_manager().registered_npc_object(target_key),
                                    object};
            generic_queues().received_super_jumps.push_back(r);
            journal(11, [&](RemoteHumanLifecycle& e) { e.super_jump = r; });
            break;
        }
        case GenericKindId::add_objective:
            generic_queues().received_add_objectives.push_back(RemoteAddObjective{head, word(0)});
            break;
        case GenericKindId::display_client_interact:
        case GenericKindId::clear_client_interact: {
            const bool clear = kind.kind == GenericKindId::clear_client_interact;
            // A clear reads nothing from the body: the key becomes the absent key and the second
            // word 0.
            const RemoteClientInteract r{client, head.stamp, clear, clear ? kNoneKey : word(0),
                                         clear ? 0u : word(4)};
            if (const LanNetSession::ClientInteractReceiver receiver = core_.session().client_interact_receiver)
                receiver(r);
            else
                generic_queues().received_client_interacts.push_back(r);
            break;
        }
        case GenericKindId::inventory: {
            const std::uint32_t object = console_object(target_key);
            if (object == 0) break;
            // The body is a two-byte number, then one byte, then a flag byte.
            const RemoteInventory r{head, static_cast<std::uint16_t>(m.read(body, 2)), byte(2),
                                    byte(3) != 0, object};
            generic_queues().received_inventories.push_back(r);
            journal(21, [&](RemoteHumanLifecycle& e) { e.inventory = r; });
            break;
        }
        case GenericKindId::body_toss: {
            const std::uint32_t object = console_object(target_key);
            if (object == 0) break;
            const RemoteBodyToss r{head, byte(0) != 0, object};
            generic_queues().received_body_tosses.push_back(r);
            journal(22, [&](RemoteHumanLifecycle& e) { e.body_toss = r; });
            break;
        }
    }
    // Reached by recorded and dropped messages alike, so the amount consumed does not depend on
    // whether the target was found.
    return n + kHeader;
}

// Empties the queues but keeps agent updates, active NPC counts, timer expirations, backpack
// events, tanks and kicks, along with the backpack and tank tables. A new queue has to be added
// either here or in the wider discard below, or its records would outlast both.
void LanGenericMessages::discard_level_generic_records() {
    generic_queues().received_human_seen.clear();
    generic_queues().received_goggles.clear();
    generic_queues().received_human_flags.clear();
    generic_queues().received_star_throws.clear();
    generic_queues().received_melee_attacks.clear();
    generic_queues().received_kill_statistics.clear();
    generic_queues().received_force_holsters.clear();
    generic_queues().received_shocks.clear();
    generic_queues().received_quips.clear();
    generic_queues().received_atmospheric_effects.clear();
    generic_queues().received_spec_fx.clear();
    generic_queues().received_global_timers.clear();
    generic_queues().received_personal_timers.clear();
    generic_queues().received_tasers.clear();
    generic_queues().received_grenades.clear();
    generic_queues().received_backpacks.clear();
    generic_queues().received_beams.clear();
    generic_queues().received_quick_chats.clear();
    generic_queues().received_super_jumps.clear();
    generic_queues().received_add_objectives.clear();
    generic_queues().received_client_interacts.clear();
    generic_queues().received_inventories.clear();
    generic_queues().received_body_tosses.clear();
}

// Takes the level's queues first, then what that function leaves, and then the queues of the
// system messages and typed receives. The journal is not touched here.
void LanGenericMessages::discard_received_generic_records() {
    discard_level_generic_records();
    generic_queues().received_agent_updates.clear();
    generic_queues().received_max_active_npc_counts.clear();
    generic_queues().received_timer_expirations.clear();
    generic_queues().backpack_events.clear();
    generic_queues().received_tanks.clear();
    generic_queues().received_kicks.clear();
    // The tables are emptied but the two counters are not reset here, so a backpack or tank
    // numbered afterwards gets a number higher than those given before.
    backpack_values.clear();
    backpack_set.clear();
    backpack_numbers.clear();
    tank_numbers.clear();
    core_.system_messages().world_messages.clear();
    core_.system_messages().received_net_paths.clear();
    core_.system_messages().queued_console_messages.clear();
    core_.system_messages().generator_notices.clear();
    core_.system_messages().generator_spawns.clear();
    core_.system_messages().generator_despawns.clear();
    core_.system_messages().locomotion_records.clear();
    core_.system_messages().death_actions.clear();
    core_.typed_receives().received_ai_notices.clear();
    core_.typed_receives().received_typed_actions.clear();
    core_.typed_receives().received_npc_messages.clear();
    core_.typed_receives().received_objective_outcomes.clear();
    core_.typed_receives().received_player_sounds.clear();
    core_.typed_receives().received_shatters.clear();
    core_.typed_receives().received_blasts.clear();
    core_.typed_receives().received_callouts.clear();
    core_.typed_receives().received_end_levels.clear();
    core_.typed_receives().received_labels.clear();
}

}  // namespace tovik::lan
