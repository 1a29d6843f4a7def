#pragma once
// The generic game messages the LAN core receives and sends (the one
// registration that carries an inner ID in its header), each kind in one
// place: its name and row, indexed by that ID (the console words that hold
// the ID, how the receiver measures a body and what it says of a bad one,
// the routine and refusal of the sender), its record (the fields a receiver
// reads) and its queue (what no receiver took). The core's start writes the
// IDs from the rows, the receiver checks every body against them and each
// sender takes its row from them. The records and the queues stand outside
// the core's class (which holds the queues behind a pointer) and the
// senders are free functions (lan_net_generic_senders.h), so a kind's name,
// row, record, queue or sender rebuilds the files that read or send generic
// kinds, not every user of the core.

#include "lan_net_core.h"
#include "lan_net_received_kinds.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {

// How a kind's body length n is checked before anything is decoded.
enum class GenericLengthRule : std::uint8_t {
    exact,         // n == size
    agent_update,  // n >= 3 and the sender is one of four clients
    timer,         // 7 <= n <= 22 (the key rules follow)
    taser,         // n == 1 or n == 20
    backpack,      // 6 <= n <= 232 with the type's rule
    create_tank,   // 7 + 16 (byte 4 set) + 44 (byte 5 set)
};

// The kinds by name. A kind's inner ID is its row's place in the list below
// (the core's start writes the places into the console's ID words), so the
// enumerators follow the rows one for one, and a row that stands anywhere
// but at its own name's place does not compile.
// The receiver and the senders name a kind, never its place.
enum class GenericKindId : std::uint8_t {
    agent_update,
    human_seen,
    goggles,
    human_flag,
    star_throw,
    melee_attack,
    kill_statistics,
    force_holster,
    shock,
    stop_all_quips,
    play_quip,
    max_active_npc_count,
    atmospheric_effect,
    timer_expired,
    spec_fx_particle,
    spec_fx_light,
    global_timer,
    crate_interact_notice,
    inventory_notice,
    local_timer,
    taser,
    grenade,
    backpack,
    beam,
    create_tank,
    update_tank,
    kick,
    quick_chat,
    super_jump,
    add_objective,
    display_client_interact,
    clear_client_interact,
    inventory,
    body_toss,
    last_kind = body_toss,  // a new kind's name goes above; this follows it
};

struct GenericMessageKind {
    GenericKindId kind;
    // The console word holding the inner ID that the receiver reads, and a
    // second word holding it too (0: none).
    std::uint32_t id_word;
    std::uint32_t second_word;
    // The receive: the routine its size failure cites, the length rule and
    // size, and the failure's text.
    std::uint32_t receive_routine;
    GenericLengthRule rule;
    std::uint32_t size;
    const char* size_text;
    // The send: its routine (0: this console never sends the kind), whether
    // it checks the second word rather than the first, and the text of a
    // missing registration.
    std::uint32_t send_routine;
    bool send_checks_second;
    const char* unavailable;
    // Who may send the kind, where its sender requires a role.
    ReceivedSender sender = ReceivedSender::any;
};

