/*
 * Checks three aim-view calls against hand-built hosts: the lock, the marker point of a throw, and
 * the muzzle frame. Lock and Thrown fill a host with lambdas that return fixed answers and record
 * the probe or line-of-sight requests, so a test can check both what was asked and what came back.
 * Results are compared by value, including the ordered list of HUD events. A missing host member
 * is expected to raise an error that names it.
 */
#include "aim_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace aim_view_test {

using namespace tovik;
using tovik::test::error_of;

// kFriend counts as a friend because the enemy lambda answers true for kEnemy alone.
constexpr std::uint64_t kPlayer = 0x100000;
constexpr std::uint64_t kEnemy = 0x100005;
constexpr std::uint64_t kFriend = 0x100006;
// The view looks along +y from (1, 2, 3).
const CombatMatrix kCamera{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};

// Point and vector keep the type's defaults, so an expected marker event has to set them
// afterwards.
AimViewHudEvent hud(std::uint8_t kind, float value = 0.0f, std::int32_t id = -1) {
    AimViewHudEvent e;
    e.kind = kind;
    e.value = value;
    e.id = id;
    return e;
}

// The probe answers `answer`; the enemy is kEnemy, alive unless `life` says.
struct Lock {
    AimViewLockHost host;
    FlashlightProbeResult answer{42.0f, 0, 0};
    std::uint8_t life = 0;
    std::vector<FlashlightProbeRequest> asked;

    // The lambdas hold this, so they read answer and life at call time and a test may change both
    // after construction. A copied Lock would still refer to the original.
    Lock() {
        host.owner = kPlayer;
        host.shot_frame = [] { return kCamera; };
        host.range = [] { return 300.0f; };
        host.probe = [this](const FlashlightProbeRequest& r) {
            asked.push_back(r);
            return answer;
        };
        host.enemy = [](std::uint64_t o) { return o == kEnemy; };
        host.life_108 = [this](std::uint64_t) { return life; };
        host.object_id = [](std::uint64_t) { return 77; };
    }
};

TEST(AimViewLock, TheLockTable) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint64_t object;
        std::uint8_t life;
        std::vector<AimViewHudEvent> events;
    };
    // Kind 2 with an enemy handle and life 0 is the one row that yields event 3 with id 77; life 2
    // or 3, or kind 1, drops it. Event 2 carries 1 for nothing or a friend and 0 for the rest, and
    // event 0 replaces event 1 for a friend.
    const Case cases[] = {
        {"nothing", 0, 0, 0, {hud(1), hud(2, 1.0f)}},
        {"a friend", 2, kFriend, 0, {hud(0), hud(2, 1.0f)}},
        {"a live enemy", 2, kEnemy, 0, {hud(1), hud(2, 0.0f), hud(3, 0.0f, 77)}},
        {"a dying enemy", 2, kEnemy, 2, {hud(1), hud(2, 0.0f)}},
        {"a dead enemy", 2, kEnemy, 3, {hud(1), hud(2, 0.0f)}},
        {"an enemy object", 1, kEnemy, 0, {hud(1), hud(2, 0.0f)}},
        {"a wall", 3, 0, 0, {hud(1), hud(2, 0.0f)}},
    };
    for (const Case& c : cases) {
        Lock l;
        l.answer = {42.0f, c.kind, c.object};
        l.life = c.life;
        const AimViewLock lock = aim_view_lock(l.host);
        EXPECT_EQ(lock.events, c.events) << c.name;
        EXPECT_EQ(lock.object, c.object) << c.name;
        EXPECT_EQ(lock.distance, 42.0f) << c.name;
    }
    Lock l;
    aim_view_lock(l.host);
    ASSERT_EQ(l.asked.size(), 1u);
    EXPECT_EQ(l.asked[0], (FlashlightProbeRequest{kPlayer, kCamera, 300.0f, 0.2f, 16}));
}

