#pragma once
// Line-of-sight answers between the actors that take part in targeting.
// Targeting and the HUD ask the same pairs many times a frame; each answer
// costs a smoke test and a level line-of-sight query, so the session keeps
// the last answer of every pair of its (at most 30) listed actors with its
// age: an answer is reused for 20 of its 40 frames, and a pair has to stay
// blocked for a caller's minimum number of frames before the blocker is
// reported.
//
// Objects are the session's 64-bit object handles; 0 is none.
//
// Error texts (std::runtime_error), all beginning "Target visibility: ":
//   "pair outside the table"
//   "nonfinite arithmetic"
//   "host function not supplied: <operation>"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "weapon_discharge.h"
#include "world_los.h"

namespace tovik {

inline constexpr std::size_t kTargetListSlots = 30;
inline constexpr std::size_t kVisibilityPairs = kTargetListSlots * (kTargetListSlots - 1) / 2;
// Frames an answer is kept, and the part of them it is reused without asking.
inline constexpr std::int32_t kVisibilityLifetime = 40;
inline constexpr std::int32_t kVisibilityRefresh = 20;

// The actors of targeting; an actor's position here is its slot index.
struct TargetList {
    std::array<std::uint64_t, kTargetListSlots> slots{};

    // False when the object already holds a slot or every slot is taken.
    bool add(std::uint64_t object);
    // The first slot holding exactly this object (0 finds the first free one).
    std::optional<std::size_t> index_of(std::uint64_t object) const;
};

struct VisibilityPair {
    std::int32_t expiry = 0;  // frame the stored answer runs out; 0 never computed
    // Frame since which the pair has been blocked without a break; while the
    // line is clear, the expiry of the last clear answer.
    std::int32_t since = 0;
    std::uint64_t blocker = 0;
    std::uint8_t clear = 0;
    std::uint8_t pending = 0;  // use the stored answer whatever its age
    friend bool operator==(const VisibilityPair&, const VisibilityPair&) = default;
};

inline constexpr std::size_t kSlotHints = 64;

// A remembered slot of an object; trusted only while the slot still holds it.
struct SlotHint {
    std::uint64_t object = 0;
    std::uint8_t slot = 0;
};

struct TargetVisibility {
    TargetList list;
    std::array<VisibilityPair, kVisibilityPairs> pairs{};
    std::array<SlotHint, kSlotHints> slot_hints{};

    // Zeroes the history of the object's pairs and frees its slot, so the
    // next actor in the slot starts without it; an unlisted object is ignored.
    void remove(std::uint64_t object);
};

struct VisibilityHost {
    std::function<bool(std::uint64_t actor)> player_controlled;
    std::function<bool(std::uint64_t actor)> byte_14;  // a player looking from its own eye
    std::function<CombatPoint(std::uint64_t actor)> eye_bc;
    std::function<bool(std::uint64_t actor)> actor_class;  // region-based class
    std::function<std::optional<std::uint64_t>(std::uint64_t actor)> actor_region;
    std::function<void(std::uint64_t region)> seed_los_region;
    std::function<std::uint64_t(const CombatPoint& from, const CombatPoint& to)> smoke_blocker;
    std::function<LosServiceResult(const LosServiceRequest&)> los;
};

// Pair (i, j), i < j < 30, of the triangle of records.
VisibilityPair& pair_record(TargetVisibility& table, std::int32_t i, std::int32_t j);

// What blocks the line between the two listed actors once it has been
// blocked for at least `min_age` frames, else 0. `fresh` asks the level
// again whatever the age of the stored answer.
std::uint64_t target_visibility(TargetVisibility& table, std::uint64_t viewer,
                                std::uint64_t target, std::int32_t min_age, bool fresh,
                                std::int32_t frame, const VisibilityHost& host);

// Squared distance of the x, y and z parts; the w difference must be finite.
float squared_distance(const CombatPoint& a, const CombatPoint& b);
// The result hit something no farther from `from` than `to` is.
bool los_hit_within(const LosServiceResult& result, const CombatPoint& from,
                    const CombatPoint& to);
// From the viewer's eye 250 units toward the target's eye, neither actor
// counting as a blocker, under query mask 4.
LosServiceRequest make_los_request(std::uint64_t viewer, const CombatPoint& viewer_eye,
                                   std::uint64_t target, const CombatPoint& target_eye);

}  // namespace tovik
