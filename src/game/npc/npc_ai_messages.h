#pragma once
// The two records the translated NPC AI talks through: a message to the
// NPC's AI, and what the AI hands its actor (the console's 208-byte send
// record; the byte offsets in the comments are the ones the messages cite).

#include <array>
#include <cstdint>

namespace tovik {

// Categories: 0 AI notice, 1 path event, 2 mode announcement, 3 posture and
// actor event, 4 line-of-sight result, 5 weapon fired, 6 body toss, 7 dead
// object, 8 time elapsed, 9 hotbox.
struct NpcAiMessage {
    std::uint8_t category = 0;
    std::uint8_t type = 0;
    std::int32_t value = -1;
    std::int32_t value2 = 0;
    std::uint64_t object = 0;
    std::uint8_t flag = 0;
    bool operator==(const NpcAiMessage&) const = default;
};

// Kinds: 0 AI message for the NPC itself, 1 move, 2 actor action, 3 console
// notice, 4 teleport, 5 sound, 6 network NPC message.
struct NpcAiSend {
    std::uint8_t kind = 0;                // +0
    std::uint8_t immediate = 0;           // +1
    NpcAiMessage message{};               // +8
    std::int32_t action = 0;              // +40
    std::uint8_t action_arg = 0;          // +44
    std::array<float, 4> point{};         // +48
    float heading = 0.0f;                 // +64
    float speed = 0.0f;                   // +68
    std::uint32_t notice_type = 0;        // +72 (the sound descriptor of kind 5)
    std::int32_t notice_a = -1;           // +76
    std::int32_t notice_b = -1;           // +80
    std::uint64_t notice_object = 0;      // +88
    std::int32_t notice_word = -1;        // +96
    std::int32_t notice_value = 0;        // +100
    std::int32_t notice_value2 = 0;       // +104
    std::uint8_t notice_flag = 0;         // +116
    std::array<float, 4> action_point{};  // +120
    std::uint8_t teleport_mode = 0;       // +140
    std::array<float, 16> frame{};        // +144, rows 0..2 rotation, row 3 translation
    bool operator==(const NpcAiSend&) const = default;
};

// Console notice types (kind 3).
inline constexpr std::uint32_t kAiActivatedMsg = 0x4ff268;
inline constexpr std::uint32_t kAiDeactivatedMsg = 0x4ff270;
inline constexpr std::uint32_t kTimeElapsedMsg = 0x4ff280;
inline constexpr std::uint32_t kAiWaypointReachedMsg = 0x4ff288;
inline constexpr std::uint32_t kAiDestinationReachedMsg = 0x4ff290;
inline constexpr std::uint32_t kAiNewAwarenessMsg = 0x4ff298;
inline constexpr std::uint32_t kAiWeaponFiredMsg = 0x4ff2a0;
inline constexpr std::uint32_t kAiPickupableAwarenessMsg = 0x4ff2a8;
inline constexpr std::uint32_t kPostureSound = 0x4f1610;

}  // namespace tovik
