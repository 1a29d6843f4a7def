// The reads and routines of an actor that the NPC AI's actor host needs and
// nothing else of the actor offers publicly.

#include "solo_actor_impl.h"

namespace tovik {

// Gives the NPC AI's host narrow reads and writes of the actor's private state, each going
// straight through impl_ with no queue, so that a write shows in the next read.
SoloActorSimulation::NavigationState SoloActorSimulation::navigation_state() const {
    const Impl::PlacementRequest& request = impl_->placement_request;
    return {request.flag, request.arrived, request.value, request.position};
}

void SoloActorSimulation::clear_motion() {
    impl_->movement_state.prediction.velocity = {};
}

void SoloActorSimulation::run_landing() {
    impl_->land();
}

void SoloActorSimulation::run_dead_landing() {
    Impl& s = *impl_;
    s.dead_landing(s.dead_landing_flag != 0);
}

SoloActorSimulation::StealthState SoloActorSimulation::stealth_state() const {
    return {impl_->movement_flags, impl_->stealth_word_4};
}

void SoloActorSimulation::set_stealth_word_4(std::uint32_t word) {
    impl_->stealth_word_4 = word;
}

std::uint8_t SoloActorSimulation::hidden() const {
    return impl_->hidden;
}

void SoloActorSimulation::set_hidden(std::uint8_t hidden) {
    impl_->hidden = hidden;
}

// Accepts only for an enabled player with life state 0. A refusal keeps the earlier notice and an
// accepted one replaces it, so one notice at most is held.
bool SoloActorSimulation::accept_aim_notice(float aim, std::int32_t expected_damage) {
    if (!is_player() || !enabled() || life_state() != 0) return false;
    impl_->aim_notice = AimNotice{aim, expected_damage};
    return true;
}

std::optional<SoloActorSimulation::AimNotice> SoloActorSimulation::last_aim_notice() const {
    return impl_->aim_notice;
}

// Bits only accumulate here: 0x1 and then 0x4 leave 0x5 set, beside whatever was there before.
void SoloActorSimulation::or_request_bits(std::uint32_t bits) {
    impl_->request_word |= bits;
}

std::uint32_t SoloActorSimulation::request_word() const {
    return impl_->request_word;
}

}  // namespace tovik
