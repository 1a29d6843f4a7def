/*
 * Adapts the level's solo actors to the interface the NPC AI calls. Each method names its actor in
 * the first argument and the class declares no fields, so one instance can serve many actors and
 * remembers nothing between calls. Reads hand back plain values rather than references into the
 * actor, while operations pass their arguments on to the actor and return nothing. Any order that
 * calls must follow therefore comes from the actor's state, not from this object.
 */
#pragma once
// The NPC AI's actor host over the level's solo actors: each read answers
// from the actor's own record (health, action mask, roots, held item,
// stealth, physical and navigation state) and each operation runs the
// actor's own routine.

#include <functional>

#include "npc_ai_host.h"

namespace tovik {

// Each member is marked override, so a signature change in NpcAiActorHost stops the build here
// instead of leaving an unrelated overload behind.
class SoloNpcActorHost final : public NpcAiActorHost {
public:
    bool enabled(SoloActorSimulation& actor) override;
    std::uint8_t life_state(SoloActorSimulation& actor) override;
    NpcMatrix root_matrix(SoloActorSimulation& actor) override;
    std::uint32_t stealth_word(SoloActorSimulation& actor) override;
    std::uint32_t status_word(SoloActorSimulation& actor) override;
    std::uint32_t status_mode_word(SoloActorSimulation& actor) override;
    std::uint8_t held_weapon_class(SoloActorSimulation& actor) override;
    std::array<std::uint8_t, 2> navigation_bytes(SoloActorSimulation& actor) override;
    float navigation_speed(SoloActorSimulation& actor) override;
    std::int32_t movement_mode(SoloActorSimulation& actor) override;
    bool landing_allowed(SoloActorSimulation& actor) override;
    bool supported(SoloActorSimulation& actor) override;
    float speed_factor(SoloActorSimulation& actor) override;
    std::uint8_t health_byte_17(SoloActorSimulation& actor) override;
    bool roots_unbound(SoloActorSimulation& actor) override;
    std::uint32_t held_item_word(SoloActorSimulation& actor) override;
    // Returned by value: the caller gets a snapshot that does not follow the actor when it moves
    // later.
    std::array<float, 4> center_position(SoloActorSimulation& actor) override;
    std::uint64_t handle(SoloActorSimulation& actor) override;
    std::uint32_t state_serial(SoloActorSimulation& actor) override;
    std::uint8_t controlled(SoloActorSimulation& actor) override;

    void activate(SoloActorSimulation& actor, bool run_callback) override;
    void deactivate(SoloActorSimulation& actor, bool run_hook) override;
    void clear_motion(SoloActorSimulation& actor) override;
    void run_landing(SoloActorSimulation& actor) override;
    void or_request_bits(SoloActorSimulation& actor, std::uint32_t bits) override;
    void run_dead_landing(SoloActorSimulation& actor) override;
    void set_placement(SoloActorSimulation& actor, const std::array<float, 4>& point, float heading,
                       float speed) override;
    void apply_ai_action(SoloActorSimulation& actor, std::int32_t action,
                         bool immediately) override;
    void teleport(SoloActorSimulation& actor, std::uint8_t mode, const NpcMatrix& frame) override;
    void queue_vector_message(SoloActorSimulation& actor, std::int32_t code,
                              const std::array<float, 4>& values) override;
    // `key_of` is taken by value, so it may be kept after the call returns. Anything it captures
    // by reference must live as long as the copy does.
    void queue_carry_pickup(SoloActorSimulation& actor, std::uint32_t object, std::uint8_t code,
                            std::function<std::uint64_t(std::uint32_t)> key_of) override;
    void script_ai_notification(SoloActorSimulation& actor, std::uint32_t key, std::int32_t a,
                                std::int32_t b, std::uint64_t object, std::int32_t word) override;
    void play_static_sound(SoloActorSimulation& actor, std::uint32_t descriptor) override;
    std::array<std::uint8_t, 3> root_bytes(SoloActorSimulation& actor) override;
    std::uint8_t pickupable(SoloActorSimulation& actor) override;
    std::uint8_t has_disguise(SoloActorSimulation& actor) override;
    // Disguise, pickupable and controlled each have a read and a setter in this class;
    // invulnerability has a setter only, so the AI cannot ask for it back through this interface.
    void set_has_disguise(SoloActorSimulation& actor, std::uint8_t value) override;
    void set_pickupable(SoloActorSimulation& actor, std::uint8_t value) override;
    void set_controlled(SoloActorSimulation& actor, std::uint8_t value) override;
    std::array<std::uint32_t, 2> armour_words(SoloActorSimulation& actor) override;
    void set_invulnerable(SoloActorSimulation& actor, std::uint8_t value) override;
};

}  // namespace tovik
