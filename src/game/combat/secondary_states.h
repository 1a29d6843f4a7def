#pragma once
// The upper-body ("secondary") layer an actor plays over its locomotion:
// weapon holds and aims, and one-shot clips such as a magazine change or a
// throw. The layer is a small state machine per actor: the state shown, the
// state being blended in and the requested one. Secondary states are 0..24;
// 0 means not yet set, 21 and 22 are the two one-shot states.
//
// Error texts (std::runtime_error):
//   "Secondary mode: item kind 10 or above leaves the mode unset (001977f0 jump table)"
//   "Secondary states: zero blend duration (+320)"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

inline constexpr std::uint8_t kSecondaryOneShotA = 21;
inline constexpr std::uint8_t kSecondaryOneShotB = 22;

using SecondaryClipName = std::array<char, 48>;  // NUL-terminated

// What the play session reads from an actor to choose its secondary mode.
struct SecondaryModeInput {
    std::uint8_t request = 0;
    std::uint8_t item_kind = 0;   // held weapon's record byte 72; 0 with nothing held
    std::uint8_t hold_class = 0;  // current_hold_class of the inventory
    std::int32_t second_weapon = -1;
    std::uint8_t current_slot = 6;
    std::int32_t action = 0;                  // priority action number
    std::optional<std::int32_t> action_word;  // action 8 only
    std::int32_t stealth_word = 0;
    std::int32_t status_word_3 = 0;
    std::optional<std::uint8_t> flashlight;  // present with a flashlight: on
    float locomotion_1 = 0;
    float locomotion_4 = 0;
};

struct SecondaryOneShotSlot {
    SecondaryClipName clip_name{};
    std::uint8_t clip_set = 0;
    std::int32_t code = 0;    // reported back when it ends
    std::uint8_t state = 0;   // 4 once it has ended
    std::uint64_t owner = 0;  // who is told when it ends; 0 nobody
    std::uint8_t done = 0;
    float time = 0;  // the step time of the frame it ended in
};

struct ActorSecondaryState {
    std::uint8_t current = 0;
    std::uint8_t next = 0;
    std::uint8_t request = 0;
    std::uint8_t request2 = 0;  // the second byte of the request pair
    std::uint8_t resolved = 0;  // the last request after aim resolution
    float progress = 0;
    float duration = 0.4f;
    std::array<SecondaryOneShotSlot, 2> one_shots{};  // slot A (21), slot B (22)
};

struct SecondaryOneShot {
    std::array<std::uint8_t, 48> unread{};
    std::int32_t code = 0;
    std::uint8_t state = 0;
    std::uint64_t owner = 0;
    std::uint8_t done = 0;
    float time = 0;
};

struct SecondaryOneShotEnd {
    std::uint64_t slot = 0;  // 0 slot A, 1 slot B
    std::int32_t code = 0;
    std::uint8_t state = 4;
    std::uint64_t owner = 0;
    float time = 0;
    friend bool operator==(const SecondaryOneShotEnd&, const SecondaryOneShotEnd&) = default;
};

struct SecondaryStep {
    std::uint8_t state_changed = 0;  // `current` changed
    std::uint8_t target_set = 0;     // `next` took a new value
    std::vector<SecondaryOneShotEnd> ended;
};

// Low byte: the raise flag (0 or 1); high byte: the requested state.
std::uint16_t select_secondary_mode(const SecondaryModeInput& in);

// Up to 47 characters of the name, stopping at a NUL; the rest zero.
SecondaryClipName secondary_motion_key(const char* name, std::size_t length);

// Channel 1 uses slot A, channel 3 slot B; false for another channel or when
// the one-shot is already requested or playing.
bool add_secondary_one_shot(ActorSecondaryState& state, const SecondaryClipName& name,
                            std::uint8_t channel, const SecondaryOneShot& shot);

// One step of the layer at aim pitch `pitch` (radians).
SecondaryStep step_secondary_states(ActorSecondaryState& state, float pitch, float dt);

}  // namespace tovik
