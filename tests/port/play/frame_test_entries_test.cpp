#include "frame_test_entries.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"

namespace frame_test_entries_test {
namespace {

using tovik::play::FrameTestEntries;
using tovik::play::run_frame_test_entries;
using tovik::test::error_of;

// The entries whose services the frame loop does not hand them fail at
// their own frame, naming what they need; the frames before it pass.
TEST(FrameTestEntries, AnEntryFiresAtItsFrameAndNamesWhatItNeeds) {
    struct Case {
        FrameTestEntries entries;
        std::uint32_t frame;
        const char* error;
    };
    FrameTestEntries quip;
    quip.pda_quips = {{5, "Jones", "Move out"}};
    FrameTestEntries call;
    call.script_calls = {{"OpenGate", 7}};
    FrameTestEntries reset;
    reset.reset_npc = {{3, 2}};
    FrameTestEntries lan;
    lan.lan_effects = 400u;
    for (const Case& c : {Case{quip, 5, "--pda-quip needs the HUD (--gui-overlay)"},
                          Case{call, 7, "--debug-script-call needs --mission-scripts"},
                          Case{reset, 3, "--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)"},
                          Case{lan, 0, "--test-lan-effects needs a LAN host and --mission-scripts"}}) {
        SCOPED_TRACE(c.error);
        std::ostringstream out;
        for (std::uint32_t frame = 0; frame < c.frame; ++frame) {
            EXPECT_NO_THROW(run_frame_test_entries(c.entries, frame, out));
        }
        EXPECT_EQ(error_of([&] { run_frame_test_entries(c.entries, c.frame, out); }), c.error);
        EXPECT_EQ(out.str(), "");
    }
    // With no entries a frame does nothing.
    std::ostringstream out;
    EXPECT_NO_THROW(run_frame_test_entries(FrameTestEntries{}, 0, out));
}

TEST(FrameTestEntries, DebugNiPlayPlaysAKnownEventObjectAtItsFrameAndRefusesAnUnknownOneThere) {
    constexpr std::uint32_t kGate = 0x00050001;
    tovik::Population population;
    population.event_objects = {tovik::test::ni_object(kGate, 1)};
    tovik::NiEventWorld world(population, tovik::NiEventWorldHost{});
    FrameTestEntries entries;
    entries.ni_plays = {{2, kGate}, {4, 0x7777}};
    std::ostringstream out;
    // Without the event-object world the entries are passed over.
    for (std::uint32_t frame = 0; frame < 5; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "");

    entries.ni_world = &world;
    for (std::uint32_t frame = 0; frame < 4; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "Harness Play(event object 327681) at frame 2 (--debug-ni-play, not a script call)\n");
    // The play goes through the world's queue, as the script call's does.
    EXPECT_EQ(world.queued(), 1u);
    EXPECT_EQ(error_of([&] { run_frame_test_entries(entries, 4, out); }),
              "--debug-ni-play: 30583 is not an NIE:/NIL: record");
}

}  // namespace
}  // namespace frame_test_entries_test
