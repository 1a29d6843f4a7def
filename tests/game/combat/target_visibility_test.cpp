/*
 * Tests a cache of who can see whom, with one record for each pair of slots in a list of 30
 * actors. A question finds both slots, answers from the pair's record where it may, and otherwise
 * tries smoke, then a line of sight query, and keeps the outcome for 40 frames. The answer is the
 * blocker's handle; 0 means a clear view, but also a pair that cannot be asked about or is not
 * blocked long enough. Level fakes the host, Table joins it to a new cache, and Model restates the
 * rules for a random comparison.
 */
#include "target_visibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"

namespace target_visibility_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kWall = 0xB0000007;
constexpr std::uint64_t kSmoke = 0xC0000001;

// A level of actors standing on the x axis (actor k at x = 10 k). A blocked
// pair's line ends on a wall halfway between them; the host counts the
// queries and records what it was asked.
struct Level {
    // Pairs go in with the smaller handle first, as key() builds them; the reverse order would not
    // be found.
    std::set<std::pair<std::uint64_t, std::uint64_t>> walls;
    std::set<std::pair<std::uint64_t, std::uint64_t>> smoke;
    std::set<std::uint64_t> players;
    std::set<std::uint64_t> own_eye;
    int queries = 0;
    int smoke_tests = 0;
    std::vector<std::string> calls;
    std::vector<LosServiceRequest> requests;
    VisibilityHost host;

    static CombatPoint eye(std::uint64_t actor) {
        return {10.0f * static_cast<float>(actor), 0.0f, 1.5f, 1.0f};
    }
    static std::pair<std::uint64_t, std::uint64_t> key(std::uint64_t a, std::uint64_t b) {
        return {std::min(a, b), std::max(a, b)};
    }
    // Undoes eye(): x 20 gives actor 2. It holds just for points made by eye().
    std::uint64_t actor_at(const CombatPoint& eye_point) const {
        return static_cast<std::uint64_t>(eye_point[0] / 10.0f);
    }

    // The callbacks hold this Level's address, so a copied Level would go on using the first one's
    // sets and counters.
    Level() {
        host.player_controlled = [this](std::uint64_t a) { return players.count(a) != 0; };
        host.byte_14 = [this](std::uint64_t a) { return own_eye.count(a) != 0; };
        host.eye_bc = [this](std::uint64_t a) {
            calls.push_back("eye " + std::to_string(a));
            return eye(a);
        };
        host.actor_class = [](std::uint64_t a) { return a == 3; };
        host.actor_region = [](std::uint64_t) -> std::optional<std::uint64_t> { return 77; };
        host.seed_los_region = [this](std::uint64_t region) {
            calls.push_back("region " + std::to_string(region));
        };
        host.smoke_blocker = [this](const CombatPoint& from, const CombatPoint& to) {
            ++smoke_tests;
            return smoke.count(key(actor_at(from), actor_at(to))) ? kSmoke : 0;
        };
        host.los = [this](const LosServiceRequest& request) {
            ++queries;
            requests.push_back(request);
            LosServiceResult result;
            const auto [a, b] = request.exclusions;
            if (walls.count(key(a, b))) {
                result.hit = 1;
                result.point = {5.0f * static_cast<float>(a + b), 0.0f, 1.5f, 1.0f};
                result.object = kWall;
            }
            return result;
        };
    }
};

struct Table {
    TargetVisibility table;
    Level level;
    explicit Table(int actors = 6) {
        // Actor k lands in slot k - 1, so pair_record(table, 0, 1) is the record of actors 1 and
        // 2.
        for (int k = 1; k <= actors; ++k) table.list.add(static_cast<std::uint64_t>(k));
    }
    std::uint64_t ask(std::uint64_t a, std::uint64_t b, std::int32_t min_age, std::int32_t frame,
                      bool fresh = false) {
        return target_visibility(table, a, b, min_age, fresh, frame, level.host);
    }
};

TEST(TargetVisibility, MinimumAgeHoldsBackABlockedAnswer) {
    Table now;
    now.level.walls.insert({1, 2});
    EXPECT_EQ(now.ask(1, 2, 0, 0), kWall);
    EXPECT_EQ(now.level.queries, 1);

    Table later;
    later.level.walls.insert({1, 2});
    // A new pair counts as blocked since frame 0. At frame 49 the age test gives 49 - 50 = -1,
    // which is before 0, so the answer is 0; at frame 50 it passes.
    for (int frame = 0; frame < 50; ++frame) EXPECT_EQ(later.ask(1, 2, 50, frame), 0u) << frame;
    EXPECT_EQ(later.level.queries, 0);  // not blocked long enough: the level is not asked
    EXPECT_EQ(later.ask(1, 2, 50, 50), kWall);
    EXPECT_EQ(later.level.queries, 1);
    // The answer is reused, not asked again, within its refresh window.
    EXPECT_EQ(later.ask(2, 1, 50, 70), kWall);
    EXPECT_EQ(later.level.queries, 1);
    // The query at 50 expires at 90 and is refreshed once fewer than 20 frames remain: 90 - 20 =
    // 70 still reuses it, 71 does not. Asking as (2, 1) reaches the same record as (1, 2).
    EXPECT_EQ(later.ask(2, 1, 50, 71), kWall);
    EXPECT_EQ(later.level.queries, 2);
}

