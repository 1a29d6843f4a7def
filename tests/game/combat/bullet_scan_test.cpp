/*
 * Runs scan_bullet and object_bullet_candidates against small hand-made hosts and checks which
 * candidates reach the hit callback, in what order, and which events come out. A Scan fixture
 * holds the candidate list, the host callables, the request and the recorded results. A test edits
 * those fields first and then calls run(), since the callables read the fixture only when they are
 * asked. The scan takes its geometry from installed state outside the fixture, so each scanning
 * test keeps a ScopedBulletGeometry alive around the run. The last test needs neither and passes
 * listed objects straight to object_bullet_candidates.
 */
#include "bullet_scan.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "bullet_test_geometry.h"
#include "error_text.h"
#include "weapon_records_fixture.h"

namespace bullet_scan_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kShooter = 0x100000;
constexpr std::uint64_t kTarget = 0x100009;

// A candidate on the flight line at distance y with radius 1.
BulletCandidate at(std::uint64_t handle, float y, float x = 0.0f) {
    BulletCandidate c;
    c.handle = handle;
    // Two corner points of four floats each, 2 apart on x; the test geometry takes half that
    // length as the radius.
    c.bounds = {-1, 0, 0, 1, 1, 0, 0, 1};
    c.position = {x, y, 0, 1};
    return c;
}

// The host callables capture this and request.record points into records, so a Scan has to stay
// where it was built: the callables of a copy would still read and write the first one.
struct Scan {
    test::WeaponRecords records;
    std::vector<BulletCandidate> candidates;
    std::vector<std::uint64_t> handed;
    std::vector<float> damages;
    std::function<std::uint8_t(std::uint64_t, BulletHitRequest&)> on_hit;
    bool player_controlled = false;
    BulletPoolHost host;
    BulletHitRequest request;
    std::vector<BulletEvent> events;

    Scan() {
        // Damage falls from 100 at range 0 to 0 at range 100, so in between it is simply 100 minus
        // the range.
        records.i32(0, weapon_field::kRangeNear, 0)
            .i32(0, weapon_field::kRangeMid, 100)
            .i32(0, weapon_field::kRangeFar, 200)
            .i32(0, weapon_field::kDamageNear, 100)
            .i32(0, weapon_field::kDamageMid, 0);
        host.candidates = [this] { return candidates; };
        // The node number becomes the y of the aim point, so a test picks the aim distance through
        // target_node.
        host.aim_point = [](std::uint64_t, std::int32_t node) {
            return CombatPoint{0, static_cast<float>(node), 0, 1};
        };
        // Both lists are filled before on_hit runs, so damages keeps the value the scan passed in
        // even if on_hit changes the request. Without an on_hit the answer is 0, a near miss.
        host.hit = [this](std::uint64_t victim, BulletHitRequest& r) -> std::uint8_t {
            handed.push_back(victim);
            damages.push_back(r.damage);
            return on_hit ? on_hit(victim, r) : 0;
        };
        host.player_controlled = [this](std::uint64_t) { return player_controlled; };
        request.shooter = kShooter;
        // An identity frame puts the bullet at the origin flying along y, so a candidate's y is
        // its distance.
        request.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        // With radius 1 this reaches any y above 0 and below 51, because the test geometry
        // compares y - radius with the step.
        request.step = 50.0f;
        request.record = &records.database.records[0];
        request.traveled = 10.0f;
        request.hit = 1;
    }
    void run() { scan_bullet(request, 7, host, events); }
};

TEST(BulletScan, NearestFirstAndEqualDistancesInListOrder) {
    test::ScopedBulletGeometry geometry;
    Scan s;
    // The shooter at 1 would pass the geometry but is left out by its handle, and 60 is out of
    // reach since 60 - 1 is not below 50. The one at x 0.5 still counts, as 0.25 is less than the
    // squared radius 1.
    s.candidates = {at(0x100001, 20), at(kShooter, 1), at(0x100002, 10), at(0x100003, 20, 0.5f),
                    at(0x100004, 60)};
    s.player_controlled = true;
    s.run();
    EXPECT_EQ(s.handed, (std::vector<std::uint64_t>{0x100002, 0x100001, 0x100003}));
    // Band damage of distance + traveled: 100 - (d + 10).
    EXPECT_EQ(s.damages, (std::vector<float>{80, 70, 70}));
    // Each of the three near misses gives a kind 2 event followed by a kind 3 event, the latter
    // because player_controlled answers true.
    ASSERT_EQ(s.events.size(), 6u);
    EXPECT_EQ(s.events[0].kind, 2);
    EXPECT_EQ(s.events[0].bullet, 7u);
    EXPECT_EQ(s.events[0].distance, 10.0f);
    EXPECT_EQ(s.events[0].code, 0);
    EXPECT_EQ(s.events[0].amount, 80.0f);
    EXPECT_EQ(s.events[1].kind, 3);
    EXPECT_EQ(s.events[1].object, 0x100002u);
    EXPECT_EQ(s.request.hit_code, 0);
    EXPECT_EQ(s.request.victim, 0u);
}

