#pragma once
// How the translated NPC AI reaches its actor and the world. `NpcAiHost` is a
// value of callbacks, pointers and bytes built afresh for every call of
// translated code and bound to one controller and one actor; a member left
// empty makes the routine that needs it raise its own message.
// `NpcAiActorHost` is what the host's actor members read and do: the actor
// world implements it over its actors, tests with a recording stand-in.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "npc_ai_messages.h"
#include "npc_combat_link.h"
#include "npc_path_follower.h"

namespace tovik {

class SoloActorSimulation;
class NpcRouteManager;
struct NpcAiSystem;
struct NpcAttackHost;
struct NpcCarryHost;
struct NpcFollowHost;
struct NpcGoToBodyHost;
struct NpcPerception;
struct NpcPerceptionHost;
struct NpcRouteClient;

using NpcMatrix = std::array<float, 16>;  // four rows; row 3 the translation

// The actor records the NPC AI reads and the actor operations it runs.
class NpcAiActorHost {
public:
    virtual ~NpcAiActorHost() = default;
    // Enabled, present and not retired.
    virtual bool enabled(SoloActorSimulation& actor) = 0;
    virtual std::uint8_t life_state(SoloActorSimulation& actor) = 0;  // 0 alive, 2 dying, 3 dead
    virtual NpcMatrix root_matrix(SoloActorSimulation& actor) = 0;
    virtual std::uint32_t stealth_word(SoloActorSimulation& actor) = 0;  // bit 0x08 crouched
    // Word 1 and word 5 of the status record, and its held-weapon class
    // (6 unless its holding byte is set).
    virtual std::uint32_t status_word(SoloActorSimulation& actor) = 0;
    virtual std::uint32_t status_mode_word(SoloActorSimulation& actor) = 0;
    virtual std::uint8_t held_weapon_class(SoloActorSimulation& actor) = 0;
    // Navigation bytes 0 (path signal ready) and 1 (path signal).
    virtual std::array<std::uint8_t, 2> navigation_bytes(SoloActorSimulation& actor) = 0;
    // The navigation state's speed (the speed of the last delivered move).
    virtual float navigation_speed(SoloActorSimulation& actor) = 0;
    virtual std::int32_t movement_mode(SoloActorSimulation& actor) = 0;
    virtual bool landing_allowed(SoloActorSimulation& actor) = 0;
    virtual bool supported(SoloActorSimulation& actor) = 0;
    virtual float speed_factor(SoloActorSimulation& actor) = 0;
    virtual std::uint8_t health_byte_17(SoloActorSimulation& actor) = 0;
    virtual bool roots_unbound(SoloActorSimulation& actor) = 0;
    virtual std::uint32_t held_item_word(SoloActorSimulation& actor) = 0;  // word 1
    virtual std::array<float, 4> center_position(SoloActorSimulation& actor) = 0;
    virtual std::uint64_t handle(SoloActorSimulation& actor) = 0;
    virtual std::uint32_t state_serial(SoloActorSimulation& actor) = 0;
    virtual std::uint8_t controlled(SoloActorSimulation& actor) = 0;

    virtual void activate(SoloActorSimulation& actor, bool run_callback) = 0;
    virtual void deactivate(SoloActorSimulation& actor, bool run_hook) = 0;
    virtual void clear_motion(SoloActorSimulation& actor) = 0;
    virtual void run_landing(SoloActorSimulation& actor) = 0;
    virtual void or_request_bits(SoloActorSimulation& actor, std::uint32_t bits) = 0;
    virtual void run_dead_landing(SoloActorSimulation& actor) = 0;
    virtual void set_placement(SoloActorSimulation& actor, const std::array<float, 4>& point,
                               float heading, float speed) = 0;
    virtual void apply_ai_action(SoloActorSimulation& actor, std::int32_t action,
                                 bool immediately) = 0;
    virtual void teleport(SoloActorSimulation& actor, std::uint8_t mode,
                          const NpcMatrix& frame) = 0;
    virtual void queue_vector_message(SoloActorSimulation& actor, std::int32_t code,
                                      const std::array<float, 4>& values) = 0;
    // A carry pickup (message kind 13) of the object whose ID is `object`,
    // the actor resolving the ID to its key through `key_of`.
    virtual void queue_carry_pickup(SoloActorSimulation& actor, std::uint32_t object,
                                    std::uint8_t code,
                                    std::function<std::uint64_t(std::uint32_t)> key_of) = 0;
    // Key, the two arguments, the object and the word of a script AI notification.
    virtual void script_ai_notification(SoloActorSimulation& actor, std::uint32_t key,
                                        std::int32_t a, std::int32_t b, std::uint64_t object,
                                        std::int32_t word) = 0;
    virtual void play_static_sound(SoloActorSimulation& actor, std::uint32_t descriptor) = 0;