TEST(AimViewLock, MembersAreNeededOnlyOnTheirPath) {
    Lock clear;  // nothing hit: no enemy, life or id question
    clear.host.enemy = nullptr;
    clear.host.life_108 = nullptr;
    clear.host.object_id = nullptr;
    EXPECT_EQ(aim_view_lock(clear.host).events.size(), 2u);

    struct Case {
        void (*clear)(AimViewLockHost&);
        std::string member;
    };
    const Case cases[] = {
        {[](AimViewLockHost& h) { h.shot_frame = nullptr; }, "shot_frame"},
        {[](AimViewLockHost& h) { h.range = nullptr; }, "range"},
        {[](AimViewLockHost& h) { h.probe = nullptr; }, "probe"},
        {[](AimViewLockHost& h) { h.enemy = nullptr; }, "enemy"},
        {[](AimViewLockHost& h) { h.life_108 = nullptr; }, "life_108"},
        {[](AimViewLockHost& h) { h.object_id = nullptr; }, "object_id"},
    };
    for (const Case& c : cases) {
        Lock l;
        // A live enemy of kind 2 is the path that needs all six members, so clearing any one of
        // them must surface as an error.
        l.answer = {10.0f, 2, kEnemy};
        c.clear(l.host);
        EXPECT_EQ(error_of([&] { aim_view_lock(l.host); }),
                  "Aim-view lock 00249b10: host " + c.member + " required");
    }
}

struct Thrown {
    AimViewThrownHost host;
    std::optional<AimViewLosHit> answer;
    std::vector<FlashlightLosRequest> asked;

    // An empty answer stands for a clear line, so a fresh Thrown is a miss; the request is
    // recorded either way.
    Thrown() {
        host.owner = kPlayer;
        host.camera = [] { return kCamera; };
        host.record_3c = [] { return 40; };
        host.los = [this](const FlashlightLosRequest& r) {
            asked.push_back(r);
            return answer;
        };
    }
};

TEST(AimViewThrownPoint, AHitOrTheFarEndOfTheThrow) {
    Thrown miss;
    const AimViewThrownPoint far = aim_view_thrown_point(miss.host);
    EXPECT_EQ(far.point, (CombatPoint{1, 43.5f, 3, 1}));  // 40 + 1.5 ahead
    // With no surface hit the normal is the view direction reversed; its negated zeros compare
    // equal to 0.
    EXPECT_EQ(far.normal, (CombatPoint{-0.0f, -1, -0.0f, -0.0f}));
    EXPECT_EQ(far.hit, 0);
    AimViewHudEvent marker = hud(4);
    marker.point = far.point;
    marker.vector = far.normal;
    EXPECT_EQ(far.events, (std::vector<AimViewHudEvent>{hud(2), marker}));
    ASSERT_EQ(miss.asked.size(), 1u);
    // The check starts 1.5 ahead of the camera, y 2 + 1.5 = 3.5. The second vector is the 40-unit
    // throw, not an end point; their sum is the 43.5 above.
    EXPECT_EQ(miss.asked[0], (FlashlightLosRequest{{1, 3.5f, 3, 1}, {0, 40, 0, 0}, kPlayer, 16}));

    Thrown wall;
    wall.answer = AimViewLosHit{{1, 20, 3, 1}, {0, -1, 0, 0}};
    const AimViewThrownPoint hit = aim_view_thrown_point(wall.host);
    EXPECT_EQ(hit.point, (CombatPoint{1, 20, 3, 1}));
    EXPECT_EQ(hit.normal, (CombatPoint{0, -1, 0, 0}));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.events.front(), hud(2));
    EXPECT_EQ(hit.events.back().point, hit.point);

    Thrown no_los;
    no_los.host.los = nullptr;
    EXPECT_EQ(error_of([&] { aim_view_thrown_point(no_los.host); }),
              "Aim-view thrown point 002497c0: host los required");
    Thrown no_record;
    no_record.host.record_3c = nullptr;
    EXPECT_EQ(error_of([&] { aim_view_thrown_point(no_record.host); }),
              "Aim-view thrown point 002497c0: host record_3c required");
}

TEST(AimViewMuzzleFrame, OneUnitAheadOfTheCamera) {
    // Row 1 is not of unit length and has a w of 0.25, so the result shows a plain four-component
    // sum, (1, 2, 3, 1) + (0.5, 0.5, 0, 0.25), with no rescaling.
    const CombatMatrix camera{{{0, 0, 1, 0}, {0.5f, 0.5f, 0, 0.25f}, {0, 1, 0, 0}, {1, 2, 3, 1}}};
    const CombatMatrix muzzle = aim_view_muzzle_frame(camera);
    EXPECT_EQ(muzzle[0], camera[0]);
    EXPECT_EQ(muzzle[1], camera[1]);
    EXPECT_EQ(muzzle[2], camera[2]);
    EXPECT_EQ(muzzle[3], (CombatPoint{1.5f, 2.5f, 3, 1.25f}));
}

}  // namespace aim_view_test
