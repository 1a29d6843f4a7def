#pragma once
// Three small clocks of an actor: the fader behind its view's full-screen
// fade quad, the two-stage timer that follows a revive (fade in under
// protection, then protection ends once the fade is over), and the poll that
// waits for any fade to finish before the respawn message goes out.
//
// The fader takes seconds; the respawn timer and poll run on the script clock
// in milliseconds.

#include <cstdint>

namespace tovik {

struct ActorFader {
    float elapsed = 0.0f;
    float duration = 0.0f;  // 0: no fade running
    float rate = 0.0f;      // -1 fading in, +1 fading out
    std::uint8_t held = 0;

    static constexpr std::uint8_t kFadeIn = 1;
    static constexpr std::uint8_t kFadeOut = 2;

    void start(std::uint8_t kind, float seconds);
    void step(float seconds);
    std::int32_t alpha() const;
};

// The flags `ActorRespawnTimer::advance` answers, one byte each.
inline constexpr std::uint32_t kRespawnShown = 0x00000101u;           // bytes 0 and 1
inline constexpr std::uint32_t kRespawnPutOutFire = 0x00010000u;      // byte 2
inline constexpr std::uint32_t kRespawnProtectionOver = 0x01000000u;  // byte 3

struct ActorRespawnTimer {
    float remaining = 0.0f;  // milliseconds
    std::uint8_t stage = 0;
    std::uint8_t armed = 0;

    void start(float delay, std::uint8_t stage);
    // True when the timer ran out in this call.
    bool tick(float delta);
    std::uint32_t advance(bool fired, bool fade_allowed, ActorFader& fader,
                          std::uint8_t& invulnerable, std::uint8_t& shown);
};

struct ActorRespawnPoll {
    float remaining = 0.0f;  // milliseconds
    std::uint8_t armed = 0;

    void arm();
    // True when the poll fires: its time ran out and no fade is running.
    bool poll(float delta, const ActorFader& fader);
};

}  // namespace tovik
