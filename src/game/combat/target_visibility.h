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

namespace target_visibility_detail {

// Where row i of the triangle starts, less i + 1, so that pair (i, j) is at
// row_base[i] + j.
inline constexpr std::array<std::int32_t, kTargetListSlots> kPairRowBase = [] {
    constexpr auto kSlots = static_cast<std::int32_t>(kTargetListSlots);
    std::array<std::int32_t, kTargetListSlots> base{};
    for (std::int32_t i = 0; i < kSlots; ++i)
        base[static_cast<std::size_t>(i)] = i * (kSlots - 1) - i * (i - 1) / 2 - i - 1;
    return base;
}();

inline std::size_t hint_bucket(std::uint64_t object) {
    return static_cast<std::size_t>((object * 0x9E3779B97F4A7C15ull) >> 58) % kSlotHints;
}

// A scan of the list whose answer is remembered; -1 when unlisted.
std::int32_t scan_for_slot(TargetVisibility& table, std::uint64_t object);

// The slot of a listed object, -1 when it holds none: its remembered slot
// when that still holds it, else a scan.
inline std::int32_t find_slot(TargetVisibility& table, std::uint64_t object) {
    const SlotHint& hint = table.slot_hints[hint_bucket(object)];
    if (hint.object == object && table.list.slots[hint.slot] == object) return hint.slot;
    return scan_for_slot(table, object);
}

// The answer a record gives at `frame`: its blocker once the pair has been
// blocked for min_age frames and the answer has not run out.
inline std::uint64_t stored_answer(const VisibilityPair& record, std::int32_t min_age,
                                   std::int32_t frame) {
    const std::int64_t seen = std::int64_t{frame} - min_age;
    if (seen < record.since || frame >= record.expiry) return 0;
    return record.blocker;
}

[[noreturn]] void missing_player_controlled();
std::uint64_t ask_level(VisibilityPair& record, std::uint64_t viewer, std::uint64_t target,
                        std::int32_t min_age, std::int32_t frame, const VisibilityHost& host);

}  // namespace target_visibility_detail

// What blocks the line between the two listed actors once it has been
// blocked for at least `min_age` frames, else 0. `fresh` asks the level
// again whatever the age of the stored answer.
//
// Inline: targeting and the HUD ask every pair each frame and nearly every
// question is answered from the table, so that path must stay a handful of
// loads in the caller; the level's question is out of line.
inline std::uint64_t target_visibility(TargetVisibility& table, std::uint64_t viewer,
                                       std::uint64_t target, std::int32_t min_age, bool fresh,
                                       std::int32_t frame, const VisibilityHost& host) {
    namespace d = target_visibility_detail;
    if (viewer == 0 || target == 0) return 0;
    const std::int32_t viewer_slot = d::find_slot(table, viewer);
    const std::int32_t target_slot = d::find_slot(table, target);
    if (viewer_slot < 0 || target_slot < 0 || viewer_slot == target_slot) return 0;

    const std::int32_t low = viewer_slot < target_slot ? viewer_slot : target_slot;
    const std::int32_t high = viewer_slot < target_slot ? target_slot : viewer_slot;
    VisibilityPair& record =
        table
            .pairs[static_cast<std::size_t>(d::kPairRowBase[static_cast<std::size_t>(low)] + high)];
    if (!host.player_controlled) [[unlikely]]
        d::missing_player_controlled();
    if (!fresh &&
        (record.pending != 0 || std::int64_t{record.expiry} - kVisibilityRefresh >= frame)) {
        const std::uint64_t answer = d::stored_answer(record, min_age, frame);
        // Players never block each other's targeting, whatever is stored.
        if (answer == 0 || (host.player_controlled(viewer) && host.player_controlled(target)))
            return 0;
        return answer;
    }
    return d::ask_level(record, viewer, target, min_age, frame, host);
}

// Squared distance of the x, y and z parts; the w difference must be finite.
float squared_distance(const CombatPoint& a, const CombatPoint& b);
// The result hit something no farther from `from` than `to` is.
bool los_hit_within(const LosServiceResult& result, const CombatPoint& from, const CombatPoint& to);
// From the viewer's eye 250 units toward the target's eye, neither actor
// counting as a blocker, under query mask 4.
LosServiceRequest make_los_request(std::uint64_t viewer, const CombatPoint& viewer_eye,
                                   std::uint64_t target, const CombatPoint& target_eye);

}  // namespace tovik
