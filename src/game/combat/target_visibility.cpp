#include "target_visibility.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "combat_hosts.h"
#include "console_float.h"
#include "guarded_float.h"

namespace tovik {
namespace {

constexpr std::string_view kTargetVisibilityPrefix = "Target visibility: ";

[[noreturn]] void target_visibility_fail(std::string_view what) {
    throw std::runtime_error(std::string(kTargetVisibilityPrefix) + std::string(what));
}

float target_visibility_checked(float value) {
    if (!std::isfinite(value)) target_visibility_fail("nonfinite arithmetic");
    return value;
}

using VisF = GuardedFloat<target_visibility_checked>;

[[noreturn]] void missing(std::string_view name) {
    target_visibility_fail("host function not supplied: " + std::string(name));
}

// Small enough to inline: the check runs on every question.
template <class Callback>
const Callback& target_visibility_need(const Callback& callback, std::string_view name) {
    if (!callback) [[unlikely]]
        missing(name);
    return callback;
}

// The answer a record gives at `frame`: its blocker once the pair has been
// blocked for min_age frames and the answer has not run out.
std::uint64_t stored_answer(const VisibilityPair& record, std::int32_t min_age,
                            std::int32_t frame) {
    const std::int64_t seen = std::int64_t{frame} - min_age;
    if (seen < record.since || frame >= record.expiry) return 0;
    return record.blocker;
}

std::size_t hint_bucket(std::uint64_t object) {
    return static_cast<std::size_t>((object * 0x9E3779B97F4A7C15ull) >> 58) % kSlotHints;
}

// The slot of a listed object, -1 when it holds none: its remembered slot
// when that still holds it, else a scan of the list whose answer is
// remembered. Targeting asks every pair each frame, so the lookup must not
// cost a scan per question.
std::int32_t scan_for_slot(TargetVisibility& table, std::uint64_t object) {
    const std::optional<std::size_t> slot = table.list.index_of(object);
    if (!slot) return -1;
    table.slot_hints[hint_bucket(object)] = {object, static_cast<std::uint8_t>(*slot)};
    return static_cast<std::int32_t>(*slot);
}

inline std::int32_t find_slot(TargetVisibility& table, std::uint64_t object) {
    const SlotHint& hint = table.slot_hints[hint_bucket(object)];
    if (hint.object == object && table.list.slots[hint.slot] == object) return hint.slot;
    return scan_for_slot(table, object);
}

}  // namespace

bool TargetList::add(std::uint64_t object) {
    if (index_of(object)) return false;
    const std::optional<std::size_t> free = index_of(0);
    if (!free) return false;
    slots[*free] = object;
    return true;
}

std::optional<std::size_t> TargetList::index_of(std::uint64_t object) const {
    const auto it = std::find(slots.begin(), slots.end(), object);
    if (it == slots.end()) return std::nullopt;
    return static_cast<std::size_t>(it - slots.begin());
}

VisibilityPair& pair_record(TargetVisibility& table, std::int32_t i, std::int32_t j) {
    constexpr auto kSlots = static_cast<std::int32_t>(kTargetListSlots);
    if (i < 0 || j <= i || j >= kSlots) target_visibility_fail("pair outside the table");
    // Rows of the triangle shrink by one: row k holds the pairs (k, k+1..29).
    const std::int32_t row_start = i * (kSlots - 1) - i * (i - 1) / 2;
    return table.pairs[static_cast<std::size_t>(row_start + (j - i - 1))];
}

void TargetVisibility::remove(std::uint64_t object) {
    if (object == 0) return;
    const std::optional<std::size_t> slot = list.index_of(object);
    if (!slot) return;
    const auto i = static_cast<std::int32_t>(*slot);
    for (std::int32_t other = 0; other < static_cast<std::int32_t>(kTargetListSlots); ++other) {
        if (other == i) continue;
        VisibilityPair& record = pair_record(*this, std::min(i, other), std::max(i, other));
        record.expiry = 0;
        record.since = 0;
        record.pending = 0;
    }
    list.slots[*slot] = 0;
}

float squared_distance(const CombatPoint& a, const CombatPoint& b) {
    const float dx = VisF::sub(b[0], a[0]);
    const float dy = VisF::sub(b[1], a[1]);
    const float dz = VisF::sub(b[2], a[2]);
    VisF::sub(b[3], a[3]);
    return VisF::add(VisF::add(VisF::mul(dx, dx), VisF::mul(dy, dy)), VisF::mul(dz, dz));
}

bool los_hit_within(const LosServiceResult& result, const CombatPoint& from,
                    const CombatPoint& to) {
    if (result.hit == 0) return false;
    return squared_distance(from, result.point) <= squared_distance(from, to);
}

LosServiceRequest make_los_request(std::uint64_t viewer, const CombatPoint& viewer_eye,
                                   std::uint64_t target, const CombatPoint& target_eye) {
    CombatPoint difference{};
    for (std::size_t k = 0; k < 4; ++k) difference[k] = VisF::sub(target_eye[k], viewer_eye[k]);
    const float length =
        target_visibility_checked(std::sqrt(squared_distance(viewer_eye, target_eye)));
    LosServiceRequest request;
    request.from = viewer_eye;
    for (std::size_t k = 0; k < 3; ++k)
        request.delta[k] = VisF::mul(VisF::div(difference[k], length), 250.0f);
    request.delta[3] = VisF::mul(difference[3], 250.0f);
    request.exclusions = {viewer, target};
    request.flags = 4;  // the query mask of target visibility
    request.mode = 0;   // flag byte 0: answered at once
    return request;
}

namespace {

// Where row i of the triangle starts, less i + 1, so that pair (i, j) is at
// row_base[i] + j.
constexpr std::array<std::int32_t, kTargetListSlots> kPairRowBase = [] {
    constexpr auto kSlots = static_cast<std::int32_t>(kTargetListSlots);
    std::array<std::int32_t, kTargetListSlots> base{};
    for (std::int32_t i = 0; i < kSlots; ++i)
        base[static_cast<std::size_t>(i)] = i * (kSlots - 1) - i * (i - 1) / 2 - i - 1;
    return base;
}();

// Pair (i, j), 0 <= i < j < 30, of two slots the list gave: no bound to check.
inline VisibilityPair& listed_pair(TargetVisibility& table, std::int32_t i, std::int32_t j) {
    return table.pairs[static_cast<std::size_t>(kPairRowBase[static_cast<std::size_t>(i)] + j)];
}

// A stored blocker is reported unless both actors are players now: players
// never block each other's targeting.
[[gnu::noinline]] std::uint64_t stored_blocker(std::uint64_t answer, std::uint64_t viewer,
                                               std::uint64_t target, const VisibilityHost& host) {
    if (host.player_controlled(viewer) && host.player_controlled(target)) return 0;
    return answer;
}

// The level is asked again (the stored answer is old, or the caller wants
// a fresh one). Kept out of line: every other question is answered from
// the table, and that path must stay a handful of loads.
[[gnu::noinline]] std::uint64_t ask_level(VisibilityPair& record, std::uint64_t viewer,
                                          std::uint64_t target, std::int32_t min_age,
                                          std::int32_t frame, const VisibilityHost& host) {
    // Not blocked for long enough whatever the level says now: the answer is
    // none, as it is for two players, and nothing needs asking.
    if (std::int64_t{frame} - min_age < record.since) return 0;
    const bool viewer_player = host.player_controlled(viewer);
    const bool target_player = host.player_controlled(target);
    if (viewer_player && target_player) return 0;

    // A player looks from its own eye when it has one, else it is looked at.
    const auto& byte_14 = target_visibility_need(host.byte_14, "byte_14");
    if ((target_player && byte_14(target)) || (viewer_player && !byte_14(viewer)))
        std::swap(viewer, target);

    const auto& eye = target_visibility_need(host.eye_bc, "eye_bc");
    const CombatPoint target_eye = eye(target);
    const CombatPoint viewer_eye = eye(viewer);
    if (target_visibility_need(host.actor_class, "actor_class")(viewer)) {
        if (const std::optional<std::uint64_t> region =
                target_visibility_need(host.actor_region, "actor_region")(viewer))
            target_visibility_need(host.seed_los_region, "seed_los_region")(*region);
    }

    const std::int32_t expiry = frame + kVisibilityLifetime;

    if (const std::uint64_t smoke =
            target_visibility_need(host.smoke_blocker, "smoke_blocker")(viewer_eye, target_eye)) {
        record.blocker = smoke;
        record.clear = 0;
        record.pending = 0;
        record.expiry = expiry;
        return smoke;
    }

    const LosServiceResult result = target_visibility_need(
        host.los, "los")(make_los_request(viewer, viewer_eye, target, target_eye));
    const bool hit = los_hit_within(result, viewer_eye, target_eye);
    record.expiry = expiry;
    record.clear = hit ? 0 : 1;
    record.pending = 0;
    record.blocker = hit ? result.object : 0;
    record.since = hit ? std::min(record.since, frame) : expiry;
    return stored_answer(record, min_age, frame);
}

}  // namespace

std::uint64_t target_visibility(TargetVisibility& table, std::uint64_t viewer,
                                std::uint64_t target, std::int32_t min_age, bool fresh,
                                std::int32_t frame, const VisibilityHost& host) {
    if (viewer == 0 || target == 0) return 0;
    const std::int32_t viewer_slot = find_slot(table, viewer);
    const std::int32_t target_slot = find_slot(table, target);
    if (viewer_slot < 0 || target_slot < 0 || viewer_slot == target_slot) return 0;

    VisibilityPair& record =
        listed_pair(table, std::min(viewer_slot, target_slot), std::max(viewer_slot, target_slot));
    target_visibility_need(host.player_controlled, "player_controlled");
    if (!fresh && (record.pending != 0 ||
                   std::int64_t{record.expiry} - kVisibilityRefresh >= frame)) {
        const std::uint64_t answer = stored_answer(record, min_age, frame);
        return answer == 0 ? 0 : stored_blocker(answer, viewer, target, host);
    }
    return ask_level(record, viewer, target, min_age, frame, host);
}

}  // namespace tovik
