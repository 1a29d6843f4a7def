/*
 * Checks how the options of a running game are rewritten in place when play moves on to the next
 * level. Values held for the next level move into the current fields, the mission name is
 * replaced, and the output folder name gains the level as a suffix. Calls build on one another, so
 * the first test applies two in a row, while the second covers a refused call and one with no
 * next-level values.
 */
#include "play_level_pass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "error_text.h"
#include "temp_dir.h"

namespace play_level_pass_test {
namespace {

namespace fs = std::filesystem;
using tovik::play::apply_next_level_options;
using tovik::play::PlayOptions;

TEST(NextLevelOptions, OnePassOptionsServeOnePassAndOutputNamesAccumulate) {
    const tovik::test::TempDir scratch;
    PlayOptions options;
    options.output = (scratch.path() / "out").wstring();
    options.capture = {5};
    options.next_level_capture = {9, 12};
    options.next_level_pilot = L"local/pilot.txt";
    options.next_level_record = L"local/record.txt";
    options.next_level_script = L"local/next.txt";
    options.next_level_frames = 300;
    options.next_level_god = 1;
    options.frames = 100;

    // The capture frames are replaced, not merged: the old 5 is gone and 9 and 12 take its place.
    apply_next_level_options(options, "LEVEL2");
    EXPECT_EQ(options.mission, "LEVEL2");
    EXPECT_EQ(options.capture, (std::set<std::uint32_t>{9, 12}));
    EXPECT_EQ(options.script, L"local/next.txt");
    EXPECT_EQ(options.pilot, L"local/pilot.txt");
    EXPECT_EQ(options.record, L"local/record.txt");
    // The pilot and record paths are moved, not copied, so the next call finds nothing pending.
    EXPECT_TRUE(options.next_level_pilot.empty());
    EXPECT_TRUE(options.next_level_record.empty());
    EXPECT_EQ(options.frames, 300u);
    EXPECT_EQ(options.god, std::optional<std::uint32_t>(1));
    EXPECT_EQ(fs::path(options.output), scratch.path() / "out_LEVEL2");

    // The third pass keeps the second pass's pilot and record.
    fs::create_directories(scratch.path() / "out_LEVEL2");
    apply_next_level_options(options, "LEVEL3");
    // An empty next-level path leaves the current one alone instead of clearing it.
    EXPECT_EQ(options.pilot, L"local/pilot.txt");
    EXPECT_EQ(options.record, L"local/record.txt");
    EXPECT_EQ(fs::path(options.output), scratch.path() / "out_LEVEL2_LEVEL3");
}

TEST(NextLevelOptions, AnExistingOutputFolderIsRefusedBeforeAnythingChanges) {
    const tovik::test::TempDir scratch;
    PlayOptions options;
    options.output = (scratch.path() / "out").wstring();
    options.mission = "LEVEL1";
    fs::create_directories(scratch.path() / "out_LEVEL2");
    EXPECT_EQ(tovik::test::error_of([&] { apply_next_level_options(options, "LEVEL2"); }),
              "The next level's output folder " + (scratch.path() / "out_LEVEL2").string() +
                  " must be new");
    // The folder check comes before the first assignment, so after the error the options still
    // describe LEVEL1.
    EXPECT_EQ(options.mission, "LEVEL1");

    // Without --output or next-level options only the level and captures change.
    PlayOptions plain;
    plain.capture = {3};
    plain.frames = 40;
    plain.script = L"local/s.txt";
    apply_next_level_options(plain, "LEVEL2");
    EXPECT_EQ(plain.mission, "LEVEL2");
    // Capture frames belong to a single pass, so they are cleared even when none are given for the
    // next level, while the frame limit and the script carry over.
    EXPECT_TRUE(plain.capture.empty());
    EXPECT_EQ(plain.frames, 40u);
    EXPECT_EQ(plain.script, L"local/s.txt");
    // An empty output stays empty: no level suffix is added, and there is no folder to check.
    EXPECT_TRUE(plain.output.empty());
}

}  // namespace
}  // namespace play_level_pass_test
