#pragma once
// The lookups of the play session's books on its NPCs: object IDs, network
// words and actor indices turned into one another for the scripts and the
// network game, the NPC a generator notice names, the live object a method
// received from a peer addresses, a generator notice handed to the scripts
// or to the generator's data, and a received AI notice posted to its actor.
// The books themselves belong to the play session; these functions read a
// view of them built for the call. Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "solo_actor_simulation.h"
#include "spawned_npc_records.h"

namespace tovik {

class ScriptContext;
struct NpcRosterEntry;
struct Population;
struct PopulationNpc;

// A remote human of the session: its actor, its network word and whether it
// left.
struct RemoteHumanBook {
    std::uint32_t actor = 0;
    std::uint32_t word = 0;
    bool gone = false;
};

// An NPC figure as the lookups read it.
struct NpcFigureBook {
    std::int32_t population_record = -1;  // -1 for generator-spawned NPCs
    std::uint32_t word = 0;               // the NPC's network word
    bool controller = false;
    std::uint32_t actor = 0;
};

struct NpcBooks {
    std::span<const RemoteHumanBook> remote_humans;
    std::span<const NpcFigureBook> figures;             // in creation order
    const SpawnedNpcRecords* spawned = nullptr;         // null: none spawned
    // The per-actor table of object IDs, by actor index.
    std::span<const std::int32_t> actor_ids;
    std::function<bool(std::uint64_t actor)> deleted;
    std::function<bool(std::uint64_t actor)> in_traversal;
};

// What the network game knows of a generator's NPC.
struct GeneratorNoticeNet {
    // The network word of the notice's generator's NPC, if any.
    std::function<std::optional<std::uint32_t>()> npc_word;
    // Whether the network game's registry of script projections knows a word.
    std::function<bool(std::uint32_t word)> projection_registered;
};

// The object ID of the NPC a generator notice is about; "GeneratorBase
// GetNPC: registered NPC lacks a script projection" for a word the network
// game projects but the books do not know.
std::optional<std::uint32_t> generator_npc_of_notice(const NpcBooks& books,
                                                     const GeneratorNoticeNet& net);

// A generator notice of the network's message pump.
struct GeneratorNotice {
    std::uint8_t kind = 0;  // 0 to 3: the SpawnedNPCMsg and DespawnedNPCMsg kinds
    std::uint8_t prelogic = 0;
    std::uint8_t generator_data = 0;
    std::int32_t value = 0;
    std::uint32_t object = 0;  // the console object it addresses
};

// Where a notice goes: the scripts, the generator's network callback, the
// generator world's data.
struct GeneratorNoticeHosts {
    bool network_game = false;
    // The byte at 0x005721C0 of the network game's image: scripts first.
    std::uint8_t scripts_first = 0;
    bool mission_scripts = false;
    // The scripts' GeneratorData ("Message") and notice deliveries by the
    // generator's object ID; each answers whether the scripts took it.
    std::function<bool(std::uint32_t generator)> deliver_data;
    std::function<bool(std::uint32_t generator, std::uint8_t kind,
                       const std::function<std::optional<std::uint32_t>()>& npc)>
        deliver_notice;
    // The generator the addressed object belongs to: its ID for receiver
    // 00221610, none for 003CB210; the network game fails for any other.
    std::function<std::optional<std::uint32_t>(std::uint32_t object)> notice_target;
    std::function<void(const GeneratorNotice& notice, std::uint32_t generator)> prelogic_notice;
    std::function<bool(std::uint32_t generator)> generator_exists;
    std::function<void(std::uint32_t generator, std::uint8_t kind, std::int32_t value)>
        apply_data;
    GeneratorNoticeNet net;
};

// True when the mission scripts took the notice.
bool deliver_generator_notice(const NpcBooks& books, const GeneratorNotice& notice,
                              const GeneratorNoticeHosts& hosts);

// What the target of a received NPC method is looked up in, beside the books.
struct MethodTargetHost {
    const Population* population = nullptr;
    // The actor of a network key, through the network binding.
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> actor_of_key;
    std::function<bool(std::uint64_t actor)> valid;  // an actor index of the world
    // The combat session's host-object lookup answers for the ID.
    std::function<bool(std::uint32_t id)> host_object;
    // The level's NI object (its NIE record index), hosted object (its record
    // index) and live box (its box index) of an ID.
    std::function<std::optional<std::uint32_t>(std::uint32_t id)> ni_object;
    std::function<std::optional<std::uint32_t>(std::uint32_t id)> hosted_object;
    std::function<std::optional<std::uint32_t>(std::uint32_t id)> live_box;
    // Whether the received-method lookup host knows the class of the ID's
    // live object.
    std::function<bool(std::uint32_t id)> method_class_known;
};

// The handle of the live object a received NPC method (console 002d63e0)
// addresses, or none.
std::optional<std::uint64_t> population_method_target(const NpcBooks& books,
                                                      const MethodTargetHost& host,
                                                      std::uint32_t id);

// The console message types of the received AI notices.
inline constexpr std::uint32_t kReceivedAwarenessNotice = 0x004FF298;
inline constexpr std::uint32_t kReceivedBodyMovedNotice = 0x004FF2B0;
inline constexpr std::uint32_t kReceivedQuietNotice = 0x004FF278;
inline constexpr std::uint32_t kReceivedDisguiseTakenNotice = 0x004FF2B8;
// The notices that name a node of the population: a waypoint and a
// destination reached.
inline constexpr std::uint32_t kReceivedWaypointNotice = 0x004FF288;
inline constexpr std::uint32_t kReceivedDestinationNotice = 0x004FF290;

// An AI notice a peer sent about one of the NPCs.
struct ReceivedAiNotice {
    std::uint32_t type = 0;
    std::int32_t first = -1;
    std::int32_t second = -1;
    std::optional<std::uint32_t> sender;  // the sender's network word
    std::uint32_t value = 0;
};

struct ReceivedAiNoticeHost {
    // The message's target actor (the network binding's lookup).
    std::function<std::optional<std::uint64_t>(const ReceivedAiNotice& message)> target;
    // Whether the sender's word is known or its network object current.
    std::function<bool(std::uint32_t word)> sender_known;
    // The sender's actor handle through the network key, else the combat
    // session's actor of the word.
    std::function<std::optional<std::uint64_t>(std::uint32_t word)> sender_by_key;
    std::function<std::uint64_t(std::uint32_t word)> sender_by_combat;
    std::function<bool(std::uint64_t actor)> excluded;  // left out of the play loops
    std::function<void(std::uint64_t actor)> apply_network_state;
    std::function<void(std::uint64_t actor, const ActorAiNotification& notice)> post;
    // Told the sentence of a notice dropped for a sender it needs and this
    // console has no actor for; may be empty.
    std::function<void(const std::string& sentence)> refused;
    // The number of nodes a notice may name (the population's); empty: no
    // scripts take the notice's node, so none is checked.
    std::function<std::optional<std::size_t>()> node_count;
};

// Posts the notice to its target actor (nothing without one), after the
// network actor state when the actor is in the play loops. Awareness, a
// moved body and a taken disguise whose sender resolves to no actor are
// dropped instead: the scripts' handlers are given their sender.
void apply_received_ai_notice(const ReceivedAiNotice& message, const ReceivedAiNoticeHost& host);


}  // namespace tovik
