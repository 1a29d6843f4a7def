#pragma once
// The one door through which an actor's simulation reaches the AI that drives
// it. The actor world calls these operations at fixed places of a
// frame (message pass, delivery, logic, damage); the only implementation is the
// NPC controller, which builds a fresh host per call and runs the translated
// routine that stands for the console one. Slot numbers are kept in the
// comments because traces and the actor routines name operations by slot.

#include <array>
#include <cstdint>
#include <optional>

namespace tovik {

class SoloActorSimulation;
struct ActorDeathNotice;
struct HotboxActorEvent;

class ActorAiController {
public:
    // { driven by a player, driven by local AI, driven by a remote console }
    using ControllerView = std::array<std::uint8_t, 3>;

    virtual ~ActorAiController() = default;                                               // 0
    virtual void pre_step(SoloActorSimulation& actor, float elapsed) = 0;                 // 1
    virtual void think(SoloActorSimulation& actor, float elapsed) = 0;                    // 2
    virtual void activated(SoloActorSimulation& actor) = 0;                               // 3
    virtual void deactivated(SoloActorSimulation& actor) = 0;                             // 4
    virtual bool dying_check(SoloActorSimulation& actor) = 0;                             // 5
    virtual bool radius_check_enabled() = 0;                                              // 6
    virtual void begin_message_pass() = 0;                                                // 7
    virtual void flush_messages(SoloActorSimulation& actor) = 0;                          // 8
    virtual bool bind_actor(SoloActorSimulation& actor) = 0;                              // 9
    virtual std::optional<std::uint64_t> next_message_sequence() = 0;                     // 10
    virtual void deliver_messages(SoloActorSimulation& actor, std::uint64_t bound) = 0;   // 11
    virtual void discard_messages() = 0;                                                  // 12
    virtual std::uint8_t death_code_84(SoloActorSimulation& actor, std::uint8_t code) = 0;  // 13
    virtual void hit_notice_78(SoloActorSimulation& actor, std::uint64_t attacker,
                               std::uint64_t detail) = 0;                                 // 14
    virtual void death_notice_7c(SoloActorSimulation& actor,
                                 const ActorDeathNotice& notice) = 0;                     // 15
    virtual void dead_state_drop(SoloActorSimulation& actor) = 0;                         // 16
    virtual void post_ai_event(SoloActorSimulation& actor, std::int32_t code) = 0;        // 17
    virtual void deliver_hotbox(SoloActorSimulation& actor,
                                const HotboxActorEvent& event) = 0;                       // 18
    virtual void body_toss(SoloActorSimulation& actor, std::int32_t flag) = 0;            // 19
    virtual void deliver_ai_event(SoloActorSimulation& actor, std::int32_t code) = 0;     // 20
    virtual void store_1d6() = 0;                                                         // 21
    virtual void dead_landing_done() = 0;                                                 // 22
    virtual ControllerView controller_view() = 0;                                         // 23
};

}  // namespace tovik
