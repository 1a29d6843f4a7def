// A scripted player crosses a small level (a ladder, a climb, a crawl, a
// drop, a jump, then open floor without nodes) while one partner follows the
// crumbs on a scripted clock; the transcript of breadcrumb lines is compared
// with a golden text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "coop_breadcrumb_run_golden.h"
#include "coop_crumb_queue.h"
#include "coop_route_bridge.h"
#include "coop_test_level.h"

namespace coop_breadcrumb_run_test {
namespace {

using tovik::CoopPlayerSample;
using tovik::NpcVec4;
using tovik::test::coop_point;

struct ScriptStep {
    NpcVec4 at;
    std::uint32_t state = 0;
    std::uint8_t jump = 0;
    std::uint8_t crouch = 0;
    std::uint8_t zone = 0;
};

// The player's path, one sample a frame.
std::vector<ScriptStep> player_script() {
    std::vector<ScriptStep> s;
    auto move = [&](NpcVec4 from, NpcVec4 to, int frames, std::uint32_t state = 0,
                    std::uint8_t jump = 0, std::uint8_t crouch = 0, std::uint8_t zone = 0) {
        for (int i = 1; i <= frames; ++i) {
            const float t = float(i) / float(frames);
            s.push_back(
                {coop_point(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
                            from[2] + (to[2] - from[2]) * t),
                 state, jump, crouch, zone});
        }
    };
    s.push_back({coop_point(0, 0, 0)});
    move(coop_point(0, 0, 0), coop_point(10, 0, 0), 20);               // ground
    move(coop_point(10, 0, 0), coop_point(10.5f, 0, 6), 20, 0x10000);  // ladder
    move(coop_point(10.5f, 0, 6), coop_point(24, 0, 6), 27);           // upper floor
    move(coop_point(24, 0, 6), coop_point(24.5f, 0, 8), 8, 0x2);       // climb
    move(coop_point(24.5f, 0, 8), coop_point(34, 0, 8), 19);           // ledge
    move(coop_point(34, 0, 8), coop_point(44, 0, 8), 40, 0, 0, 1, 1);  // crawl
    move(coop_point(44, 0, 8), coop_point(49, 0, 8), 10);              // stand up
    move(coop_point(49, 0, 8), coop_point(51, 0, 2), 10, 0, 1);        // drop
    move(coop_point(51, 0, 2), coop_point(66, 0, 2), 30);              // below
    move(coop_point(66, 0, 2), coop_point(69, 0, 2), 6, 0x400);        // jump
    move(coop_point(69, 0, 2), coop_point(88.5f, 0, 2), 39);           // open floor
    move(coop_point(88.5f, 0, 2), coop_point(88.5f, 0, 2), 1500);      // waits
    return s;
}

// Ground nodes near the ladder's foot, an upper floor near its top and a
// side passage off the floor below the drop; the rest of the way has none.
struct RunLevel {
    tovik::test::CoopTestLevel level;
    RunLevel() {
        const auto g0 = level.add_node(0, 0, 0, 100);
        const auto g1 = level.add_node(6, 0, 0, 101);
        const auto u0 = level.add_node(16, 0, 6, 200);
        const auto u1 = level.add_node(22, 0, 6, 201);
        level.link(g0, g1);
        level.link(u0, u1);
        level.link(level.add_node(68, 8, 2, 300), level.add_node(68, 16, 2, 301));
        level.reserve();
    }
};

struct RunPartner {
    NpcVec4 at = coop_point(0, 1, 0);
    std::int32_t target = -1;
    tovik::CoopCrumbQueue queue;
    std::int32_t current_goal = -1;
    tovik::CoopBridgeRecord bridge;
};

std::string breadcrumb_run_transcript() {
    RunLevel run;
    tovik::CoopPartnerTuning tuning;
    const tovik::CoopBreadcrumbHost host = run.level.host();
    const tovik::CoopBreadcrumbGraph graph{run.level.graph, run.level.base(), run.level.base(),
                                           tuning, host};
    tovik::CoopBreadcrumbRecorder recorder;
    RunPartner partner;
    std::ostringstream out;

    tovik::CoopCrumbPartnerHost partner_host;
    partner_host.release_hold = [] {};
    partner_host.set_travel_speed = [](float) {};
    partner_host.move_to_node = [&](std::int32_t node) {
        partner.target = node;
        return 1;
    };
    partner_host.set_route_goal = [](std::int32_t) {};
    partner_host.reset_follow = [&] { partner.target = -1; };
    partner_host.reseat_route_start = [&](const std::string& why) {
        out << "(route start reseated: " << why << ")\n";
    };
    auto nearest_node = [&] {
        std::int32_t best = -1;
        float best_distance = 0;
        for (std::int32_t i = 0; i < run.level.graph.node_count(); ++i) {
            const float d = tovik::coop_distance(run.level.graph.node_position(i), partner.at);
            if (best < 0 || d < best_distance) {
                best = i;
                best_distance = d;
            }
        }
        return best;
    };
    partner_host.route_start = nearest_node;

    const std::vector<ScriptStep> script = player_script();
    NpcVec4 player{};
    for (std::size_t f = 0; f < script.size(); ++f) {
        const ScriptStep& step = script[f];
        CoopPlayerSample sample;
        sample.frame = static_cast<std::uint32_t>(f + 1);
        sample.position = step.at;
        sample.state = step.state;
        sample.jump = step.jump;
        sample.crouch = step.crouch;
        sample.crawl_zone = step.zone;
        player = step.at;
        tovik::coop_record_breadcrumbs(recorder, graph, sample,
                                       {{&partner.queue, &partner.current_goal}}, out);

        // The partner walks straight to its MoveToNode goal, 0.25 a frame,
        // but cannot crawl, and a wall keeps it off the open floor: a crawl
        // or walk bridge crumb's goal never comes nearer.
        const tovik::CoopLinkType front = partner.queue.crumbs.empty()
                                              ? tovik::CoopLinkType::none
                                              : partner.queue.crumbs.front().kind;
        if (partner.target >= 0 && front != tovik::CoopLinkType::none &&
            front != tovik::CoopLinkType::crawl && front != tovik::CoopLinkType::walk_bridge) {
            const NpcVec4 goal = run.level.graph.node_position(partner.target);
            const float d = tovik::coop_distance(goal, partner.at);
            const float t = d <= 0.25f ? 1.0f : 0.25f / d;
            for (int k = 0; k < 3; ++k) partner.at[k] += (goal[k] - partner.at[k]) * t;
        }
        tovik::CoopCrumbFollowFrame now;
        now.frame = sample.frame;
        now.partner = partner.at;
        now.player = player;
        now.with_player = tovik::coop_horizontal_distance(partner.at, player) <= 4.0f &&
                          std::fabs(partner.at[2] - player[2]) <= tuning.down_height;
        now.first_partner = true;
        now.script_npc = 1;
        tovik::coop_follow_breadcrumbs({&partner.queue, &partner.current_goal}, graph, now,
                                       partner_host, out);

        // Stuck once every crumb is done: a route-start bridge is laid, not
        // asked again while the player stands at its end, and once its crumb
        // found no route, not asked again from the same route start.
        if (sample.frame == 1450) {
            tovik::coop_crumb_no_route({&partner.queue, &partner.current_goal},
                                       partner.current_goal, sample.frame, partner.bridge.node,
                                       partner_host, out);
        }
        if (sample.frame == 1400 || sample.frame == 1401 || sample.frame == 1460) {
            const tovik::CoopRouteBridgeRequest request{true,
                                                        sample.frame,
                                                        partner.at,
                                                        player,
                                                        recorder.detector.standing_places,
                                                        partner.bridge,
                                                        partner.queue,
                                                        recorder.next_id,
                                                        nearest_node,
                                                        [&] { partner.target = -1; }};
            tovik::find_partner_route_bridge(request, graph, "stuck behind a wall from the player",
                                             out);
        }
    }
    return out.str();
}

TEST(CoopBreadcrumbRun, TheScriptedCrossingMatchesItsTranscript) {
    const std::string transcript = breadcrumb_run_transcript();
    if (const char* dump = std::getenv("TOVIK_COOP_RUN_DUMP")) std::ofstream(dump) << transcript;
    EXPECT_EQ(transcript, kCoopBreadcrumbRunGolden);
}

}  // namespace
}  // namespace coop_breadcrumb_run_test
