#include "frame_test_entries.h"

#include <gtest/gtest.h>

#include "error_text.h"

namespace frame_test_entries_test {
namespace {

using tovik::play::FrameTestEntries;
using tovik::play::run_frame_test_entries;
using tovik::test::error_of;

// Each entry fails at its own frame, naming the service the sandbox's frame
// loop does not host; the frames before it pass.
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
        for (std::uint32_t frame = 0; frame < c.frame; ++frame) {
            EXPECT_NO_THROW(run_frame_test_entries(c.entries, frame));
        }
        EXPECT_EQ(error_of([&] { run_frame_test_entries(c.entries, c.frame); }), c.error);
    }
    // With no entries a frame does nothing.
    EXPECT_NO_THROW(run_frame_test_entries(FrameTestEntries{}, 0));
}

}  // namespace
}  // namespace frame_test_entries_test