// A host that lends its list without a copy is read through the view; the
// copying member is not asked then.
TEST(BulletScan, TheCandidateViewServesInsteadOfTheCopy) {
    test::ScopedBulletGeometry geometry;
    Scan s;
    const std::vector<BulletCandidate> lent = {at(0x100002, 10), at(0x100001, 20)};
    int copies = 0;
    // Besides counting, this returns an empty list, so a scan that used it would also fail the
    // check on handed.
    s.host.candidates = [&] {
        ++copies;
        return std::vector<BulletCandidate>{};
    };
    s.host.candidate_view = [&] { return std::span<const BulletCandidate>(lent); };
    s.run();
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(s.handed, (std::vector<std::uint64_t>{0x100002, 0x100001}));
}

TEST(BulletScan, PenetrationDecidesHowManyActorsAHitReaches) {
    struct Case {
        std::int32_t penetration;
        std::int32_t lowered_by;
        std::size_t handed;
    };
    // With 0 the first hit ends the scan. Starting at 2 and losing 1 per hit leaves 1 after the
    // first actor and 0 after the second, so the third is not reached. Left at 2, the bullet
    // reaches all three.
    for (const Case c : {Case{0, 0, 1}, Case{2, 1, 2}, Case{2, 0, 3}}) {
        SCOPED_TRACE(c.penetration * 10 + c.lowered_by);
        test::ScopedBulletGeometry geometry;
        Scan s;
        s.candidates = {at(0x100001, 2), at(0x100002, 3), at(0x100003, 4)};
        s.request.penetration = c.penetration;
        // The request arrives by reference, so the lowered penetration is what the scan sees when
        // it decides whether to go on.
        s.on_hit = [&c](std::uint64_t, BulletHitRequest& r) -> std::uint8_t {
            r.penetration -= c.lowered_by;
            return 1;
        };
        s.run();
        EXPECT_EQ(s.handed.size(), c.handed);
        EXPECT_EQ(s.events.size(), c.handed);  // kind 2 only: hits are no near misses
    }
}

TEST(BulletScan, ATargetPassedAfterAFailedRollIsReportedAndTheScanGoesOn) {
    test::ScopedBulletGeometry geometry;
    Scan s;
    s.request.target = kTarget;
    s.request.target_node = 5;  // the aim point lies at 5
    s.request.hit = 0;
    s.request.damage = 12.5f;
    s.player_controlled = true;
    // The target's own position, 40, is within the step, yet it is never handed to hit. Its event
    // carries the aim point's distance 5 and so comes before the actor at 30.
    s.candidates = {at(kTarget, 40), at(0x100001, 30)};
    s.on_hit = [](std::uint64_t, BulletHitRequest&) -> std::uint8_t { return 2; };
    s.run();
    EXPECT_EQ(s.handed, (std::vector<std::uint64_t>{0x100001}));
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].object, kTarget);
    EXPECT_EQ(s.events[0].distance, 5.0f);
    EXPECT_EQ(s.events[0].code, -1);
    EXPECT_EQ(s.events[0].amount, 12.5f);  // the damage the request carried
    EXPECT_EQ(s.events[1].kind, 3);
    EXPECT_EQ(s.events[2].code, 2);
}

TEST(BulletScan, TwentyCandidatesAreHandedOnAndMoreAreOmittedWithOneLine) {
    for (const std::size_t count : {std::size_t{20}, std::size_t{25}}) {
        SCOPED_TRACE(count);
        test::ScopedBulletGeometry geometry;
        Scan s;
        // Listed farthest first, so the kept ones are the first 20 listed.
        for (std::size_t i = 0; i < count; ++i)
            s.candidates.push_back(at(0x100001 + i, 40.0f - static_cast<float>(i)));
        // The captured text is fetched before the first ASSERT, so an early return cannot leave
        // the capture running.
        testing::internal::CaptureStdout();
        s.run();
        const std::string printed = testing::internal::GetCapturedStdout();
        // Distances run down from 40, so index 19 lies at 21 and comes first once sorted, and
        // index 0 comes last. With 25 listed, the five dropped ones at 20 to 16 are nearer than
        // all that are kept: the limit applies in list order, before sorting.
        ASSERT_EQ(s.handed.size(), 20u);
        EXPECT_EQ(s.handed.front(), 0x100001u + 19);
        EXPECT_EQ(s.handed.back(), 0x100001u);
        EXPECT_EQ(printed, count == 20 ? ""
                                       : "Bullet scan: a 21st candidate (the original prints a "
                                         "diagnostic and omits it)\n");
    }
}

