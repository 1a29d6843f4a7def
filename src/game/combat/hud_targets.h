#pragma once
// The HUD's list of tracked targets: other players, hostile actors (in
// sight or behind cover), actors without hostility, and the radar blips
// scripts add. The session refreshes it from its combat actors before the
// player's targeting and updates it at the end of the frame; every change
// reaches the HUD as a marker event through the host's marker sink.
//
// Error texts (std::runtime_error):
//   "HUD targets: host function not supplied: <operation>"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hud_markers.h"
#include "player_targeting.h"

namespace tovik {

// Entry kinds: a tracked actor or blip; one that follows a stored object
// reference; one whose marker is only reported (the last two are the
// session's).
inline constexpr std::int32_t kHudTrackedActor = 0;
inline constexpr std::int32_t kHudFollowsReference = 1;
inline constexpr std::int32_t kHudReportedOnly = 2;

struct TrackedTarget {
    std::int32_t id = 0;
    std::uint8_t hostile = 0;
    std::int32_t kind = kHudTrackedActor;
    std::uint64_t object = 0;             // kind 1
    std::int32_t object_identity = -2;    // kind 1; -2 for entries made here
    std::int32_t marker = 0;
    friend bool operator==(const TrackedTarget&, const TrackedTarget&) = default;
};

enum class HudMarkerEvent : std::uint8_t { add = 0, remove = 1, update = 2 };

// Levels: a player, not hostile, hostile but hidden, hostile and in sight.
inline constexpr std::uint8_t kHudPlayer = 0;
inline constexpr std::uint8_t kHudNotHostile = 1;
inline constexpr std::uint8_t kHudHiddenHostile = 2;
inline constexpr std::uint8_t kHudSeenHostile = 3;

struct HudTargetMarker {
    HudMarkerEvent kind = HudMarkerEvent::add;
    std::int32_t marker = 0;
    std::int32_t id = 0;
    std::uint8_t hostile = 0;
    std::int32_t entry_kind = 0;
    std::uint8_t level = 0;
    float progress = 0.0f;
    friend bool operator==(const HudTargetMarker&, const HudTargetMarker&) = default;
};

struct HudTargetsHost {
    std::function<std::uint64_t(std::int32_t identity)> find;  // 0: no live object
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<bool(std::uint64_t actor)> has_controller;
    std::function<bool(std::uint64_t actor)> player_controlled;
    std::function<RootBytes(std::uint64_t object)> root_bytes;
    std::function<std::uint8_t(std::uint64_t object)> kind_c4;  // 2 targetable, 0 dead
    std::function<bool(std::uint64_t a, std::uint64_t b)> enemy;  // a is hostile toward b
    std::uint64_t player = 0;
    std::function<std::uint64_t(std::uint64_t object)> blocker;  // what hides it from the player
    std::function<std::optional<float>(std::uint64_t actor)> threat_progress;
    std::function<void(const HudTargetMarker&)> marker_sink;  // may be empty
    // The same change as a radar blip or map sprite event (may be empty).
    std::function<void(const HudSpriteEvent&)> sprite_sink;
    std::function<void(const TrackedTarget&)> added_sink;     // may be empty
};

// Target markers share the radar's and the map's marker keys with the
// objectives' records, which count up from 0: a target's key is its marker
// number above this base, so the two never meet.
inline constexpr std::uint32_t kHudTargetSpriteKeyBase = 0x40000000u;

// The sprite event of a marker change: the marker number (above the base)
// is the key, the target's ID the value the blip follows, the target's
// level the colour and its threat progress the colour's level. A marker
// number outside 0 .. 0x3FFFFFFF has no key: "HUD targets: marker <n> has
// no radar key".
HudSpriteEvent hud_sprite_event(const HudTargetMarker& marker);

struct HudTargets {
    std::vector<TrackedTarget> entries;
    std::int32_t next_marker = 0;  // marker numbers are never reused in a level
    std::vector<TargetRef> hostile;  // hostile targets of this frame
    std::vector<std::int32_t> reported;  // markers reported this frame

    // Tracks a target; false when a kind-0 entry has the identity, nothing
    // is found, or (not a blip) the object has no controller.
    bool add(std::int32_t identity, bool blip, const HudTargetsHost& host);
    // Removes the first entry of the identity whose kind is 1 or 2
    // (kinds_1_2) or neither; false when there is none.
    bool remove(std::int32_t identity, bool kinds_1_2, const HudTargetsHost& host);
};

bool hud_target_live(const HudTargetsHost& host, std::uint64_t object);

// Brings the list in step with the combat actors; returns how many shown
// locks were lost by dropping their targets.
std::int32_t refresh_hud_targets(HudTargets& targets, const std::vector<TargetRef>& candidates,
                                 std::uint64_t player, TargetingState& state, LockState& lock,
                                 const HudTargetsHost& host);

// The end-of-frame update of every entry; returns the highest threat
// progress among hostile targets in sight (0 when none).
float update_hud_targets(HudTargets& targets, const HudTargetsHost& host);

}  // namespace tovik
