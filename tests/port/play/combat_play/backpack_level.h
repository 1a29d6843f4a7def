/*
 * Builds a combat session on the linked level and lets a test steer and inspect the backpack
 * services it uses. The service callbacks write their calls into plain lists and read their
 * answers from the same struct, which therefore must outlive the session and stay at one address.
 */
#pragma once
// The linked level with the backpack services of a level: IDs counted per
// category, every point in region 7, nothing below a backpack, releases kept
// until the test runs them.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "linked_level.h"

namespace tovik::test::backpack_level {

using namespace tovik;
using tovik::test::linked_level::Linked;
namespace bf = backpack_field;

struct Services {
    std::uint32_t next_id = 1;
    std::vector<std::uint32_t> categories;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> releases;
    std::optional<BackpackLosHit> below;
    std::vector<std::array<std::uint32_t, 3>> riders;

    BackpackWorld world() {
        BackpackWorld w;
        w.allocate_object_id = [this](std::uint32_t category) {
            categories.push_back(category);
            return next_id++;
        };
        w.region_at = [](const BackpackPoint&) { return BackpackRegion{7, 1, 1, 0}; };
        w.region_below = [](const BackpackPoint&) { return BackpackRegion{8, 0, 0, 0}; };
        // Reads the member at call time, so a test can put a lift under later drops after the
        // session is built.
        w.line_of_sight = [this](const BackpackPoint&, const BackpackPoint&) { return below; };
        w.lift_category = 0x51F7;
        w.model_box = {BackpackPoint{-0.5f, -0.5f, 0.0f, 1.0f},
                       BackpackPoint{0.5f, 0.5f, 1.0f, 1.0f}};
        w.add_lift_rider = [this](std::uint32_t lift, std::uint32_t address, std::uint32_t id) {
            riders.push_back({lift, address, id});
        };
        w.deferred_release = [this](std::uint32_t address, std::function<void()> release) {
            releases.emplace_back(address, std::move(release));
        };
        return w;
    }
};

struct Level {
    // Declared before the linked level, so it exists when the configuration callback runs and is
    // destroyed after the session.
    Services services;
    Linked l;
    CombatPlaySession& s;
    explicit Level(const std::function<void(CombatPlayConfig&)>& adjust = {})
        : l(1,
            [&](CombatPlayConfig& c) {
                c.backpack_world = services.world();
                // Runs last, so a test can override the services too.
                if (adjust) adjust(c);
            }),
          s(*l.session) {}

    BackpackTotals totals(std::uint64_t n, std::int32_t weapon) {
        // Stays empty if the operation yields no totals, which the caller sees as three times -1.
        std::optional<BackpackTotals> t;
        s.run_backpack(n, [&](WeaponBackpackOps& ops) { t = ops.totals(weapon); });
        return t.value_or(BackpackTotals{-1, -1, -1});
    }
    std::int32_t copies(std::uint64_t n, std::uint32_t slot, std::uint32_t entry) const {
        // Reads the count straight from the backpack's object bytes, at the entry's offset plus
        // that of the copies field.
        return backpack_field_i32(s.backpacks()[n].object,
                                  backpack_entry_offset(slot, entry) + bf::kEntryCopies);
    }
};

}  // namespace tovik::test::backpack_level
