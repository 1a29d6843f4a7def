#pragma once
// The records of the generic game messages the LAN core receives, each the
// fields a receiver reads; the class names them and holds their queues
// (lan_net_generic_records.inl). A file that reads a record includes this
// header, so a record's change rebuilds those files only.

#include "lan_net_core.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {

// The head most generic records share: the sending client, the stamp (the
// stamp word without its priority bits) and the target key.
struct LanNetCore::ReceivedHead {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
    bool operator==(const ReceivedHead&) const = default;
};

struct LanNetCore::RemoteAgentUpdate {
    std::uint16_t client = 0;
    std::uint8_t slot = 0;  // the body's first byte, 0..3
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
    std::vector<std::uint8_t> body;
};

struct LanNetCore::RemoteHumanSeen {
    ReceivedHead head;
    std::int32_t seen_key = -1;
    std::uint64_t target_handle = 0;
    std::uint64_t seen_token = 0;
    std::uint64_t seen_handle = 0;
};

struct LanNetCore::RemoteBeam {
    ReceivedHead head;
    std::int32_t beam_key = -1;
    std::uint64_t target_handle = 0;
    std::uint64_t beam_token = 0;
    std::uint64_t beam_handle = 0;
};

struct LanNetCore::RemoteGoggles {
    ReceivedHead head;
    bool on = false;
    std::uint32_t object = 0;
};

// No head: the flag names its object and nothing else.
struct LanNetCore::RemoteHumanFlag {
    std::uint32_t target_key = 0;
    std::uint8_t flag = 0;  // 0..2
    bool value = false;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteStarThrow {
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
struct LanNetCore::ReceivedVictim {
    std::uint64_t token = 0;
    bool remote_human = false;
    std::uint32_t block = 0;
    std::uint64_t stamp = 0;
};

struct LanNetCore::RemoteMeleeAttack {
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
struct LanNetCore::RemoteKillStatistics {
    ReceivedHead head;
    std::uint32_t killer_key = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

struct LanNetCore::RemoteForceHolster {
    ReceivedHead head;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteShock {
    ReceivedHead head;
    bool flag = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteQuip {
    bool stop = false;
    ReceivedHead head;
    std::int32_t quip = -1;
    std::uint32_t value = 0;
    std::uint64_t order = 0;
};

struct LanNetCore::RemoteMaxActiveNpcCount {
    ReceivedHead head;
    std::uint32_t count = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    QueuedActorTarget target;
};

struct LanNetCore::RemoteAtmosphericEffect {
    ReceivedHead head;
    std::uint8_t effect = 0;
};

struct LanNetCore::RemoteTimerExpired {
    ReceivedHead head;
    std::uint8_t value = 0;
    TimerExpiredBinding binding;
    std::uint64_t human_token = 0;
    QueuedActorTarget target;
    std::uint32_t network_time = 0;
};

struct LanNetCore::RemoteSpecFx {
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
struct LanNetCore::BackpackLookups {
    bool known_backpack = false;
    std::uint32_t backpack_value = 0;
    std::optional<std::uint32_t> backpack_number;
    std::uint64_t actor_token = 0;
    std::uint32_t actor_block = 0;
    std::uint64_t actor_stamp = 0;
    bool actor_known = false;
};

struct LanNetCore::RemoteBackpackScriptNotice {
    ReceivedHead head;
    std::int32_t actor_key = -1;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t inner_id = 0;  // 17 or 18
    std::uint64_t order = 0;
    BackpackLookups lookups;
};

// The head's stamp is the body's word [2].
struct LanNetCore::RemoteBackpack {
    std::uint16_t client = 0;
    std::uint8_t type = 0;  // 0..5
    std::uint8_t second = 0;
    std::uint32_t word = 0;
    std::uint32_t target_key = 0;
    std::vector<std::uint8_t> contents;
};

// A backpack event in the order it arrived: a script notice, or the
// contents of a backpack message.
struct LanNetCore::BackpackEvent {
    enum class Kind : std::uint8_t { script_notice, contents };
    Kind kind = Kind::script_notice;
    RemoteBackpackScriptNotice notice;
    RemoteBackpack contents;
};

struct LanNetCore::RemoteTaser {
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

struct LanNetCore::RemoteGrenade {
    ReceivedHead head;
    std::uint32_t grenade_key = 0;
    std::array<std::uint32_t, 3> words{};
    std::uint32_t last = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    bool remote_human = false;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteTank {
    ReceivedHead head;
    std::uint8_t inner_id = 0;  // 24 create, 25 update
    std::uint64_t body_object = 0;
    std::uint64_t tank_number = 0;
    std::vector<std::uint8_t> body;
};

struct LanNetCore::RemoteKick {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    std::uint32_t kicker = 0;
    std::uint32_t victim_client = 0;
};

struct LanNetCore::RemoteQuickChat {
    std::uint16_t client = 0;
    std::uint32_t target_key = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct LanNetCore::RemoteSuperJump {
    ReceivedHead head;
    bool on = false;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    std::uint64_t human_token = 0;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteAddObjective {
    ReceivedHead head;
    std::uint32_t value = 0;
};

struct LanNetCore::RemoteClientInteract {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    bool clear = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct LanNetCore::RemoteInventory {
    ReceivedHead head;
    std::uint16_t first = 0;
    std::uint8_t second = 0;
    bool flag = false;
    std::uint32_t object = 0;
};

struct LanNetCore::RemoteBodyToss {
    ReceivedHead head;
    bool on = false;
    std::uint32_t object = 0;
};

// The timers the mission scripts of another program started: a personal
// timer for one of this program's players and the host's global timer.
struct LanNetCore::RemotePersonalTimer {
    std::uint16_t client = 0;
    float duration = 0.0f;        // seconds
    std::int32_t text_id = -1;    // localization ID, -1 for none
    std::uint32_t target_key = 0;
};

struct LanNetCore::RemoteGlobalTimer {
    std::uint16_t client = 0;
    float end = 0.0f;  // absolute, on the mission clock
    std::string key;   // localization key, empty for none
};

}  // namespace tovik::lan