// The rows stay one to a line, as the wire's list of kinds reads, each
// opening with its name.
// clang-format off
inline constexpr GenericMessageKind kGenericMessageKinds[] = {
    {GenericKindId::agent_update, 0x004EA0A0, 0, 0x0012F0D0, GenericLengthRule::agent_update, 3, "an invalid AgentUpdate stream or origin", 0x0012EEE0, false, "the AgentUpdate message registrations are unavailable"},
    {GenericKindId::human_seen, 0x004EE938, 0, 0x0017A080, GenericLengthRule::exact, 4, "an invalid cHumanSeenMsg payload size", 0, false, nullptr},
    {GenericKindId::goggles, 0x004EEE88, 0, 0x00199500, GenericLengthRule::exact, 1, "an invalid cEquipGogglesMsg payload size", 0x001992B0, false, "the cEquipGogglesMsg registration is unavailable"},
    {GenericKindId::human_flag, 0x004EEEA0, 0, 0x00199190, GenericLengthRule::exact, 2, "an invalid cNetSetFlagMsg payload size", 0x00199190, false, "the cNetSetFlagMsg registration is unavailable"},
    {GenericKindId::star_throw, 0x004EEED8, 0, 0x00197440, GenericLengthRule::exact, 16, "an invalid cNetThrowStarMsg payload size", 0x001B9900, false, "the cNetThrowStarMsg registration is unavailable"},
    {GenericKindId::melee_attack, 0x004EEEF0, 0, 0x00197380, GenericLengthRule::exact, 5, "an invalid cNetMeleeAttackMsg payload size", 0x001B9BD0, false, "the cNetMeleeAttackMsg registration is unavailable"},
    {GenericKindId::kill_statistics, 0x004EF010, 0, 0x00187230, GenericLengthRule::exact, 6, "an invalid cNetUpdateStatsMsg payload size", 0x00186F30, false, "the cNetUpdateStatsMsg registration is unavailable"},
    {GenericKindId::force_holster, 0x004EF038, 0, 0x00185630, GenericLengthRule::exact, 1, "an invalid cNetForceHolsterMsg payload size", 0x001BA6B0, false, "the cNetForceHolsterMsg registration is unavailable", ReceivedSender::host},
    {GenericKindId::shock, 0x004EF080, 0, 0x00184F90, GenericLengthRule::exact, 9, "an invalid cNetShockMsg payload size", 0x00184CE0, false, "the cNetShockMsg registration is unavailable"},
    {GenericKindId::stop_all_quips, 0x004F2CF0, 0, 0x001C7500, GenericLengthRule::exact, 0, "an invalid cStopAllQuipsMsg payload size", 0, false, nullptr},
    {GenericKindId::play_quip, 0x004F2D08, 0, 0x001C7340, GenericLengthRule::exact, 8, "an invalid cPlayQuipMsg payload size", 0, false, nullptr},
    {GenericKindId::max_active_npc_count, 0x004F5400, 0, 0x002101D0, GenericLengthRule::exact, 4, "an invalid cMaxActiveNpcCountMsg payload size", 0x002102E0, false, "the cMaxActiveNpcCountMsg registration is unavailable"},
    {GenericKindId::atmospheric_effect, 0x004F5418, 0, 0x0020FFD0, GenericLengthRule::exact, 4, "an invalid cAtmosphericEffectMsg payload size", 0x00232B50, false, "the cAtmosphericEffectMsg registration is unavailable", ReceivedSender::host},
    {GenericKindId::timer_expired, 0x004F7A10, 0x004F7A18, 0x0022F210, GenericLengthRule::exact, 1, "an invalid cTimerExpiredMsg payload size", 0, false, nullptr},
    {GenericKindId::spec_fx_particle, 0x004F7BF0, 0, 0x00230C80, GenericLengthRule::exact, 5, "an invalid cNetSpawnParticle/LightMsg payload size", 0x002307B0, false, "the SpecFx generic registration is unavailable"},
    {GenericKindId::spec_fx_light, 0x004F7C08, 0, 0x00230920, GenericLengthRule::exact, 12, "an invalid cNetSpawnParticle/LightMsg payload size", 0x00230660, false, "the SpecFx generic registration is unavailable"},
    {GenericKindId::global_timer, 0x004F7DC8, 0, 0x00245750, GenericLengthRule::timer, 0, "an invalid cNetTimerMsg payload size", 0x00245560, false, "the cNetTimerMsg registrations are unavailable", ReceivedSender::host},
    {GenericKindId::crate_interact_notice, 0x004F7EB0, 0x004F7EA8, 0x00258B50, GenericLengthRule::exact, 12, "an invalid backpack script notice body", 0x002589E0, false, "backpack notice registration unavailable"},
    {GenericKindId::inventory_notice, 0x004F7EF0, 0x004F7EE8, 0x00258770, GenericLengthRule::exact, 12, "an invalid backpack script notice body", 0x00258600, false, "backpack notice registration unavailable"},
    {GenericKindId::local_timer, 0x004F8588, 0, 0x002679F0, GenericLengthRule::exact, 8, "an invalid cNetLocalTimerMsg payload size", 0, false, nullptr},
    {GenericKindId::taser, 0x00504058, 0, 0x0027BB70, GenericLengthRule::taser, 0, "an invalid cNetTaserMsg payload size", 0x0027BDE0, false, "the cNetTaserMsg registration is unavailable"},
    {GenericKindId::grenade, 0x00504070, 0, 0x0027C070, GenericLengthRule::exact, 20, "an invalid cNetGrenadeMsg payload size", 0x0027C1A0, false, "the cNetGrenadeMsg registration is unavailable"},
    {GenericKindId::backpack, 0x005061B8, 0, 0x00281620, GenericLengthRule::backpack, 0, "an invalid cNetBackpackMsg payload", 0x00281B40, false, "the cNetBackpackMsg registration is unavailable"},
    {GenericKindId::beam, 0x00506220, 0x00506218, 0x00282880, GenericLengthRule::exact, 4, "an invalid cBeamMsg payload size", 0x00282900, true, "the cBeamMsg registration is unavailable", ReceivedSender::joiner},
    {GenericKindId::create_tank, 0x00506250, 0x00506258, 0x00283DA0, GenericLengthRule::create_tank, 0, "an invalid cNetCreateTankMsg body size", 0, false, nullptr},
    {GenericKindId::update_tank, 0x00506268, 0x00506270, 0x002838B0, GenericLengthRule::exact, 9, "an invalid cNetUpdateTankMsg body size", 0, false, nullptr},
    {GenericKindId::kick, 0x00506448, 0x00506450, 0x0029BBA0, GenericLengthRule::exact, 8, "an invalid cNetKickMsg payload size", 0x0029BE20, false, "the cNetKickMsg registration is unavailable"},
    {GenericKindId::quick_chat, 0x0052ACE0, 0x0052ACE8, 0x00323AD0, GenericLengthRule::exact, 8, "an invalid cNetQuickChatMsg payload size", 0x00323D40, false, "the cNetQuickChatMsg registration is unavailable"},
    {GenericKindId::super_jump, 0x0052AF18, 0x0052AF20, 0x00326C00, GenericLengthRule::exact, 1, "an invalid cEnableSuperJumpMsg payload size", 0, false, nullptr},
    {GenericKindId::add_objective, 0x005329C8, 0x005329D0, 0x00333D60, GenericLengthRule::exact, 4, "an invalid cNetAddObjectiveMsg payload size", 0x00333B90, false, "the cNetAddObjectiveMsg registration is unavailable"},
    {GenericKindId::display_client_interact, 0x00586160, 0, 0x0045EBC0, GenericLengthRule::exact, 8, "an invalid cDisplayClientInteractMsg payload size", 0x0045EBC0, false, "the client interact message registration is unavailable"},
    {GenericKindId::clear_client_interact, 0x00586178, 0, 0x0045EB70, GenericLengthRule::exact, 0, "an invalid cClearClientInteractMsg payload size", 0x0045EB70, false, "the client interact message registration is unavailable"},
    {GenericKindId::inventory, 0x00587FC8, 0, 0x00470B20, GenericLengthRule::exact, 4, "an invalid cNetInventoryMsg payload size", 0x00470C40, false, "the cNetInventoryMsg registration is unavailable"},
    {GenericKindId::body_toss, 0x00588040, 0, 0x004768E0, GenericLengthRule::exact, 1, "an invalid cActivateBodyTossMsg payload size", 0x00476970, false, "the cActivateBodyTossMsg registration is unavailable"},
};
// clang-format on