TEST(TargetVisibility, AClearAnswerHoldsFortyFramesWithoutAQuery) {
    Table t;
    EXPECT_EQ(t.ask(1, 2, 0, 10), 0u);
    const VisibilityPair& record = pair_record(t.table, 0, 1);
    // Expiry and since are both 10 + 40 = 50. A since that lies ahead keeps the pair from counting
    // as blocked before then.
    EXPECT_EQ(record, (VisibilityPair{50, 50, 0, 1, 0}));
    t.level.walls.insert({1, 2});  // the line closes at once, but the clear answer stands
    // From frame 31 the record is due for a refresh, but since is still ahead, so 0 comes back
    // before any query.
    for (int frame = 11; frame < 50; ++frame) EXPECT_EQ(t.ask(1, 2, 0, frame), 0u) << frame;
    EXPECT_EQ(t.level.queries, 1);
    EXPECT_EQ(t.ask(1, 2, 0, 50), kWall);
    EXPECT_EQ(t.level.queries, 2);
    // Blocked since the clear answer ran out; a fresh ask queries again.
    EXPECT_EQ(pair_record(t.table, 0, 1).since, 50);
    // Without fresh the record, good until 90, would be reused at 51.
    EXPECT_EQ(t.ask(1, 2, 0, 51, true), kWall);
    EXPECT_EQ(t.level.queries, 3);
}

TEST(TargetVisibility, SmokeBlocksWithoutALineOfSightQuery) {
    Table t;
    t.level.smoke.insert({1, 2});
    EXPECT_EQ(t.ask(1, 2, 0, 5), kSmoke);
    EXPECT_EQ(t.level.queries, 0);
    EXPECT_EQ(t.level.smoke_tests, 1);
    // Smoke is kept for the same 40 frames, 5 + 40 = 45, and since stays at its starting 0.
    EXPECT_EQ(pair_record(t.table, 0, 1), (VisibilityPair{45, 0, kSmoke, 0, 0}));
}

TEST(TargetVisibility, AHitBeyondTheTargetDoesNotBlock) {
    Table t;
    t.level.host.los = [](const LosServiceRequest&) {
        LosServiceResult result;
        result.hit = 1;
        // The query runs 250 units although the eyes stand 10 apart, so a hit has to be compared
        // with the target's distance: here 15 against 10.
        result.point = {25.0f, 0.0f, 1.5f, 1.0f};  // past actor 2 at x = 20
        result.object = kWall;
        return result;
    };
    EXPECT_EQ(t.ask(1, 2, 0, 0), 0u);
    EXPECT_EQ(pair_record(t.table, 0, 1).clear, 1);
}

TEST(TargetVisibility, ThePlayerWithoutItsOwnEyeIsLookedAt) {
    struct Case {
        std::set<std::uint64_t> players;
        std::set<std::uint64_t> own_eye;
        std::uint64_t looker;
    };
    // Actor 3 asks about actor 4 in each case. The roles swap when 3 is a player without its own
    // eye or 4 is a player with one.
    const Case cases[] = {
        {{}, {}, 3},         // no player: the viewer looks
        {{3}, {}, 4},        // a player viewer without its own eye is looked at
        {{3}, {3}, 3},       // ... with it, it looks
        {{4}, {4}, 4},       // a player target with its own eye looks
        {{4}, {}, 3},
    };
    for (const Case& c : cases) {
        Table t;
        t.level.players = c.players;
        t.level.own_eye = c.own_eye;
        t.ask(3, 4, 0, 0);
        ASSERT_EQ(t.level.requests.size(), 1u);
        const LosServiceRequest& request = t.level.requests[0];
        const std::uint64_t other = c.looker == 3 ? 4 : 3;
        EXPECT_EQ(request.from, Level::eye(c.looker));
        EXPECT_EQ(request.exclusions, (std::array<std::uint64_t, 2>{c.looker, other}));
        EXPECT_EQ(request.delta, (CombatPoint{c.looker == 3 ? 250.0f : -250.0f, 0, 0, 0}));
        EXPECT_EQ(request.flags, 4u);
        // The target's eye is read first; actor 3's region is seeded only when it looks.
        std::vector<std::string> expected{"eye " + std::to_string(other),
                                          "eye " + std::to_string(c.looker)};
        if (c.looker == 3) expected.push_back("region 77");
        EXPECT_EQ(t.level.calls, expected);
    }
}

