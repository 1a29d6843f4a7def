#pragma once
// Two small pieces of an actor's bookkeeping: the random delay of its timed
// events (a delayed landing effect, the shimmy sound), and its level-end
// state, which a request moves through fading out (19) to ended (20) and then
// to a final state, telling a multiplayer game's remote slots.
//
// Error texts (std::runtime_error):
//   "Actor timed event: RNG value outside 0..2^31-1"
//   "Actor timed event: unknown kind"
//   "Actor timed event: delay outside the integer range"
//   "Actor hanging: nonfinite arithmetic"
//   "Level end: multiplayer (0012eee0, ENDLEVEL +20, the remote slots) is not hosted"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "actor_fader.h"

namespace tovik {

struct ActorTimedEvent {
    enum class Kind : std::uint8_t { delayed_landing_effect = 0, shimmy_sound = 1 };
};

// Kind 0 waits 70..100 ticks, kind 1 ("M_SHIMMY_ON") 20..40.
std::pair<std::uint8_t, std::int32_t> timed_event_delay(std::uint8_t kind, std::uint32_t random);

struct ActorLevelEndHost {
    std::uint8_t host_side = 0;
    std::function<void()> send_end_level;
    // Code 5 on the host side, else 1.
    std::function<void(std::uint8_t code, std::uint8_t kind, bool kind_is_2)> notify_remote_slots;
};

inline constexpr std::uint8_t kLevelEnding = 19;
inline constexpr std::uint8_t kLevelEnded = 20;

struct ActorLevelEndState {
    std::uint8_t state = 0;
    std::uint8_t previous_state = 0;
    std::uint8_t end_now_a = 0;
    std::uint8_t end_now_b = 0;
    std::uint8_t final_one = 0;
    std::uint8_t flag_d = 0;
    std::uint8_t local_request = 0;
    std::int32_t request_count = 0;
    std::function<void(bool)> listener;

    // Low byte 1 when the state changed now, high byte 1 when the fade-out
    // started.
    std::uint16_t request(std::uint8_t kind, ActorFader& fader, bool multiplayer,
                          const ActorLevelEndHost* host);
    bool finish_fade(const ActorFader& fader, bool ready);
    std::pair<std::uint8_t, bool> conclude();
};

}  // namespace tovik