    // What the death handling, the script methods and the control switches
    // read and write of an actor's root: its three lifecycle bytes (enabled,
    // present, retired), its pickupable byte and its controlled byte. A host
    // that does not carry them names the missing member.
    virtual std::array<std::uint8_t, 3> root_bytes(SoloActorSimulation&) {
        throw std::runtime_error("NPC AI actor host: root_bytes is not hosted");
    }
    virtual std::uint8_t pickupable(SoloActorSimulation&) {
        throw std::runtime_error("NPC AI actor host: pickupable is not hosted");
    }
    virtual void set_pickupable(SoloActorSimulation&, std::uint8_t) {
        throw std::runtime_error("NPC AI actor host: set_pickupable is not hosted");
    }
    virtual void set_controlled(SoloActorSimulation&, std::uint8_t) {
        throw std::runtime_error("NPC AI actor host: set_controlled is not hosted");
    }
    virtual void set_invulnerable(SoloActorSimulation&, std::uint8_t) {
        throw std::runtime_error("NPC AI actor host: set_invulnerable is not hosted");
    }
    // The actor's disguise byte.
    virtual std::uint8_t has_disguise(SoloActorSimulation&) {
        throw std::runtime_error("NPC AI actor host: has_disguise is not hosted");
    }
    virtual void set_has_disguise(SoloActorSimulation&, std::uint8_t) {
        throw std::runtime_error("NPC AI actor host: set_has_disguise is not hosted");
    }
    // The health record's fourth and third words (armour, then its maximum).
    virtual std::array<std::uint32_t, 2> armour_words(SoloActorSimulation&) {
        throw std::runtime_error("NPC AI actor host: armour_words is not hosted");
    }
};

struct NpcAiHost {
    // The actor view (members 0 to 25).
    std::function<bool()> eligible;
    std::function<std::uint8_t()> life_state;
    std::function<NpcMatrix()> world_matrix;
    std::function<std::uint32_t()> posture_flags;
    std::function<std::uint32_t()> status_word;
    std::function<bool()> path_signal_ready;
    std::function<std::uint8_t()> path_signal;
    std::function<bool()> on_ground;
    std::function<std::int32_t()> movement_mode;
    std::function<bool()> landing_ready;
    std::function<bool()> supported;
    std::function<float()> speed_scale;
    std::function<std::uint8_t()> stuck_exempt;
    std::function<std::uint32_t()> mode_320c;
    std::function<bool()> unattached;
    std::function<std::uint8_t()> held_weapon_class;
    std::function<std::int32_t()> held_class;
    std::function<void()> clear_motion;
    std::function<void()> landing;
    std::function<void(std::uint32_t)> request_bits;
    std::function<bool()> dead_landing_wanted;
    std::function<void()> dead_landing;
    std::function<bool()> ground_probe;
    std::function<std::optional<std::array<std::uint8_t, 2>>()> secondary_3314;
    std::function<std::optional<std::array<std::uint8_t, 3>>()> region_2fe0;
    std::function<void(const NpcAiSend&)> deliver_now;
    // The rest of the host.
    const NpcNodeGraph* node_graph = nullptr;
    std::function<void(bool grounded, const std::array<float, 4>& position)> net_position;
    std::function<void(float)> net_travel_speed;
    std::function<void(float heading)> net_move;
    std::function<void(const NpcRouteBuffer&)> route_report;
    std::uint8_t network_game = 0;
    std::uint8_t control_kind = 1;  // 1 local, 2 remote
    std::function<void(std::int32_t)> net_sender;
    std::function<std::optional<std::int32_t>()> carrier_slot;
    struct RemoteMotion {
        float speed = 0.0f;
        std::uint8_t aim = 0;
        std::array<float, 4> aim_point{0.0f, 0.0f, 0.0f, 1.0f};
        float facing = 0.0f;
        std::uint8_t present = 0;
    } remote_motion;
    NpcRouteManager* routes = nullptr;
    std::shared_ptr<NpcRouteClient> route_client;
    std::array<std::int32_t*, 3> route_point_counters{};
    NpcNodeEligibility node_eligibility;
    std::uint8_t loaded_with_level = 0;
    NpcPerception* perception = nullptr;
    NpcPerceptionHost* sense = nullptr;
    std::function<std::uint32_t()> random;
    std::function<std::int32_t()> held_weapon_rating;
    // The perception link's object lookup by ID (0040c540; 0 when none) and
    // the combat link's view of a thrown projectile; both only with a
    // perception link.
    std::function<std::uint64_t(std::int32_t id)> object_by_id;
    std::function<std::optional<NpcProjectileView>(std::uint64_t key)> projectile;
    std::function<void(const NpcAiSend&)> send;
    std::function<bool()> dead_removal_allowed;
    std::function<void()> remove_dead_actor;
    NpcAttackHost* attack = nullptr;
    NpcAiSystem* system = nullptr;
    NpcFollowHost* follow = nullptr;
    NpcCarryHost* carry = nullptr;
    NpcGoToBodyHost* go_to_body = nullptr;
    float mode_notice_time = 0.0f;
    std::uint8_t mode_notice_set = 0;
};

}  // namespace tovik