TEST(TargetVisibility, UnlistedSameOrBothPlayersAnswerNothing) {
    Table t(3);
    t.level.walls = {{1, 2}, {1, 3}, {1, 9}};
    // Zero also means a clear view, so the walls and the query count below are what show that
    // these asks stopped early.
    EXPECT_EQ(t.ask(1, 9, 0, 0), 0u);
    EXPECT_EQ(t.ask(1, 1, 0, 0), 0u);
    EXPECT_EQ(t.ask(0, 1, 0, 0), 0u);
    t.level.players = {1, 2};
    EXPECT_EQ(t.ask(1, 2, 0, 0), 0u);
    EXPECT_EQ(t.level.queries, 0);
    EXPECT_EQ(t.ask(1, 3, 0, 0), kWall);
}

TEST(TargetVisibility, ListRefusesTheThirtyFirstAndASecondAdd) {
    TargetVisibility table;
    for (std::uint64_t k = 1; k <= 30; ++k) ASSERT_TRUE(table.list.add(k)) << k;
    EXPECT_FALSE(table.list.add(31));
    EXPECT_FALSE(table.list.add(7));
    EXPECT_EQ(table.list.index_of(7), 6u);
    EXPECT_EQ(table.list.index_of(0), std::nullopt);
    table.remove(7);
    // A freed slot holds 0, so looking up 0 finds the gap, and the next add fills it.
    EXPECT_EQ(table.list.index_of(0), 6u);
    EXPECT_TRUE(table.list.add(31));
    EXPECT_EQ(table.list.index_of(31), 6u);
}

TEST(TargetVisibility, ANewcomerInAFreedSlotStartsWithoutHistory) {
    Table t;
    t.level.walls = {{2, 3}, {3, 4}};
    EXPECT_EQ(t.ask(2, 3, 0, 100), kWall);
    EXPECT_EQ(t.ask(3, 4, 0, 100), kWall);
    EXPECT_EQ(t.ask(1, 2, 0, 100), 0u);
    t.table.remove(3);
    EXPECT_EQ(t.table.list.slots[2], 0u);
    // Removal zeroes the two times and leaves the blocker. That is enough, because any frame from
    // 0 on has reached expiry 0 and the old wall is no longer answered.
    EXPECT_EQ(pair_record(t.table, 1, 2), (VisibilityPair{0, 0, kWall, 0, 0}));
    EXPECT_EQ(pair_record(t.table, 2, 3), (VisibilityPair{0, 0, kWall, 0, 0}));
    EXPECT_EQ(pair_record(t.table, 0, 1).expiry, 140);  // other pairs keep theirs
    t.table.remove(99);                                 // unlisted: ignored
    ASSERT_TRUE(t.table.list.add(9));
    EXPECT_EQ(t.table.list.index_of(9), 2u);
    const int before = t.level.queries;
    EXPECT_EQ(t.ask(2, 9, 0, 101), 0u);  // asked anew, not the wall of the old pair
    EXPECT_EQ(t.level.queries, before + 1);
}

TEST(TargetVisibility, AnActorMovedToAnotherSlotIsFoundThere) {
    Table t;
    t.level.walls = {{3, 4}};
    EXPECT_EQ(t.ask(3, 4, 0, 10), kWall);  // 3 in slot 2, 4 in slot 3
    t.table.remove(2);
    t.table.remove(3);
    // Slots 1 and 2 are both free, and add takes the lower one.
    ASSERT_TRUE(t.table.list.add(3));  // now in slot 1
    EXPECT_EQ(t.table.list.index_of(3), 1u);
    EXPECT_EQ(t.ask(3, 4, 0, 11), kWall);
    EXPECT_EQ(pair_record(t.table, 1, 3).expiry, 51);  // the pair of the new slot
    EXPECT_EQ(pair_record(t.table, 2, 3).expiry, 0);   // the old slot's history is gone
    // A slot the session clears by hand is not trusted either.
    t.table.list.slots[1] = 0;
    EXPECT_EQ(t.ask(3, 4, 0, 12), 0u);
}

TEST(TargetVisibility, PairRecordsFormATriangle) {
    TargetVisibility table;
    std::set<const VisibilityPair*> seen;
    for (int i = 0; i < 30; ++i)
        for (int j = i + 1; j < 30; ++j) seen.insert(&pair_record(table, i, j));
    EXPECT_EQ(seen.size(), 435u);
    EXPECT_EQ(&pair_record(table, 0, 1), &table.pairs[0]);
    // Row 0 holds (0, 1) to (0, 29) in entries 0 to 28, so row 1 starts at 29. That makes 30 * 29
    // / 2 = 435 records, the last at 434.
    EXPECT_EQ(&pair_record(table, 1, 2), &table.pairs[29]);
    EXPECT_EQ(&pair_record(table, 28, 29), &table.pairs[434]);
    for (auto [i, j] : {std::pair{3, 3}, {4, 2}, {0, 30}, {-1, 2}})
        EXPECT_EQ(error_of([&] { pair_record(table, i, j); }),
                  "Target visibility: pair outside the table")
            << i << "," << j;
}

