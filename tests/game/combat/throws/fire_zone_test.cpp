/*
 * Checks which actors a box-shaped fire zone damages, which it notifies and with what strength,
 * and how the zone tracks its owner. Each test fills a Zone with targets, runs update_fire_zone
 * against its host and compares the logged damage and notice calls. The second test reuses one
 * zone through several owner states, so its steps depend on the center left by the step before.
 */
#include "fire_zone.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace fire_zone_test {

using namespace tovik;
using tovik::test::error_of;

// A zone around the origin (half extents 2) and the actors the host lists.
struct Zone {
    FireZone zone{0x100005, 9, 100, {0, 0, 0, 1}, {2, 2, 2, 0}, 1, 1, 0, 0};
    std::optional<FireZoneOwner> owner;
    std::map<std::uint64_t, FireZoneTarget> targets;
    std::vector<std::string> calls;

    // The callbacks read the Zone through `this`, so it must outlive the host. The map lists
    // candidates by ascending handle, which fixes the order of the logged calls.
    FireZoneHost host() {
        FireZoneHost h;
        h.owner = [this] { return owner; };
        h.candidates = [this] {
            std::vector<AreaObjectEntry> list;
            for (const auto& [handle, target] : targets)
                list.push_back({handle, static_cast<std::int32_t>(handle)});
            return list;
        };
        h.entry_alive = [](std::uint64_t, std::int32_t) { return true; };
        h.target = [this](std::uint64_t handle) { return targets.at(handle); };
        h.damage = [this](std::uint64_t handle, float amount) {
            calls.push_back("damage " + std::to_string(handle) + " " + std::to_string(amount));
        };
        h.notice = [this](std::uint64_t handle, float value) {
            calls.push_back("notice " + std::to_string(handle) + " " + std::to_string(value));
        };
        return h;
    }
};

FireZoneTarget at(float x, std::uint8_t player = 0, std::uint8_t life = 0,
                  std::uint8_t byte_17 = 0) {
    FireZoneTarget t;
    t.live = 1;
    t.controlled = 1;
    t.life_state = life;
    t.health_byte_17 = byte_17;
    t.position = {x, 0, 0, 1};
    t.player_driven = player;
    return t;
}

TEST(FireZone, WhoIsBurnedAndWhoIsTold) {
    struct Case {
        const char* name;
        FireZoneTarget target;
        std::vector<std::string> calls;
    };
    // Damage needs a position strictly inside the box, so x = 2 against a half extent of 2 is
    // spared. Players are also told from outside, with a value falling over 7 units: 3.5 beyond
    // gives 1 - 3.5 / 7 = 0.5, and 7 beyond gives 0 and no call. Life state 3 stops both calls
    // unless byte 17 is set.
    const Case cases[] = {
        {"inside", at(1.0f), {"damage 1 10.000000", "notice 1 1.000000"}},
        {"exactly on the half extent: outside", at(2.0f), {}},
        {"a player on the half extent", at(2.0f, 1), {"notice 1 1.000000"}},
        {"a player 3.5 beyond the box", at(5.5f, 1), {"notice 1 0.500000"}},
        {"a player 7 beyond the box", at(9.0f, 1), {}},
        {"dead", at(1.0f, 0, 3), {}},
        {"dead with its byte +17", at(1.0f, 0, 3, 1), {"damage 1 10.000000", "notice 1 1.000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone z;
        z.targets[1] = c.target;
        update_fire_zone(z.zone, 0.1f, z.host());
        EXPECT_EQ(z.calls, c.calls);
    }
}

TEST(FireZone, ItFollowsALiveOwnerAndRestsWhileTheOwnerIsNotLive) {
    Zone z;
    // At 4.5 this target is outside the box at the origin but inside it once centered on 4, so its
    // damage shows that the zone moves before it tests targets.
    z.targets[1] = at(4.5f);
    z.targets[0x100005] = at(4.0f);  // the owner itself is never burned
    z.owner = FireZoneOwner{true, {4, 0, -2, 1}};
    update_fire_zone(z.zone, 0.1f, z.host());
    // The center is raised by the half extent, -2 + 2 = 0, so the box stands on the owner's
    // position.
    EXPECT_EQ(z.zone.center, (CombatPoint{4, 0, 0, 1}));
    EXPECT_EQ(z.calls, (std::vector<std::string>{"damage 1 10.000000", "notice 1 1.000000"}));

    z.calls.clear();
    z.owner = FireZoneOwner{false, {40, 0, 0, 1}};
    update_fire_zone(z.zone, 0.1f, z.host());
    EXPECT_TRUE(z.calls.empty());
    // The center stays at 4 although the resting owner is now at 40.
    EXPECT_EQ(z.zone.center, (CombatPoint{4, 0, 0, 1}));

    // An owner no longer known keeps the last center and burns on, its
    // former owner as anyone else.
    z.owner.reset();
    update_fire_zone(z.zone, 0.1f, z.host());
    EXPECT_EQ(z.calls, (std::vector<std::string>{"damage 1 10.000000", "notice 1 1.000000",
                                                 "damage 1048581 10.000000",
                                                 "notice 1048581 1.000000"}));

    z.calls.clear();
    z.zone.active = 0;
    update_fire_zone(z.zone, 0.1f, z.host());
    EXPECT_TRUE(z.calls.empty());

    // Switched on again because an inactive zone does nothing; a host without a candidate list
    // must then give an error, not pass for an empty list.
    z.zone.active = 1;
    FireZoneHost host = z.host();
    host.candidates = nullptr;
    EXPECT_EQ(error_of([&] { update_fire_zone(z.zone, 0.1f, host); }),
              "Actor burning: the list 004f78dc is not hosted");
}

}  // namespace fire_zone_test
