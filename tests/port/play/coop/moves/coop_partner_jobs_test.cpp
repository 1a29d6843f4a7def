/*
 * Runs the partner jobs against a host made of lambdas and a small node graph, then compares the
 * log text and the recorded host calls. A test sets plain fields such as the current node, the
 * flags or the action word, and the lambdas report those values when a job asks. The frame number
 * is handed in with each call, so time moves only as a test says. The hold, errand and order
 * records outlive a call, so several calls in a row can play out one sequence.
 */
#include "coop_partner_jobs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "coop_test_level.h"
#include "error_text.h"

namespace coop_partner_jobs_test {
namespace {

using tovik::CoopPartnerJobs;
using tovik::NpcVec4;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;
using tovik::test::error_of;

// A partner at (0, 0, 0) among a few linked nodes, with a controller that
// records what it was told.
struct JobsPartner {
    CoopTestLevel level;
    tovik::CoopPartnerJobsHost host;
    tovik::CoopPartnerHold hold;
    std::ostringstream out;
    // Host calls in the order they came; routes are recorded by node index (0 to 3), while the log
    // text names nodes by id (500 to 503).
    std::vector<std::string> calls;
    bool waits = false;
    // A value of -1 stands for no node, so a fresh partner has neither a current nor a pending
    // route node.
    std::int32_t current = -1, pending = -1;
    std::uint32_t flags = 0;
    std::uint32_t action = 7;
    std::vector<std::string> tickers;
    NpcVec4 partner = coop_point(0, 0, 0);

    JobsPartner() {
        // The order of the add_node calls fixes the indices: a is 0, b is 1, c is 2 and far is 3.
        // The tests below use these numbers directly.
        const auto a = level.add_node(2, 0, 0, 500);  // within 3.0
        const auto b = level.add_node(5, 0, 0, 501);  // nearer than c
        const auto c = level.add_node(-8, 0, 0, 502);
        const auto far = level.add_node(40, 0, 0, 503);
        level.link(a, far);
        level.link(b, far);
        level.link(c, far);
        // The lambdas capture this and read the fields at call time, so a field changed between
        // two jobs takes effect at once. The struct must stay where it was built, since a copy's
        // host would still point at the first one.
        host.resume_movement = [this] { calls.push_back("resume"); };
        host.waits_for_route_start = [this] { return waits; };
        host.current_route_node = [this] { return current; };
        host.pending_route_node = [this] { return pending; };
        host.route_flags = [this] { return flags; };
        host.route_to_node = [this](std::int32_t n) {
            calls.push_back("route " + std::to_string(n));
        };
        host.reset_path_distance = [this] { calls.push_back("reset path"); };
        host.stop_movement = [this] { calls.push_back("stop"); };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        host.nearest_nav_node = [](const NpcVec4&) { return 0; };
        host.crawl_only_node = [](std::int32_t) { return false; };
        // The level answers whether a line is clear and the host is asked whether it is blocked,
        // hence the negation.
        host.segment_blocked = [this](const NpcVec4& a2, const NpcVec4& b2) {
            return !level.host().clear_line(a2, b2);
        };
        // A point with x over 100 gets region -1, which the route point test turns down; other
        // points get region 3.
        host.route_region = [](const NpcVec4& p) { return p[0] > 100 ? -1 : 3; };
        host.buddy_latch = [] { return false; };
        host.box_pair_busy = [](std::int32_t) { return false; };
        host.status_word = [] { return 0u; };
        host.action_word = [this] { return action; };
        host.post_ticker = [this](const std::string& t) { tickers.push_back(t); };
    }
    // Builds a new bundle for one job at the given frame. The job changes this struct's own hold,
    // which is how a release shows up in p.hold after the call.
    CoopPartnerJobs jobs(std::uint32_t frame) {
        return CoopPartnerJobs{level.graph, host, hold, frame, partner, 3.0f, out};
    }
};

TEST(CoopPartnerJobs, ADeferredHoldReleaseIsLoggedOnce) {
    JobsPartner p;
    // With no hold set there is nothing to release, so the host is not even told to resume.
    tovik::coop_release_hold(p.jobs(1));
    EXPECT_TRUE(p.calls.empty());
    p.hold.holding = true;
    p.waits = true;
    // Frames 10, 11 and 12 are all deferred, but only frame 10 may write the line.
    for (std::uint32_t f = 10; f < 13; ++f) tovik::coop_release_hold(p.jobs(f));
    EXPECT_TRUE(p.hold.holding);
    p.waits = false;
    tovik::coop_release_hold(p.jobs(13));
    EXPECT_FALSE(p.hold.holding);
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) hold release deferred at frame 10: ResumeMovement "
              "(0014d470) waits for a route start (path +60 bit 3)\n"
              "Coop partner (port-only) hold released at frame 13\n");
    p.out.str("");
    // The release line belongs to a deferral that was logged. A hold released at the first try, as
    // here at frame 20, ends without a word.
    p.hold.holding = true;
    tovik::coop_release_hold(p.jobs(20));
    EXPECT_EQ(p.out.str(), "");
}

