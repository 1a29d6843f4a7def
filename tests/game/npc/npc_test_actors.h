/*
 * Backs the actor host interface with editable per-actor state, so AI code can run in a test
 * without a world behind its actors. make() supplies the actor, of() gives the record behind it,
 * and the query overrides read that same record at the moment of the call. Commands such as
 * activate() or clear_motion() change no record and go through say(), while a few setters write
 * into the record so that a later query sees what the AI set. Fixtures point NpcAiSystem::actors
 * at an instance and declare it ahead of the actors they make from it.
 */
#pragma once
// A recording stand-in of the actor host: each actor answers from a plain
// record the test sets, and every operation the AI runs on an actor is
// written to one shared log, so the order across NPCs shows.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "npc_ai_host.h"
#include "solo_actor_simulation.h"

namespace tovik::test {

// The defaults describe an enabled, supported actor at the origin with speed factor 1, so a test
// sets just the fields its case depends on.
struct NpcActorRecord {
    bool enabled = true;
    std::uint8_t life = 0;
    // Identity frame, with the translation in elements 12, 13 and 14: a test puts the actor at x =
    // 10 by writing matrix[12] = 10.
    NpcMatrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t stealth = 0;
    std::uint32_t status = 0;
    std::uint32_t status_mode = 0;
    std::uint8_t held_class = 6;
    std::array<std::uint8_t, 2> navigation{};
    float navigation_speed = 0.0f;
    std::int32_t movement = 0;
    bool landing_allowed = false;
    bool supported = true;
    float speed = 1.0f;
    std::uint8_t health_17 = 0;
    bool unbound = true;
    std::uint32_t held_item = 0;
    std::uint32_t serial = 0;
    std::uint8_t controlled = 1;
    std::array<std::uint8_t, 3> root{1, 1, 0};
    std::uint8_t pickupable = 0;
    std::array<std::uint32_t, 2> armour{};
    // Written by set_invulnerable() and read by no query in the class below, so a test checks it
    // on the record itself.
    std::uint8_t invulnerable = 0;
    std::uint8_t disguise = 0;
};

class RecordingActors final : public NpcAiActorHost {
public:
    // Keyed by the actor's address, so two actors made with the same name still have separate
    // records.
    std::map<const SoloActorSimulation*, NpcActorRecord> records;
    std::map<const SoloActorSimulation*, std::string> names;
    std::vector<std::string> log;

    // A real actor of no world, named in the log.
    std::unique_ptr<SoloActorSimulation> make(const std::string& name);
    // Creates a default record on first use, so a query about an actor the test never configured
    // still gets an answer. The reference stays valid while other actors are added, because
    // std::map does not move its elements; a test may hold a reference to the matrix and move the
    // actor between AI steps.
    NpcActorRecord& of(const SoloActorSimulation& actor) { return records[&actor]; }

    bool enabled(SoloActorSimulation& a) override { return of(a).enabled; }
    std::uint8_t life_state(SoloActorSimulation& a) override { return of(a).life; }
    // Returns a copy: AI code that keeps the matrix does not see a later change to the record
    // until it asks again.
    NpcMatrix root_matrix(SoloActorSimulation& a) override { return of(a).matrix; }
    std::uint32_t stealth_word(SoloActorSimulation& a) override { return of(a).stealth; }
    std::uint32_t status_word(SoloActorSimulation& a) override { return of(a).status; }
    std::uint32_t status_mode_word(SoloActorSimulation& a) override { return of(a).status_mode; }
    std::uint8_t held_weapon_class(SoloActorSimulation& a) override { return of(a).held_class; }
    std::array<std::uint8_t, 2> navigation_bytes(SoloActorSimulation& a) override {
        return of(a).navigation;
    }
    float navigation_speed(SoloActorSimulation& a) override { return of(a).navigation_speed; }
    std::int32_t movement_mode(SoloActorSimulation& a) override { return of(a).movement; }
    bool landing_allowed(SoloActorSimulation& a) override { return of(a).landing_allowed; }
    bool supported(SoloActorSimulation& a) override { return of(a).supported; }
    float speed_factor(SoloActorSimulation& a) override { return of(a).speed; }
    std::uint8_t health_byte_17(SoloActorSimulation& a) override { return of(a).health_17; }
    bool roots_unbound(SoloActorSimulation& a) override { return of(a).unbound; }
    std::uint32_t held_item_word(SoloActorSimulation& a) override { return of(a).held_item; }
    std::array<float, 4> center_position(SoloActorSimulation& a) override;
    std::uint64_t handle(SoloActorSimulation& a) override;
    std::uint32_t state_serial(SoloActorSimulation& a) override { return of(a).serial; }
    std::uint8_t controlled(SoloActorSimulation& a) override { return of(a).controlled; }

    // The bool is dropped here and in deactivate(), so the log cannot tell calls with true from
    // calls with false.
    void activate(SoloActorSimulation& a, bool) override { say(a, "activate"); }
    void deactivate(SoloActorSimulation& a, bool) override { say(a, "deactivate"); }
    void clear_motion(SoloActorSimulation& a) override { say(a, "clear motion"); }
    void run_landing(SoloActorSimulation& a) override { say(a, "landing"); }
    void or_request_bits(SoloActorSimulation& a, std::uint32_t bits) override;
    void run_dead_landing(SoloActorSimulation& a) override { say(a, "dead landing"); }
    void set_placement(SoloActorSimulation& a, const std::array<float, 4>& point, float heading,
                       float speed) override;
    void apply_ai_action(SoloActorSimulation& a, std::int32_t action, bool immediately) override;
    void teleport(SoloActorSimulation& a, std::uint8_t mode, const NpcMatrix& frame) override;
    void queue_vector_message(SoloActorSimulation& a, std::int32_t code,
                              const std::array<float, 4>& values) override;
    // Says "carry pickup <object> <code> -> <the key the lookup answers>".
    void queue_carry_pickup(SoloActorSimulation& a, std::uint32_t object, std::uint8_t code,
                            std::function<std::uint64_t(std::uint32_t)> key_of) override;
    void script_ai_notification(SoloActorSimulation& a, std::uint32_t key, std::int32_t x,
                                std::int32_t y, std::uint64_t object, std::int32_t word) override;
    void play_static_sound(SoloActorSimulation& a, std::uint32_t descriptor) override;

    std::array<std::uint8_t, 3> root_bytes(SoloActorSimulation& a) override { return of(a).root; }
    std::uint8_t pickupable(SoloActorSimulation& a) override { return of(a).pickupable; }
    // These setters leave no log line. A test sees their effect on the record or through the
    // matching query, and cannot read their order from the log.
    void set_pickupable(SoloActorSimulation& a, std::uint8_t v) override { of(a).pickupable = v; }
    void set_controlled(SoloActorSimulation& a, std::uint8_t v) override { of(a).controlled = v; }
    std::uint8_t has_disguise(SoloActorSimulation& a) override { return of(a).disguise; }
    void set_has_disguise(SoloActorSimulation& a, std::uint8_t v) override { of(a).disguise = v; }
    void set_invulnerable(SoloActorSimulation& a, std::uint8_t v) override {
        of(a).invulnerable = v;
    }
    std::array<std::uint32_t, 2> armour_words(SoloActorSimulation& a) override {
        return of(a).armour;
    }

    // The log line for a teleport shows the mode and position, as in "A: teleport 2 to 10 0 5".
    // The rotation can be checked only against the whole frames kept here.
    std::vector<NpcMatrix> teleports;

private:
    void say(const SoloActorSimulation& a, const std::string& what);
};

}  // namespace tovik::test
