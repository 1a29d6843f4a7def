// The level's end state that the player actor carries, the checkpoint every
// actor keeps, and the few requests of the network and combat code that reach
// only a player-driven or only an AI-driven actor.

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_checkpoint.h"
#include "host_slot.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Passes level-end requests to the actor's level_end_state, with multiplayer callbacks when
// services are installed, and lets the caller finish the fade and collect the result. It also
// stores and resets the checkpoint, and it guards two requests that are valid for one kind of
// controller only. Services have to be installed before a network message is received in a state
// that accepts it, since that message throws without them. Request answers are byte pairs, and {0,
// 0} is also what an ignored message or a missing result returns.
[[noreturn]] void solo_actor_level_end_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr const char* kServices = "SoloActorLevelEndServices";

// Low byte first: an answer of 0x0102 becomes {2, 1}.
std::array<std::uint8_t, 2> split(std::uint16_t answer) {
    return {static_cast<std::uint8_t>(answer & 0xffu), static_cast<std::uint8_t>(answer >> 8)};
}

}  // namespace

// Without services the state runs alone, with a false flag and no host. With them, the host lives
// on this stack frame and is valid only during the request.
std::array<std::uint8_t, 2> SoloActorSimulation::Impl::run_level_end(std::uint8_t kind) {
    if (!level_end_services) return split(level_end_state.request(kind, fader, false, nullptr));
    const SoloActorLevelEndServices& services = *level_end_services;
    ActorLevelEndHost host;
    host.host_side = static_cast<std::uint8_t>(services.word & 0xffu);
    host.send_end_level = services.end_start;
    host.notify_remote_slots = services.end_broadcast;
    return split(level_end_state.request(kind, fader, true, &host));
}

std::array<std::uint8_t, 2> SoloActorSimulation::request_level_end(std::uint8_t kind) {
    return impl_->run_level_end(kind);
}

std::array<std::uint8_t, 2> SoloActorSimulation::receive_level_end_message(std::uint8_t kind,
                                                                           std::uint32_t value,
                                                                           bool from_network) {
    Impl& s = *impl_;
    const std::uint8_t state = s.level_end_state.state;
    // Messages that are not from the network, or that arrive in another state, are dropped here,
    // before the test for services, so they never throw.
    if (!from_network || (state != 15 && state != 18)) return {0, 0};
    if (!s.level_end_services)
        solo_actor_level_end_fail("Level end: incoming multiplayer message without services");
    // Only value 1 reports to incoming_end and marks the arrival, but any value goes on to the
    // request below.
    if (value == 1) {
        host_slot(s.level_end_services->incoming_end, kServices, "incoming_end")(state, kind,
                                                                                 value);
        s.level_end_arrived = 1;
    }
    return s.run_level_end(kind);
}

void SoloActorSimulation::set_level_end_services(SoloActorLevelEndServices services) {
    // Tested before anything is stored, so a rejected set leaves the previous services and the
    // arrival mark in place. A successful install clears the mark.
    if (!services.end_start || !services.end_broadcast || !services.end_finish)
        throw std::invalid_argument("Level end: multiplayer services are incomplete");
    impl_->level_end_services = std::move(services);
    impl_->level_end_arrived = 0;
}

bool SoloActorSimulation::finish_level_end_fade(std::uint32_t requester) {
    Impl& s = *impl_;
    // The end_finish service is asked only while the level is ending and the fade's duration is
    // exactly zero. In every other case, including play without services, the fade may finish as
    // far as this flag is concerned.
    bool ready = true;
    if (s.level_end_services && s.level_end_state.state == kLevelEnding && s.fader.duration == 0.0f)
        ready = host_slot(s.level_end_services->end_finish, kServices, "end_finish")(requester, 1);
    return s.level_end_state.finish_fade(s.fader, ready);
}

std::array<std::uint8_t, 2> SoloActorSimulation::take_level_end_result() {
    const auto [result, taken] = impl_->level_end_state.conclude();
    // The second byte tells a result of 0, returned as {0, 1}, from no result, returned as {0, 0}.
    if (!taken) return {0, 0};
    return {result, 1};
}

void SoloActorSimulation::set_level_end_notifier(std::function<void(std::uint8_t)> notifier) {
    // An empty notifier clears the listener. Wrapping it instead would install a listener that
    // throws std::bad_function_call when it runs.
    if (!notifier) {
        impl_->level_end_state.listener = nullptr;
        return;
    }
    impl_->level_end_state.listener = [notifier = std::move(notifier)](bool ordinary) {
        notifier(ordinary ? 1 : 0);
    };
}

std::uint8_t SoloActorSimulation::level_end_arrived() const {
    return impl_->level_end_arrived;
}

// ---- Checkpoints ----

void SoloActorSimulation::Impl::store_checkpoint(const std::array<float, 3>& node, float yaw,
                                                 std::string name) {
    // The record keeps whole hit points; a value the 32-bit field cannot
    // hold is refused before anything changes.
    const float hit_points = health.hit_points;
    // The upper test is strict because 2147483648 is one past the largest 32-bit value, while the
    // lower limit itself still fits. The tests use the truncated value, as the cast below does:
    // 87.9 is stored as 87.
    if (!std::isfinite(hit_points) || !(std::trunc(hit_points) >= -2147483648.0f) ||
        !(std::trunc(hit_points) < 2147483648.0f))
        solo_actor_level_end_fail(
            "Solo actor: current health cannot be represented by checkpoint storage");
    set_checkpoint_at_node(checkpoint, node, yaw, static_cast<std::int32_t>(hit_points),
                           health.armour, std::move(name));
}

void SoloActorSimulation::store_checkpoint_now(float x, float y, float z, float yaw,
                                               std::string name) {
    impl_->store_checkpoint({x, y, z}, yaw, std::move(name));
}

void SoloActorSimulation::reset_health_and_checkpoint(const Matrix16& transform,
                                                      std::int32_t hit_points) {
    Impl& s = *impl_;
    // Both replacements are built before either is assigned, so a failure while building them
    // changes nothing. The voice flag is the one health field carried over.
    ActorCheckpoint fresh = checkpoint_from_spawn(transform, hit_points, 0);
    ActorHealth health = make_actor_health(hit_points, 0);
    health.female_voice = s.health.female_voice;
    s.health = health;
    s.checkpoint = std::move(fresh);
}

// ---- Requests of one controller kind ----

void SoloActorSimulation::port_revive() {
    Impl& s = *impl_;
    if (s.controller.ai == nullptr)
        solo_actor_level_end_fail(
            "Solo actor: port_revive is for an AI controller (the player revives through its "
            "respawn poll)");
    // Dead is the running action 31 of the receivers; the per-frame action
    // words are the animation's mode words and never carry it.
    if ((s.receiver_state.action_mask & 0x80000000u) == 0)
        solo_actor_level_end_fail(
            "Solo actor: port_revive of an actor that is not dead (action 0x1f clear)");
    // Reached only with an AI controller and bit 31 of the action mask set; both tests throw
    // before any state changes.
    s.revive();
}

bool SoloActorSimulation::track_peak(float value, bool held) {
    Impl& s = *impl_;
    if (s.controller.ai != nullptr)
        solo_actor_level_end_fail("Solo actor: 001765b0 requires a local cPlayer controller");
    // The peak rises even while held is true; only the answer depends on held. A value of 0.6
    // gives true when not held and false when held, and exactly 0.5 gives false.
    if (value > s.peak) s.peak = value;
    return !held && value > 0.5f;
}

}  // namespace tovik