TEST(TargetVisibility, ErrorsNameTheMissingOperationOrTheBadValue) {
    Table t;
    t.level.host.los = nullptr;
    EXPECT_EQ(error_of([&] { t.ask(1, 2, 0, 0); }),
              "Target visibility: host function not supplied: los");
    Table nan;
    nan.level.host.eye_bc = [](std::uint64_t a) {
        return CombatPoint{a == 2 ? std::nanf("") : 0.0f, 0, 0, 1};
    };
    EXPECT_EQ(error_of([&] { nan.ask(1, 2, 0, 0); }), "Target visibility: nonfinite arithmetic");
    // The fourth component is left out of the sum, as 9 + 16 = 25 below shows, but it still has to
    // be finite.
    EXPECT_EQ(error_of([&] { squared_distance({0, 0, 0, 0}, {0, 0, 0, INFINITY}); }),
              "Target visibility: nonfinite arithmetic");
    EXPECT_EQ(squared_distance({1, 2, 3, 0}, {4, 6, 3, 9}), 25.0f);
}

TEST(TargetVisibility, EyesAtOnePointSeeEachOtherWithoutAQuery) {
    Table t;
    t.level.walls.insert({1, 2});
    t.level.host.eye_bc = [](std::uint64_t) { return CombatPoint{3.0f, 4.0f, 1.5f, 1.0f}; };
    EXPECT_EQ(t.ask(1, 2, 0, 10), 0u);
    EXPECT_EQ(t.level.queries, 0);
    EXPECT_EQ(pair_record(t.table, 0, 1), (VisibilityPair{50, 50, 0, 1, 0}));
}

// The cache rules spelled out per pair of actors, without the triangle.
struct Model {
    struct Entry {
        std::int64_t expiry = 0, since = 0;
        std::uint64_t blocker = 0;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> entries;
    int queries = 0;

    std::uint64_t ask(const Level& level, std::uint64_t a, std::uint64_t b, std::int32_t min_age,
                      bool fresh, std::int64_t frame) {
        Entry& e = entries[Level::key(a, b)];
        const auto answer = [&]() -> std::uint64_t {
            // The blocker counts from since + min_age up to, but not including, expiry.
            return (frame - min_age < e.since || frame >= e.expiry) ? 0 : e.blocker;
        };
        if (!fresh && e.expiry - 20 >= frame) return answer();
        // This test applies to a fresh ask too: fresh skips the reuse above but not the wait for a
        // blocked pair to age.
        if (frame - min_age < e.since) return 0;
        ++queries;
        e.expiry = frame + 40;
        if (level.walls.count(Level::key(a, b))) {
            e.blocker = kWall;
            // The start of a block is not moved later. A clear answer at 10 sets since to 50, and
            // a wall found at 60 keeps 50, so the age goes on growing across refreshes.
            e.since = std::min(e.since, frame);
        } else {
            e.blocker = 0;
            e.since = frame + 40;
        }
        return answer();
    }
};

TEST(TargetVisibility, RandomSequencesAgreeWithThePerPairModel) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        Table t(5);
        Model model;
        std::int32_t frame = 0;
        for (int step = 0; step < 600; ++step) {
            frame += static_cast<std::int32_t>(random() % 4);
            const std::uint64_t a = 1 + random() % 5, b = 1 + random() % 5;
            if (random() % 8 == 0) {
                // key() sorts its arguments, so the order in which the two random calls run does
                // not matter. Equal handles give a wall that is not asked about, since a == b is
                // skipped below.
                const auto k = Level::key(1 + random() % 5, 1 + random() % 5);
                if (!t.level.walls.erase(k)) t.level.walls.insert(k);
            }
            if (a == b) continue;
            const auto min_age = static_cast<std::int32_t>(random() % 3 == 0 ? 0 : random() % 60);
            const bool fresh = random() % 10 == 0;
            ASSERT_EQ(t.ask(a, b, min_age, frame, fresh),
                      model.ask(t.level, a, b, min_age, fresh, frame))
                << "seed " << seed << " step " << step;
            // Equal query counts catch a refresh made too early or too late even where the answers
            // agree.
            ASSERT_EQ(t.level.queries, model.queries) << "seed " << seed << " step " << step;
        }
    }
}

}  // namespace target_visibility_test