TEST(CoopPartnerJobs, RouteStartAndItsReseating) {
    JobsPartner p;
    EXPECT_EQ(tovik::coop_partner_route_start(p.jobs(1)), 0);  // the nearest Nav node
    p.current = 2;
    EXPECT_EQ(tovik::coop_partner_route_start(p.jobs(1)), 2);
    p.current = -1;
    p.pending = 1;
    // The pending node counts only while flag 0x4 is set; without it the choice falls back to the
    // nearest Nav node, 0.
    EXPECT_EQ(tovik::coop_partner_route_start(p.jobs(1)), 0);  // flags say it is stale
    p.flags = 0x4;
    EXPECT_EQ(tovik::coop_partner_route_start(p.jobs(1)), 1);
    // Index 99 is past the four nodes, so it is dropped in spite of the flag and the nearest node
    // is used again.
    p.pending = 99;
    EXPECT_EQ(tovik::coop_partner_route_start(p.jobs(1)), 0);

    // Node 0 lies within 3.0: never reseated.
    p.flags = 0;
    tovik::coop_reseat_route_start(p.jobs(5), "the crumb was given up");
    EXPECT_EQ(p.out.str(), "");
    // Nodes 0 and 1 lie behind a wall: from node 3 the reseat takes node 2.
    p.level.walls.push_back({1, -1, 1, 1});
    // Node 3 is 40 away, so a reseat is wanted. Nodes 0 and 1, at 2 and 5, have no clear line,
    // which leaves node 2 at a distance of 8.
    p.current = 3;
    tovik::coop_reseat_route_start(p.jobs(6), "no route to the crumb");
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) route start reseated at frame 6 (no route to the crumb): "
              "from 503 to node 502, 8 from the partner (0, 0, 0)\n");
    // This also proves that the earlier call at frame 5 sent no route.
    EXPECT_EQ(p.calls, (std::vector<std::string>{"route 2"}));
    // Finding the current route start again writes nothing.
    p.out.str("");
    p.current = 2;
    tovik::coop_reseat_route_start(p.jobs(7), "no route to the crumb");
    EXPECT_EQ(p.out.str(), "");
    // The second wall closes the other side and cuts off node 2 as well, so no node within 20 has
    // a clear line.
    p.level.walls.push_back({-1, -1, -1, 1});
    tovik::coop_reseat_route_start(p.jobs(8), "the partner respawned");
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) route start not reseated at frame 8 (the partner "
              "respawned): no Nav node within 20 of the partner (0, 0, 0) on a clear line\n");
}

