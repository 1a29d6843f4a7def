/*
 * Resolves IDs, network words and actor indices against a view of the session's books, and passes
 * generator and AI notices on to the callbacks of a host struct. The functions keep no state of
 * their own: what they need comes in through the books and the hosts, with callbacks fetched by
 * host_slot under a struct and slot name. Generator notices go to the scripts first where these
 * are allowed, and to the generator's data otherwise. AI notices are checked for node and sender
 * before anything is applied to the target actor.
 */
#include "npc_books.h"
#include "lan_net_received.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "actor_world_script_npcs.h"
#include "host_slot.h"
#include "npc_roster.h"
#include "population.h"
#include "script_context.h"

namespace tovik {
namespace {

constexpr const char* kBooks = "NpcBooks";
constexpr const char* kNoticeHosts = "GeneratorNoticeHosts";
constexpr const char* kTargetHost = "MethodTargetHost";
constexpr const char* kAiNoticeHost = "ReceivedAiNoticeHost";

// Each kind of object has its own handle base, to which its index is added: actor 5 becomes
// 0x100005 and node 2 becomes 0xE0000002. The hosted base lies above 32 bits, so handles must stay
// 64 bits wide.
constexpr std::uint64_t kActorHandleBase = 0x100000;
constexpr std::uint64_t kNodeHandleBase = 0xE0000000u;
constexpr std::uint64_t kGobHandleBase = 0xB0000000u;
constexpr std::uint64_t kNiHandleBase = 0xA0000000u;
constexpr std::uint64_t kHostedHandleBase = 0x100000000u;
constexpr std::uint64_t kBoxHandleBase = 0xF0000000u;

bool book_deleted(const NpcBooks& books, std::uint64_t actor) {
    return host_slot(books.deleted, kBooks, "deleted")(actor);
}

// Deletion is asked first, so in_traversal is not called for a deleted actor.
bool book_live(const NpcBooks& books, std::uint64_t actor) {
    return !book_deleted(books, actor) &&
           host_slot(books.in_traversal, kBooks, "in_traversal")(actor);
}

// The gone flag is not read, so the actor of a human who left still matches while its entry
// remains.
bool remote_human_actor(const NpcBooks& books, std::uint64_t actor) {
    for (const RemoteHumanBook& human : books.remote_humans) {
        if (human.actor == actor) return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint32_t> generator_npc_of_notice(const NpcBooks& books,
                                                     const GeneratorNoticeNet& net) {
    const std::optional<std::uint32_t> word =
        host_slot(net.npc_word, "GeneratorNoticeNet", "npc_word")();
    // Word zero means no NPC, the same as no word at all.
    if (!word || *word == 0) return std::nullopt;
    // Spawned records come first because they map the word to a separate object ID. A figure found
    // below has its word returned as the ID.
    if (books.spawned != nullptr) {
        for (const auto& [actor, record] : *books.spawned) {
            if (record.network_word == *word) return record.object_id;
        }
    }
    for (const NpcFigureBook& figure : books.figures) {
        if (figure.word == *word) return *word;
    }
    if (host_slot(net.projection_registered, "GeneratorNoticeNet", "projection_registered")(
            *word)) {
        throw std::runtime_error("GeneratorBase GetNPC: registered NPC lacks a script projection");
    }
    return std::nullopt;
}

bool deliver_generator_notice(const NpcBooks& books, const GeneratorNotice& notice,
                              const GeneratorNoticeHosts& hosts) {
    if (notice.kind > 3) throw std::runtime_error("GeneratorBase notice kind outside 0..3");
    // The scripts and the generator's own data both name the generator by the
    // ID its addressed object carries, so it is resolved first; an object that
    // is no generator goes nowhere.
    const std::optional<std::uint32_t> generator =
        host_slot(hosts.notice_target, kNoticeHosts, "notice_target")(notice.object);
    if (!generator) return false;
    // Outside a network game the scripts get the first chance whenever mission scripts exist; in
    // one, scripts_first must also be nonzero.
    if ((!hosts.network_game || hosts.scripts_first != 0) && hosts.mission_scripts) {
        const bool taken =
            notice.generator_data != 0
                ? host_slot(hosts.deliver_data, kNoticeHosts, "deliver_data")(*generator)
                : host_slot(hosts.deliver_notice, kNoticeHosts, "deliver_notice")(
                      *generator, notice.kind,
                      [&books, &hosts] { return generator_npc_of_notice(books, hosts.net); });
        if (taken) return true;
    }
    // The two flags are independent: a notice with both set runs the prelogic callback first and
    // then changes the generator's data.
    if (notice.prelogic != 0) {
        host_slot(hosts.prelogic_notice, kNoticeHosts, "prelogic_notice")(notice, *generator);
    }
    if (notice.generator_data != 0) {
        if (!host_slot(hosts.generator_exists, kNoticeHosts, "generator_exists")(*generator)) {
            throw std::runtime_error("GeneratorData to a missing generator");
        }
        host_slot(hosts.apply_data, kNoticeHosts, "apply_data")(*generator, notice.kind,
                                                               notice.value);
    }
    // False is returned even when the data was applied, since the result speaks only for the
    // scripts.
    return false;
}

std::optional<std::uint64_t> population_method_target(const NpcBooks& books,
                                                      const MethodTargetHost& host,
                                                      std::uint32_t id) {
    const auto& valid = host_slot(host.valid, kTargetHost, "valid");
    const auto usable = [&](std::uint64_t actor) { return valid(actor) && book_live(books, actor); };
    // The network key has precedence over the object ID. A key whose actor is invalid, deleted or
    // out of traversal does not end the search; the ID table is tried next.
    if (const std::optional<std::uint64_t> actor =
            host_slot(host.actor_of_key, kTargetHost, "actor_of_key")(id);
        actor && usable(*actor)) {
        return *actor + kActorHandleBase;
    }
    for (std::size_t i = 0; i < books.actor_ids.size(); ++i) {
        // The signed table entry is compared as unsigned, so an entry of -1 matches ID 0xFFFFFFFF.
        if (static_cast<std::uint32_t>(books.actor_ids[i]) != id) continue;
        // The player and the remote humans are named by their network keys,
        // never by a method's object ID.
        if (i == 0 || remote_human_actor(books, i)) return std::nullopt;
        // An unusable actor is passed over and the scan goes on, so a later actor with the same ID
        // can still be the target.
        if (usable(i)) return i + kActorHandleBase;
    }
    if (host.population == nullptr) {
        throw std::runtime_error("002d63e0: a received NPC method needs the level's population.");
    }
    const Population& population = *host.population;
    // A sound object's ID ends the search without a target, before nodes or objects are compared.
    for (const PopulationSoundObject& sound : population.sound_objects) {
        if (sound.id == id) return std::nullopt;
    }
    for (std::size_t i = 0; i < population.nodes.size(); ++i) {
        if (population.nodes[i].id == id) return kNodeHandleBase + i;
    }
    const auto& host_object = host_slot(host.host_object, kTargetHost, "host_object");
    for (std::size_t i = 0; i < population.objects.size(); ++i) {
        if (population.objects[i].id != id) continue;
        if (!host_object(id)) {
            throw std::runtime_error("002d63e0: live population GOBJ has no hosted perception view");
        }
        return kGobHandleBase + i;
    }
    // All three lookups run before any is judged. If several answer, the NI object wins over the
    // hosted object, and that over the box.
    const auto ni = host_slot(host.ni_object, kTargetHost, "ni_object")(id);
    const auto hosted = host_slot(host.hosted_object, kTargetHost, "hosted_object")(id);
    const auto box = host_slot(host.live_box, kTargetHost, "live_box")(id);
    if (ni || hosted || box) {
        if (!host_object(id)) {
            throw std::runtime_error("002d63e0: live GOBJ has no hosted +e4 perception view");
        }
        if (ni) return kNiHandleBase + *ni;
        if (hosted) return kHostedHandleBase + *hosted;
        return kBoxHandleBase + *box;
    }
    // A hotbox record without a live box yields no target quietly. For other IDs a class known to
    // the lookup host is an error, and an unknown one yields none.
    bool box_record = false;
    for (const PopulationHotbox& hotbox : population.hotboxes) box_record |= hotbox.id == id;
    if (!box_record &&
        host_slot(host.method_class_known, kTargetHost, "method_class_known")(id)) {
        throw std::runtime_error(
            "002d63e0: live GOBJ class without a received-method lookup host");
    }
    return std::nullopt;
}

void apply_received_ai_notice(const ReceivedAiNotice& message, const ReceivedAiNoticeHost& host) {
    const std::optional<std::uint64_t> target =
        host_slot(host.target, kAiNoticeHost, "target")(message);
    if (!target) return;
    // A node index is another console's word: one past the population's
    // nodes would reach the scripts' node list, so it is dropped here.
    if ((message.type == kReceivedWaypointNotice || message.type == kReceivedDestinationNotice) &&
        message.first >= 0 && host.node_count) {
        if (const std::optional<std::size_t> nodes = host.node_count();
            nodes && static_cast<std::size_t>(message.first) >= *nodes) {
            if (host.refused) {
                std::ostringstream sentence;
                sentence << "AI notice 0x" << std::hex << std::setw(8) << std::setfill('0') << message.type
                         << " for actor " << std::dec << *target << " dropped: its node " << message.first
                         << " is outside the population's " << *nodes << " nodes";
                host.refused(sentence.str());
            }
            return;
        }
    }
    ActorAiNotification notice;
    notice.key = message.type;
    notice.first = message.first;
    notice.second = message.second;
    // A sender is resolved only when its word is known, by network key first and by the combat
    // session otherwise.
    if (message.sender &&
        host_slot(host.sender_known, kAiNoticeHost, "sender_known")(*message.sender)) {
        const std::optional<std::uint64_t> by_key =
            host_slot(host.sender_by_key, kAiNoticeHost, "sender_by_key")(*message.sender);
        notice.sender = by_key ? *by_key
                               : host_slot(host.sender_by_combat, kAiNoticeHost,
                                           "sender_by_combat")(*message.sender);
    }
    // A sender of zero counts as unresolved. Only these three types are dropped for it; others are
    // posted without a sender.
    if (notice.sender == 0 && (message.type == kReceivedAwarenessNotice || message.type == kReceivedBodyMovedNotice ||
                               message.type == kReceivedDisguiseTakenNotice)) {
        if (host.refused) {
            std::ostringstream sentence;
            sentence << "AI notice 0x" << std::hex << std::setw(8) << std::setfill('0') << message.type
                     << " for actor " << std::dec << *target << " dropped: its sender ";
            if (message.sender)
                sentence << "0x" << std::hex << std::setw(8) << std::setfill('0') << *message.sender
                         << " is no actor here";
            else
                sentence << "is missing";
            host.refused(sentence.str());
        }
        return;
    }
    switch (message.type) {
        case kReceivedAwarenessNotice:
            notice.argument = static_cast<std::int32_t>(message.value);
            break;
        case kReceivedBodyMovedNotice:
            // Only the low byte counts here: a value of 0x1FF gives 255. The awareness notice
            // above keeps all 32 bits, so 0xFFFFFFFF gives -1.
            notice.argument = static_cast<std::int32_t>(message.value & 0xFFu);
            break;
        case kReceivedQuietNotice:
            notice.argument = 0;
            break;
        default:
            notice.argument = -1;
            break;
    }
    // The network state must be in place before the notice is posted. An excluded actor skips that
    // step but still gets the notice.
    if (!host_slot(host.excluded, kAiNoticeHost, "excluded")(*target)) {
        host_slot(host.apply_network_state, kAiNoticeHost, "apply_network_state")(*target);
    }
    host_slot(host.post, kAiNoticeHost, "post")(*target, notice);
}

}  // namespace tovik
