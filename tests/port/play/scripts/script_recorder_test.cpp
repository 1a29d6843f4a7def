/*
 * Records pad frames as an input script and reads the text back, checking that equal frames
 * collapse into counted runs, that a teleport keeps its place between runs, and that a frame is
 * written with no more values than it needs. A run stays pending until a teleport or a flush
 * writes it, so the test flushes the last one before reading the file.
 */
#include "script_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "input_script.h"
#include "temp_dir.h"

namespace script_recorder_test {
namespace {

using tovik::play::RecordedPadState;
using tovik::play::ScriptRecorder;

std::string recorder_text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScriptRecorder, ValuesGrowOnlyAsFarAsTheFrameNeeds) {
    RecordedPadState pad{};
    pad[0] = 0.5f;
    EXPECT_EQ(ScriptRecorder::values_text(pad), "0.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00");
    pad[11] = 1.0f;  // Circle
    EXPECT_EQ(ScriptRecorder::values_text(pad), "0.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1.00");
    pad[11] = 0.0f;
    // Eleven values are the minimum; index 11 added just one, but index 14 brings the line to
    // sixteen.
    pad[14] = 1.0f;  // D-pad Left
    EXPECT_EQ(ScriptRecorder::values_text(pad),
              "0.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1.00 0.00");
    pad[14] = 0.0f;
    pad[16] = 1.0f;  // Select
    // Indices 16 and 17 share one hex mask after the sixteen values: 0x100 for 16 plus 0x400 for
    // 17 gives 0x500.
    pad[17] = std::nanf("");  // R3: not a number counts as pressed
    EXPECT_EQ(ScriptRecorder::values_text(pad),
              "0.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0x500");
}

TEST(ScriptRecorder, RunsOfEqualFramesAndTeleportsReadBackAsTheSameScript) {
    tovik::test::TempDir dir;
    const auto path = dir.path() / "run.script";
    {
        ScriptRecorder recorder(path);
        RecordedPadState still{};
        RecordedPadState walk{};
        walk[1] = 1.0f;
        walk[16] = 1.0f;
        for (int i = 0; i < 30; ++i) recorder.record_frame(still);
        // The pending run of 30 goes out before the teleport line without a flush here, which
        // keeps the script in recorded order.
        recorder.write_teleport(1.5f, 2.0f, 0.0f, 90.0f);
        recorder.record_frame(walk);
        recorder.record_frame(walk);
        recorder.flush_run();
        recorder.flush_run();  // nothing pending: nothing written
    }
    EXPECT_EQ(recorder_text_of(path),
              "30 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00\n"
              "teleport 1.5 2 0 90\n"
              "2 0.00 1.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0x100\n");
    const auto records = tovik::play::read_input_script(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].count, 30u);
    EXPECT_EQ(records[1].teleport, (std::array<float, 4>{1.5f, 2.0f, 0.0f, 90.0f}));
    EXPECT_EQ(records[2].values[1], 1.0f);
    EXPECT_EQ(records[2].pad_mask, 0x100);
}

TEST(ScriptRecorder, AFileThatCannotBeWrittenFailsByName) {
    tovik::test::TempDir dir;
    EXPECT_THROW(
        {
            try {
                // A directory cannot be opened as an output file, so the constructor itself
                // throws; the rethrow lets EXPECT_THROW check the type after the text is compared.
                ScriptRecorder recorder(dir.path());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Cannot write --record");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace script_recorder_test