inline constexpr std::uint32_t kGenericMessageKindCount =
    sizeof(kGenericMessageKinds) / sizeof(kGenericMessageKinds[0]);

// Every name has its row, at its own place.
static_assert(
    [] {
        if (kGenericMessageKindCount != static_cast<std::uint32_t>(GenericKindId::last_kind) + 1)
            return false;
        for (std::uint32_t i = 0; i < kGenericMessageKindCount; ++i)
            if (static_cast<std::uint32_t>(kGenericMessageKinds[i].kind) != i) return false;
        return true;
    }(),
    "each generic kind's row stands at its name's place, one row a name");

// A kind's inner ID on the wire and its row.
constexpr std::uint32_t generic_inner_id(GenericKindId kind) {
    return static_cast<std::uint32_t>(kind);
}
constexpr const GenericMessageKind& generic_kind_row(GenericKindId kind) {
    return kGenericMessageKinds[generic_inner_id(kind)];
}

// The head most generic records share: the sending client, the stamp (the
// stamp word without its priority bits) and the target key.
struct ReceivedHead {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
    bool operator==(const ReceivedHead&) const = default;
};

struct RemoteAgentUpdate {
    std::uint16_t client = 0;
    std::uint8_t slot = 0;  // the body's first byte, 0..3
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
    std::vector<std::uint8_t> body;
};