TEST(BulletScan, MissingPiecesAreNamed) {
    struct Case {
        const char* name;
        bool inverse;
        bool test;
        std::function<void(Scan&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"inverse", false, false, [](Scan&) {},
         "Bullet scan: the frame inverse of the actor physics (tovik::rigid_inverse) is not built"},
        {"test", true, false, [](Scan&) {},
         "Bullet scan: the candidate test of the actor physics (tovik::bullet_candidate_test) is "
         "not built"},
        {"list", true, true, [](Scan& s) { s.host.candidates = nullptr; },
         "Bullet scan: no world object list"},
        {"null", true, true, [](Scan& s) { s.candidates = {at(0, 3)}; },
         "Bullet scan: null candidate"},
        {"eye", true, true,
         [](Scan& s) {
             // The aim point is only needed once a target is designated, so this case has to set
             // one as well.
             s.host.aim_point = nullptr;
             s.request.target = 0x100001;
         },
         "Bullet scan: no designated-target eye (+c0)"},
        {"record", true, true, [](Scan& s) { s.request.record = nullptr; },
         "Bullet scan: no weapon record"},
        {"hit", true, true, [](Scan& s) { s.host.hit = nullptr; },
         "Bullet scan: no hit entry (+104)"},
        {"controller", true, true, [](Scan& s) { s.host.player_controlled = nullptr; },
         "Bullet scan: no controller query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each flag installs or withholds one function. The "test" case keeps the inverse, since
        // its absence would be reported first.
        test::ScopedBulletGeometry geometry(
            BulletScanGeometry{c.inverse ? &test::test_rigid_inverse : nullptr,
                               c.test ? &test::test_candidate_test : nullptr});
        Scan s;
        // Set before change runs, so the "null" case can replace the list; the others need this
        // reachable candidate to get as far as the hit.
        s.candidates = {at(0x100001, 3)};
        c.change(s);
        EXPECT_EQ(error_of([&] { s.run(); }), c.message);
    }
}

TEST(ObjectBulletCandidates, OnlyObjectsStillCarryingTheirListedIdWithBounds) {
    ObjectCandidateHost host;
    host.object_id = [](std::uint64_t handle) { return handle == 0xB0000002 ? 9 : 1; };
    host.bounds = [](std::uint64_t handle) -> std::optional<std::pair<CombatPoint, CombatPoint>> {
        if (handle == 0xB0000003) return std::nullopt;
        return std::pair{CombatPoint{1, 2, 3, 4}, CombatPoint{5, 6, 7, 8}};
    };
    host.position = [](std::uint64_t handle) {
        return CombatPoint{static_cast<float>(handle & 0xF), 0, 0, 1};
    };
    // The zero handle would get a matching id and bounds from this host, so only the handle itself
    // rules it out. The third entry now answers id 9 instead of 1, and the fourth has no bounds.
    const std::vector<ListedObject> listed = {
        {0xB0000001, 1}, {0, 1}, {0xB0000002, 1}, {0xB0000003, 1}, {0xB0000004, 1}};
    const auto candidates = object_bullet_candidates(listed, host);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].handle, 0xB0000001u);
    EXPECT_EQ(candidates[0].bounds, (std::array<float, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(candidates[1].handle, 0xB0000004u);
    EXPECT_EQ(candidates[1].position, (CombatPoint{4, 0, 0, 1}));

    for (const auto& [field, message] :
         std::vector<std::pair<int, std::string>>{{0, "Bullet scan: no object +c"},
                                                  {1, "Bullet scan: no bounds (+88)"},
                                                  {2, "Bullet scan: no position (+e4)"}}) {
        // A fresh copy per round, so just one callable is missing at a time.
        ObjectCandidateHost partial = host;
        if (field == 0) partial.object_id = nullptr;
        if (field == 1) partial.bounds = nullptr;
        if (field == 2) partial.position = nullptr;
        EXPECT_EQ(error_of([&] { object_bullet_candidates(listed, partial); }), message);
    }
}

}  // namespace bullet_scan_test
