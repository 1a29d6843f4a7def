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

}  // namespace

namespace target_visibility_detail {

std::int32_t scan_for_slot(TargetVisibility& table, std::uint64_t object) {
    const std::optional<std::size_t> slot = table.list.index_of(object);
    if (!slot) return -1;
    table.slot_hints[hint_bucket(object)] = {object, static_cast<std::uint8_t>(*slot)};
    return static_cast<std::int32_t>(*slot);
}

void missing_player_controlled() {
    missing("player_controlled");
}

}  // namespace target_visibility_detail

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

namespace {

// The eyes' squared distance is worked out once per question and serves both
// the request and the test of the hit.
bool hit_within_squared(const LosServiceResult& result, const CombatPoint& from, float squared_to) {
    if (result.hit == 0) return false;
    return squared_distance(from, result.point) <= squared_to;
}

LosServiceRequest los_request_over(std::uint64_t viewer, const CombatPoint& viewer_eye,
                                   std::uint64_t target, const CombatPoint& target_eye,
                                   float squared) {
    CombatPoint difference{};
    for (std::size_t k = 0; k < 4; ++k) difference[k] = VisF::sub(target_eye[k], viewer_eye[k]);
    const float length = target_visibility_checked(std::sqrt(squared));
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

}  // namespace

bool los_hit_within(const LosServiceResult& result, const CombatPoint& from,
                    const CombatPoint& to) {
    if (result.hit == 0) return false;
    return hit_within_squared(result, from, squared_distance(from, to));
}

LosServiceRequest make_los_request(std::uint64_t viewer, const CombatPoint& viewer_eye,
                                   std::uint64_t target, const CombatPoint& target_eye) {
    return los_request_over(viewer, viewer_eye, target, target_eye,
                            squared_distance(viewer_eye, target_eye));
}

namespace target_visibility_detail {

// The level is asked again (the stored answer is old, or the caller wants
// a fresh one). Kept out of line: every other question is answered from
// the table, and that path must stay a handful of loads.
std::uint64_t ask_level(VisibilityPair& record, std::uint64_t viewer, std::uint64_t target,
                        std::int32_t min_age, std::int32_t frame, const VisibilityHost& host) {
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

    const float squared = squared_distance(viewer_eye, target_eye);
    // Two eyes at one point (an actor placed or pushed onto another) have no
    // line between them to block, and no direction to ask along: the pair is
    // clear without a query, instead of the level ending on a division by a
    // zero length.
    LosServiceResult result;
    if (squared > 0.0f) {
        result = target_visibility_need(host.los, "los")(
            los_request_over(viewer, viewer_eye, target, target_eye, squared));
    }
    const bool hit = hit_within_squared(result, viewer_eye, squared);
    record.expiry = expiry;
    record.clear = hit ? 0 : 1;
    record.pending = 0;
    record.blocker = hit ? result.object : 0;
    record.since = hit ? std::min(record.since, frame) : expiry;
    return stored_answer(record, min_age, frame);
}

}  // namespace target_visibility_detail

}  // namespace tovik