struct RemoteHumanSeen {
    ReceivedHead head;
    std::int32_t seen_key = -1;
    std::uint64_t target_handle = 0;
    std::uint64_t seen_token = 0;
    std::uint64_t seen_handle = 0;
};

struct RemoteBeam {
    ReceivedHead head;
    std::int32_t beam_key = -1;
    std::uint64_t target_handle = 0;
    std::uint64_t beam_token = 0;
    std::uint64_t beam_handle = 0;
};

struct RemoteGoggles {
    ReceivedHead head;
    bool on = false;
    std::uint32_t object = 0;
};

// No head: the flag names its object and nothing else.
struct RemoteHumanFlag {
    std::uint32_t target_key = 0;
    std::uint8_t flag = 0;  // 0..2
    bool value = false;
    std::uint32_t object = 0;
};

struct RemoteStarThrow {
    ReceivedHead head;
    std::uint32_t star_key = 0;
    std::array<std::uint32_t, 3> words{};
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

// The victim of a melee attack or a taser: its token, whether it is a
// remote human, that human's block and the stamp that names it otherwise.
struct ReceivedVictim {
    std::uint64_t token = 0;
    bool remote_human = false;
    std::uint32_t block = 0;
    std::uint64_t stamp = 0;
};

struct RemoteMeleeAttack {
    ReceivedHead head;
    std::int32_t victim_key = -1;
    bool flag = false;
    std::uint64_t token = 0;
    bool remote_human = false;
    std::uint64_t key_stamp = 0;
    ReceivedVictim victim;
    std::uint32_t object = 0;
};

// The target key is the victim.
struct RemoteKillStatistics {
    ReceivedHead head;
    std::uint32_t killer_key = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

struct RemoteForceHolster {
    ReceivedHead head;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct RemoteShock {
    ReceivedHead head;
    bool flag = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct RemoteQuip {
    bool stop = false;
    ReceivedHead head;
    std::int32_t quip = -1;
    std::uint32_t value = 0;
    std::uint64_t order = 0;
};

struct RemoteMaxActiveNpcCount {
    ReceivedHead head;
    std::uint32_t count = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    QueuedActorTarget target;
};

struct RemoteAtmosphericEffect {
    ReceivedHead head;
    std::uint8_t effect = 0;
};

struct RemoteTimerExpired {
    ReceivedHead head;
    std::uint8_t value = 0;
    TimerExpiredBinding binding;
    std::uint64_t human_token = 0;
    QueuedActorTarget target;
    std::uint32_t network_time = 0;
};

struct RemoteSpecFx {
    bool long_form = false;
    ReceivedHead head;
    std::uint32_t inner_key = 0;
    std::uint8_t value = 0;        // the short form's
    std::uint32_t first = 0;       // the long form's two words
    std::uint32_t second = 0;
    SpecFxTarget target;
    bool remote_human = false;
    // Found through a locomotion event still in the journal: the pose is
    // left for the ordered replay of that event.
    bool move_dependent = false;
    // The remote human's incarnation when it arrived (0 for another
    // target): its journal event replays only on that incarnation.
    std::uint64_t human_token = 0;
};

// What the core knew of a backpack script notice's backpack and actor when
// it arrived.
struct BackpackLookups {
    bool known_backpack = false;
    std::uint32_t backpack_value = 0;
    std::optional<std::uint32_t> backpack_number;
    std::uint64_t actor_token = 0;
    std::uint32_t actor_block = 0;
    std::uint64_t actor_stamp = 0;
    bool actor_known = false;
};

struct RemoteBackpackScriptNotice {
    ReceivedHead head;
    std::int32_t actor_key = -1;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t inner_id = 0;  // 17 or 18
    std::uint64_t order = 0;
    BackpackLookups lookups;
};

// The head's stamp is the body's word [2].
struct RemoteBackpack {
    std::uint16_t client = 0;
    std::uint8_t type = 0;  // 0..5
    std::uint8_t second = 0;
    std::uint32_t word = 0;
    std::uint32_t target_key = 0;
    std::vector<std::uint8_t> contents;
};

// A backpack event in the order it arrived: a script notice, or the
// contents of a backpack message.
struct BackpackEvent {
    enum class Kind : std::uint8_t { script_notice, contents };
    Kind kind = Kind::script_notice;
    RemoteBackpackScriptNotice notice;
    RemoteBackpack contents;
};

struct RemoteTaser {
    ReceivedHead head;
    std::uint8_t mode = 0;
    std::int32_t victim_key = -1;  // the long form's
    std::array<std::uint32_t, 3> words{};
    std::uint8_t byte17 = 0;
    bool flag18 = false;
    std::uint8_t byte19 = 0;
    std::uint64_t token = 0;
    bool remote_human = false;
    std::uint64_t key_stamp = 0;
    ReceivedVictim victim;
    std::uint32_t object = 0;
};

struct RemoteGrenade {
    ReceivedHead head;
    std::uint32_t grenade_key = 0;
    std::array<std::uint32_t, 3> words{};
    std::uint32_t last = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct RemoteTank {
    ReceivedHead head;
    std::uint8_t inner_id = 0;  // 24 create, 25 update
    std::uint64_t body_object = 0;
    std::uint64_t tank_number = 0;
    std::vector<std::uint8_t> body;
};

struct RemoteKick {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    std::uint32_t kicker = 0;
    std::uint32_t victim_client = 0;
};

struct RemoteQuickChat {
    std::uint16_t client = 0;
    std::uint32_t target_key = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct RemoteSuperJump {
    ReceivedHead head;
    bool on = false;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    std::uint64_t human_token = 0;
    std::uint32_t object = 0;
};

struct RemoteAddObjective {
    ReceivedHead head;
    std::uint32_t value = 0;
};

struct RemoteClientInteract {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    bool clear = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct RemoteInventory {
    ReceivedHead head;
    std::uint16_t first = 0;
    std::uint8_t second = 0;
    bool flag = false;
    std::uint32_t object = 0;
};

struct RemoteBodyToss {
    ReceivedHead head;
    bool on = false;
    std::uint32_t object = 0;
};

// The timers the mission scripts of another program started: a personal
// timer for one of this program's players and the host's global timer.
struct RemotePersonalTimer {
    std::uint16_t client = 0;
    float duration = 0.0f;        // seconds
    std::int32_t text_id = -1;    // localization ID, -1 for none
    std::uint32_t target_key = 0;
};

struct RemoteGlobalTimer {
    std::uint16_t client = 0;
    float end = 0.0f;  // absolute, on the mission clock
    std::string key;   // localization key, empty for none
};

// The queues of the generic records nobody's receiver took (the core
// makes them at its start; `LanNetCore::generic_queues()`).
struct GenericQueues {
    std::vector<RemoteAgentUpdate> received_agent_updates;
    std::vector<RemoteHumanSeen> received_human_seen;
    std::vector<RemoteGoggles> received_goggles;
    std::vector<RemoteHumanFlag> received_human_flags;
    std::vector<RemoteStarThrow> received_star_throws;
    std::vector<RemoteMeleeAttack> received_melee_attacks;
    std::vector<RemoteKillStatistics> received_kill_statistics;
    std::vector<RemoteForceHolster> received_force_holsters;
    std::vector<RemoteShock> received_shocks;
    std::vector<RemoteQuip> received_quips;
    std::vector<RemoteMaxActiveNpcCount> received_max_active_npc_counts;
    std::vector<RemoteAtmosphericEffect> received_atmospheric_effects;
    std::vector<RemoteTimerExpired> received_timer_expirations;
    std::vector<RemoteSpecFx> received_spec_fx;
    std::vector<RemoteGlobalTimer> received_global_timers;
    std::vector<RemotePersonalTimer> received_personal_timers;
    std::vector<BackpackEvent> backpack_events;
    std::vector<RemoteTaser> received_tasers;
    std::vector<RemoteGrenade> received_grenades;
    std::vector<RemoteBackpack> received_backpacks;
    std::vector<RemoteBeam> received_beams;
    std::vector<RemoteTank> received_tanks;
    std::vector<RemoteKick> received_kicks;
    std::vector<RemoteQuickChat> received_quick_chats;
    std::vector<RemoteSuperJump> received_super_jumps;
    std::vector<RemoteAddObjective> received_add_objectives;
    std::vector<RemoteClientInteract> received_client_interacts;
    std::vector<RemoteInventory> received_inventories;
    std::vector<RemoteBodyToss> received_body_tosses;
};

}  // namespace tovik::lan
