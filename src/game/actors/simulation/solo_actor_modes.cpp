// Mode requests: translated code and AI controllers ask an actor to change its
// movement mode. They set or clear bits of the pad flag word, which each pad
// frame copies into the movement flags, and choose the pad selector the next
// pad frame takes.

#include <stdexcept>
#include <string>

#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_modes_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The highest set bit among bits 11 down to 0, or -1.
std::int32_t highest_selector_bit(std::uint32_t flags) {
    for (std::int32_t bit = 11; bit >= 0; --bit)
        if ((flags >> bit & 1u) != 0) return bit;
    return -1;
}

}  // namespace

void SoloActorSimulation::Impl::set_turn_flags(std::uint32_t bits, bool on) {
    pad_flag_word = on ? pad_flag_word | bits : pad_flag_word & ~bits;
    requested_selector = highest_selector_bit(pad_flag_word);
}

void SoloActorSimulation::Impl::apply_mode_request(std::uint32_t code) {
    std::uint32_t& flags = pad_flag_word;
    switch (code) {
        case 2: flags |= 0x10u | 0x04u; break;
        case 3: flags &= ~0x04u; break;
        case 4: flags = (flags & ~0x10u) | 0x08u; break;
        case 5: flags &= ~0x08u; break;
        case 6: flags |= 0x80u; break;
        case 7: flags &= ~0x80u; break;
        case 10: flags |= 0x40u; break;
        case 12: flags &= ~0x40u; break;
        case 16:
            fader.start(ActorFader::kFadeOut, 1.0f);
            respawn_poll.arm();
            if (receivers.respawn_request_hook) receivers.respawn_request_hook();
            if (current_frame != nullptr) current_frame->notice_bytes[2] = 1;
            return;
        case 17:
            flags &= ~0x800u;
            if (receivers.selector_observer) receivers.selector_observer(flags, 17);
            break;
        default:
            return;
    }
    requested_selector = highest_selector_bit(flags);
}

void SoloActorSimulation::Impl::request_mode(std::uint32_t code) {
    if (controller_suppressed != 0) return;
    if (controller.ai != nullptr) {
        if (controller.ai->controller_view()[0] != 0) return;
        controller.ai->deliver_ai_event(*owner, static_cast<std::int32_t>(code));
        return;
    }
    apply_mode_request(code);
}

std::int32_t SoloActorSimulation::Impl::priority_action() const {
    if (receiver_state.top_action < 0)
        solo_actor_modes_fail("Solo actor: no priority action is active");
    return receiver_state.top_action;
}

}  // namespace tovik
