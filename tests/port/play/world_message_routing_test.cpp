#include "world_message_routing.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "world_hooks_level.h"

namespace world_message_routing_test {

using namespace tovik::play;
using namespace tovik::play::test;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// The golden frames: a lift called by the local player, by another agent
// and by an interact trigger; a sound link disabled and enabled; a generator
// spawn; a crate taken; an NI object beamed.
void run_golden_frames(WorldHooksLevel& level) {
    level.backpacks = {live_crate(0x00400000, 0x00060001)};
    level.frame = 1;
    level.queues.lift_triggers.push_back({kLift, 1, 2, 0, kLocalPlayer, 0});
    level.queues.sound_links.push_back({kSound, 0});
    level.queues.generator_notices.push_back({kGenerator, 3, 1});
    level.queues.crates.push_back({0, 1, 0, 2, 1, 1});
    level.ni.queue_remote_beam_hit(kNiObject, 11, 22, 33);
    level.pump();
    level.frame = 2;
    level.queues.lift_triggers.push_back({kLift, 1, 1, 0, kOtherAgent, 0});
    level.queues.sound_links.push_back({kSound, 1});
    level.queues.sound_triggers.push_back(kSound);
    level.pump();
    level.frame = 3;
    level.queues.lift_triggers.push_back({kLift, 1, 0, 0, 0x02000001, 1});
    level.pump();
}

TEST(WorldMessageRouting, GoldenFramesOfASmallLevel) {
    WorldHooksLevel level;
    run_golden_frames(level);
    std::cout << level.trace.str();
    for (const auto& l : level.recording.log) std::cout << "S: " << l << "\n";
}

}  // namespace world_message_routing_test
