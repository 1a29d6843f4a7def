/*
 * Plays the actor side for NPC AI tests, writing down what it is asked to do instead of doing it.
 * Requests become one line of text each through say(), in call order, in a log shared by all
 * actors made here. Position queries answer from the record kept for each actor, which a test can
 * set beforehand.
 */
#include "npc_test_actors.h"

#include <sstream>

#include "console_address.h"
#include "solo_collision_world.h"

namespace tovik::test {

// Name and record are keyed by the actor's address. Plain assignment replaces whatever an earlier
// actor at the same address left behind. The caller owns the actor.
std::unique_ptr<SoloActorSimulation> RecordingActors::make(const std::string& name) {
    SoloActorConfig config;
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    auto actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {}, {}, true);
    names[actor.get()] = name;
    records[actor.get()] = {};
    return actor;
}

// Elements 12 to 14 hold the translation, and the centre lies 1 above it: (2, 3, 0) gives (2, 3,
// 1, 1).
std::array<float, 4> RecordingActors::center_position(SoloActorSimulation& a) {
    const NpcMatrix& m = of(a).matrix;
    return {m[12], m[13], m[14] + 1.0f, 1.0f};
}

std::uint64_t RecordingActors::handle(SoloActorSimulation& a) {
    return a.handle();
}

void RecordingActors::say(const SoloActorSimulation& a, const std::string& what) {
    log.push_back(names[&a] + ": " + what);
}

void RecordingActors::or_request_bits(SoloActorSimulation& a, std::uint32_t bits) {
    say(a, "request bits " + std::to_string(bits));
}

// Default stream formatting drops trailing zeros, so 1.0f is logged as "1". The fourth component
// of point is left out.
void RecordingActors::set_placement(SoloActorSimulation& a, const std::array<float, 4>& point,
                                    float heading, float speed) {
    std::ostringstream text;
    text << "move to " << point[0] << " " << point[1] << " " << point[2] << " heading " << heading
         << " speed " << speed;
    say(a, text.str());
}

void RecordingActors::apply_ai_action(SoloActorSimulation& a, std::int32_t action,
                                      bool immediately) {
    say(a, "action " + std::to_string(action) + (immediately ? " now" : " later"));
}

void RecordingActors::teleport(SoloActorSimulation& a, std::uint8_t mode, const NpcMatrix& frame) {
    std::ostringstream text;
    // int{mode} makes the byte print as a number; a std::uint8_t would be streamed as a character.
    text << "teleport " << int{mode} << " to " << frame[12] << " " << frame[13] << " " << frame[14];
    say(a, text.str());
    // The log line has only the translation, so the full matrix is kept for checks on rotation.
    teleports.push_back(frame);
}

void RecordingActors::queue_vector_message(SoloActorSimulation& a, std::int32_t code,
                                           const std::array<float, 4>& values) {
    std::ostringstream text;
    text << "vector message " << code << " " << values[0] << " " << values[1] << " " << values[2]
         << " " << values[3];
    say(a, text.str());
}

// key_of is called at once and must not be empty. Object 3 with code 2 and key 7 logs "carry
// pickup 3 2 -> 7".
void RecordingActors::queue_carry_pickup(SoloActorSimulation& a, std::uint32_t object,
                                         std::uint8_t code,
                                         std::function<std::uint64_t(std::uint32_t)> key_of) {
    say(a, "carry pickup " + std::to_string(object) + " " + std::to_string(code) + " -> " +
               std::to_string(key_of(object)));
}

void RecordingActors::script_ai_notification(SoloActorSimulation& a, std::uint32_t key,
                                             std::int32_t x, std::int32_t y, std::uint64_t object,
                                             std::int32_t word) {
    say(a, "notice " + hex8(key) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(object) + " " + std::to_string(word));
}

void RecordingActors::play_static_sound(SoloActorSimulation& a, std::uint32_t descriptor) {
    say(a, "sound " + hex8(descriptor));
}

}  // namespace tovik::test
