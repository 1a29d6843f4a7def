// The actor animation tuning reader: the accepted text, its bounds and every
// refusal with its exact message, and the file the derived-data cache writes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "actor_animation_tuning.h"
#include "derived_data.h"
#include "error_text.h"
#include "temp_dir.h"

namespace tovik::actor_tuning_tests {
namespace {

using test::error_of;

// The header, a duration of 2 and the timings 0.5, 1.5, ..., 20.5.
std::string tuning_text(int timings = 21, const std::string& tail = "\n") {
    // The header line with its newline is 21 characters and the duration one more, so substr(22)
    // of this text starts at the space before 0.5 and substr(23) at 0.5 itself. The refusal cases
    // splice on those offsets, so a change to this prefix means changing them too.
    std::string text = "TOVIK_ACTOR_TUNING 1\n2";
    for (int i = 0; i < timings; ++i) text += " " + std::to_string(i) + ".5";
    return text + tail;
}

// Gives the refusal's message, or an empty string when the text is accepted, so comparing with ""
// is how a test asks for acceptance.
std::string read_error(const std::string& text) {
    std::istringstream input(text);
    return error_of([&] { read_actor_animation_tuning(input); });
}

ActorAnimationTuning read_text(const std::string& text) {
    std::istringstream input(text);
    return read_actor_animation_tuning(input);
}

TEST(ActorAnimationTuning, ReadsDurationAndTimingsInOrder) {
    // Each timing has its own value, its index plus one half, so a swapped, skipped or repeated
    // entry shows up at its index.
    const ActorAnimationTuning tuning = read_text(tuning_text());
    EXPECT_EQ(tuning.duration, 2.0f);
    for (std::size_t i = 0; i < tuning.timings.size(); ++i) {
        EXPECT_EQ(tuning.timings[i], static_cast<float>(i) + 0.5f) << i;
    }
}

TEST(ActorAnimationTuning, InputOfAtMost4096Characters) {
    std::string text = tuning_text();
    // The text is 118 characters long, so 3978 spaces bring it to exactly 4096, the longest
    // accepted input. One more space is refused although trailing whitespace is otherwise allowed.
    text.append(4096 - text.size(), ' ');
    EXPECT_EQ(read_error(text), "");
    EXPECT_EQ(read_error(text + " "), "Actor animation tuning input exceeds bounded extent");
    // The bound holds for any character, not only trailing data.
    EXPECT_EQ(read_error(text + "x"), "Actor animation tuning input exceeds bounded extent");
}

TEST(ActorAnimationTuning, RefusalsWithTheirMessages) {
    const std::string header = "Actor animation tuning header is invalid";
    const std::string table = "Actor animation tuning table is invalid";
    const std::string domain = "Actor animation value outside finite normal-or-zero domain";
    std::string negative = tuning_text();
    // The leading space in the search keeps it from matching inside 13.5, so only the fourth
    // timing changes. A negative timing gets the table message.
    negative.replace(negative.find(" 3.5"), 4, " -0.5");
    std::string tiny = tuning_text();
    // 1e-40 is a float below the smallest normal one, about 1.18e-38. It can be read but lies
    // outside the domain, hence a different message from the negative timing.
    tiny.replace(tiny.find(" 3.5"), 4, " 1e-40");
    std::string huge = tuning_text();
    // 1e39 is above the largest float, about 3.4e38, so reading the number itself fails and the
    // table message comes instead of the domain one.
    huge.replace(huge.find(" 3.5"), 4, " 1e39");
    // Each row breaks one thing, which pins down the message it gets. A duration that is missing
    // or not a number counts as a header error, while one that reads as zero, -0 or a negative has
    // its own message. One timing too few is a table error, one too many is trailing data.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"TOVIK_ACTOR_TUNING 2\n2 " + tuning_text().substr(23), header},
        {"tovik_actor_tuning 1\n2 1", header},
        {"TOVIK_ACTOR_TUNING 1", header},
        {"TOVIK_ACTOR_TUNING 1\n", header},
        {"TOVIK_ACTOR_TUNING_ 1\n2", header},
        {"TOVIK_ACTOR_TUNING 1.0\n2", header},
        {"TOVIK_ACTOR_TUNING 1\nfast", header},
        {"", header},
        {"TOVIK_ACTOR_TUNING 1\n0" + tuning_text().substr(22),
         "Actor animation tuning duration is invalid"},
        {"TOVIK_ACTOR_TUNING 1\n-0.0" + tuning_text().substr(22),
         "Actor animation tuning duration is invalid"},
        {"TOVIK_ACTOR_TUNING 1\n-3" + tuning_text().substr(22),
         "Actor animation tuning duration is invalid"},
        {"TOVIK_ACTOR_TUNING 1\n1e-40" + tuning_text().substr(22), domain},
        {tuning_text(20), table},
        {tuning_text(20, " x\n"), table},
        {negative, table},
        {tiny, domain},
        {huge, table},
        {tuning_text(22), "Actor animation tuning has trailing data"},
        {tuning_text(21, "\n#\n"), "Actor animation tuning has trailing data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error(c.text), c.message) << c.text;
    }
}

TEST(ActorAnimationTuning, NegativeZeroTimingAndTrailingWhitespaceAccepted) {
    std::string text = tuning_text(21, "  \r\n\n\t\n\n");
    // A timing may be -0, unlike the duration, which is refused for it.
    text.replace(text.find(" 3.5"), 4, " -0.0");
    const ActorAnimationTuning tuning = read_text(text);
    EXPECT_EQ(tuning.timings[3], 0.0f);
    // -0 compares equal to 0, so the check above would pass for either; the sign bit shows that
    // the reader keeps the sign.
    EXPECT_TRUE(std::signbit(tuning.timings[3]));
    EXPECT_EQ(tuning.timings[20], 20.5f);
}

TEST(ActorAnimationTuning, FailingStreamIsRefused) {
    std::istringstream input(tuning_text());
    // The text itself is valid, so the message can come only from the state of the stream.
    input.setstate(std::ios::badbit);
    EXPECT_EQ(error_of([&] { read_actor_animation_tuning(input); }),
              "Actor animation tuning input failed");
}

TEST(ActorAnimationTuning, DerivedCacheFileReadsBack) {
    // The cache writes the header line and the 22 values as "%.9g", with
    // CR LF line ends; every single-precision value must come back exactly.
    const float values[22] = {
        2.0f,  0.16f,    0.1f, 0.0f,        0.33333334f,     300.0f, 0.25f, 0.100000001f,
        10.0f, 7.5e-30f, 0.5f, 1.0f / 3.0f, 0.125f,          0.2f,   0.3f,  0.4f,
        0.45f, 2.0e30f,  0.6f, 0.7f,        1.17549435e-38f, 0.9f};
    std::string line;
    // The first value gets no space before it, so the duration directly follows the header's
    // newline.
    for (const float v : values) line += (line.empty() ? "" : " ") + derived::format_real(v);
    derived::DerivedTexts texts{"graph\n", "female\n", "TOVIK_ACTOR_TUNING 1\n" + line + "\n",
                                "navigation\n"};
    test::TempDir folder;
    const derived::DerivedDataPaths paths =
        derived::write_derived_data(folder.path() / "derived", texts, DiscIdentity{});
    // Binary mode hands the line ends to the reader as they are on disk; text mode could turn CR
    // LF into LF on Windows and hide them from this test.
    std::ifstream file(paths.actor_tuning, std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const ActorAnimationTuning tuning = read_actor_animation_tuning(file);
    // Comparing bits rather than floats also tells 0 from -0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tuning.duration),
              std::bit_cast<std::uint32_t>(values[0]));
    for (std::size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tuning.timings[i]),
                  std::bit_cast<std::uint32_t>(values[i + 1]))
            << i;
    }
}

}  // namespace
}  // namespace tovik::actor_tuning_tests