TEST(CoopPartnerJobs, ErrandsEndAfterThirtyFramesOrWhenTheActionComesBack) {
    JobsPartner p;
    tovik::CoopErrandRecord errand{100, true};
    tovik::CoopBuddyRecord buddy;
    std::optional<tovik::CoopDoneRule> rule;
    std::optional<std::uint32_t> notice;
    tovik::CoopPartnerOrders orders;
    std::int32_t pending = 5;
    bool point_route = true;
    // The state refers to the locals above, so assigning a new errand, buddy or rule later changes
    // what the next step sees. The 7 equals the host's action word, meaning the action is back to
    // normal.
    tovik::CoopErrandState s{errand, buddy, 7, rule, notice, orders, pending, point_route};
    // The errand began at frame 100: frame 129 is 29 frames in and keeps it, frame 130 is 30
    // frames in and ends it.
    tovik::coop_errand_step(p.jobs(129), s);
    EXPECT_TRUE(errand.active);
    tovik::coop_errand_step(p.jobs(130), s);
    EXPECT_FALSE(errand.active);
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) errand action over at frame 130 (30 frames): the follow "
              "driver resumes\n");

    // A changed action word waits, up to 1800 frames for a buddy climb.
    p.out.str("");
    errand = {1000, true};
    buddy = {2, 4, true};
    rule = tovik::CoopDoneRule{"the water main valve", "Valve closed", true};
    // Now the action word differs from the 7 in the state, so the 30 frames no longer end the
    // errand. With a buddy climb on record the limit is 1800: 1000 + 1800 = 2800, and frame 2799
    // is still one short.
    p.action = 9;
    tovik::coop_errand_step(p.jobs(2799), s);
    EXPECT_TRUE(errand.active);
    tovik::coop_errand_step(p.jobs(2800), s);
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) errand action over at frame 2800 (1800 frames): the follow "
              "driver resumes\n"
              "Coop partner (port-only) buddy climb in co-op box 4 over at frame 2800: partner (0, "
              "0, 0)\n"
              "Coop partner (port-only) path follower after the climb: relocated to node 500 "
              "(region 0)\n"
              "Coop partner (port-only) holds at frame 2800 after the water main valve (order "
              "\"hold\"; StopMovement): partner (0, 0, 0)\n"
              "HUD notice at frame 2800 (00242b00 ticker, port-only partner command): Valve "
              "closed\n");
    // The end of the errand drops the old route and applies the done rule once: the partner holds,
    // the notice frame is kept, and both the rule and the climb record are cleared so they can't
    // fire again.
    EXPECT_EQ(pending, -1);
    EXPECT_FALSE(point_route);
    EXPECT_TRUE(p.hold.holding);
    EXPECT_EQ(orders.move_order, 1);
    EXPECT_EQ(notice, std::optional<std::uint32_t>(2800));
    EXPECT_FALSE(rule.has_value());
    EXPECT_EQ(buddy.kind, 0);
}

TEST(CoopPartnerJobs, GoThereEnds) {
    JobsPartner p;
    tovik::CoopPartnerOrders orders;
    tovik::coop_go_there_arrived(p.jobs(50), orders, "node 502", 1.25f);
    EXPECT_EQ(orders.goto_phase, 3);
    // The last two arguments are the partner's index and the number of partners. Index 0 of 1 is
    // called plain "Partner", index 1 of 3 is called "Partner 2". Unlike a failure, the arrival
    // above posts no HUD notice.
    tovik::coop_go_there_failed(p.jobs(51), orders, "no route to node 502", 0, 1);
    tovik::coop_go_there_failed(p.jobs(52), orders, "no route to node 502", 1, 3);
    EXPECT_EQ(p.out.str(),
              "Coop partner (port-only) go-there: at node 502 at frame 50, partner (0, 0, 0), 1.25 "
              "from the place: it holds there\n"
              "Coop partner (port-only) go-there: no route to node 502, it holds where it is at "
              "frame 51, partner (0, 0, 0)\n"
              "HUD notice at frame 51 (00242b00 ticker, port-only partner command): Partner: can't "
              "get there\n"
              "Coop partner (port-only) go-there: no route to node 502, it holds where it is at "
              "frame 52, partner (0, 0, 0)\n"
              "HUD notice at frame 52 (00242b00 ticker, port-only partner command): Partner 2: "
              "can't get there\n");
}

TEST(CoopPartnerJobs, NoticesAndRoutePoints) {
    JobsPartner p;
    // A null text is accepted and leaves neither a log line nor a ticker, as the checks below find
    // only the second notice.
    tovik::coop_partner_notice(p.jobs(4), nullptr);
    tovik::coop_partner_notice(p.jobs(4), "Partner 2: on it");
    EXPECT_EQ(p.out.str(),
              "HUD notice at frame 4 (00242b00 ticker, port-only partner command): Partner 2: on "
              "it\n");
    EXPECT_EQ(p.tickers, (std::vector<std::string>{"Partner 2: on it"}));
    EXPECT_TRUE(tovik::coop_route_point_test(p.jobs(4), coop_point(1, 1, 0)));
    EXPECT_FALSE(tovik::coop_route_point_test(p.jobs(4), coop_point(101, 1, 0)));
    // The bundle is built inside the lambda, after the slot was emptied, so the job meets the
    // empty slot and must name it in its error.
    p.host.route_region = nullptr;
    EXPECT_EQ(error_of([&] { tovik::coop_route_point_test(p.jobs(4), coop_point(1, 1, 0)); }),
              "Coop partner jobs: the host's route region test is not linked");
}

}  // namespace
}  // namespace coop_partner_jobs_test
