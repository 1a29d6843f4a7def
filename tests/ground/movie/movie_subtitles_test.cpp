/*
 * Checks the subtitle text parser and the player that turns a track's cues into visible lines.
 * Text goes through parse_text into settings and language tracks; a track found by its id is then
 * handed to a SubtitlePlayer, which is driven by 60 Hz tick counts. The player keeps state between
 * updates and decides each one with the time of the update before, so the tests call update in
 * rising tick order and expect changes one update late.
 */
#include "movie_subtitles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/error_text.h"

namespace {

using tovik::movie::parse_movie_subtitles;
using tovik::movie::subtitle_language;
using tovik::movie::SubtitleFile;
using tovik::movie::SubtitlePlayer;
using tovik::test::error_of;

// The span carries the string's full size, so NULs and bytes above 127 reach the parser instead of
// ending the text.
SubtitleFile parse_text(const std::string& text) {
    return parse_movie_subtitles(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Times are minutes, seconds and hundredths, so 01:02:50 is 62.5 s. Quotes are stripped in runs at
// both ends of a text line while inner ones stay, a missing closing quote is tolerated, and words
// after the alignment are ignored.
const std::string kSample =
    "# intro movie\n"
    "%INIT\n"
    "Color 1 0.5 0 1   \n"
    "Font\n"
    "%FEED ENGLISH\n"
    "00:01:00 00:02:00 PRINT CENTER\n"
    "\"Hello \"there\" \"\"\n"
    "\"\"Second line\n"
    "01:02:50 01:04:00 TYPEWRITE LEFT extra\n"
    "\"abc\"\n"
    "%END\n"
    "\"ignored outside a section\"\n"
    "%FEED FRENCH\n"
    "00:00:00 00:01:00\n"
    "\"Bonjour\"\n";

// Parsed fields that every spelling of the sample must give.
void expect_sample(const SubtitleFile& file) {
    // A failed ASSERT leaves only this helper, which protects the indexing below and lets the
    // caller go on to its next spelling.
    ASSERT_EQ(file.settings.size(), 2u);
    EXPECT_EQ(file.settings[0].first, "Color");
    EXPECT_EQ(file.settings[0].second, "1 0.5 0 1");
    EXPECT_EQ(file.settings[1].first, "Font");
    EXPECT_EQ(file.settings[1].second, "");
    ASSERT_EQ(file.tracks.size(), 2u);
    const auto& english = file.tracks[0];
    EXPECT_EQ(english.language, "ENGLISH");
    EXPECT_EQ(english.language_id, 1);
    ASSERT_EQ(english.cues.size(), 2u);
    EXPECT_EQ(english.cues[0].start, 1.0f);
    EXPECT_EQ(english.cues[0].end, 2.0f);
    EXPECT_EQ(english.cues[0].flags, 1 | 4);
    EXPECT_EQ(english.cues[0].lines, (std::vector<std::string>{"Hello \"there\" ", "Second line"}));
    EXPECT_EQ(english.cues[1].start, 62.5f);
    EXPECT_EQ(english.cues[1].start_text, "01:02:50");
    EXPECT_EQ(english.cues[1].style_text, "TYPEWRITE");
    EXPECT_EQ(english.cues[1].alignment_text, "LEFT");
    EXPECT_EQ(english.cues[1].flags, 8 | 2);
    EXPECT_EQ(english.cues[1].lines, std::vector<std::string>{"abc"});
    const auto& french = file.tracks[1];
    EXPECT_EQ(french.language_id, 2);
    ASSERT_EQ(french.cues.size(), 1u);
    EXPECT_EQ(french.cues[0].flags, 0);
    EXPECT_EQ(french.cues[0].style_text, "");
    EXPECT_EQ(french.cues[0].lines, std::vector<std::string>{"Bonjour"});
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. Starting again at the same place would never end
    // when the replacement contains the pattern, as with a line feed becoming CR LF.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(MovieSubtitleFile, EverySpellingOfTheSampleParsesAlike) {
    std::string no_final_break = kSample;
    no_final_break.pop_back();
    // In turn: as written, UTF-8 byte order mark with CR LF, no final line break, 0x1E as the
    // separator with trailing NULs, and a mix of break characters that leaves empty lines between
    // the real ones.
    const std::string spellings[] = {
        kSample,
        "\xEF\xBB\xBF" + replace_all(kSample, "\n", "\r\n"),
        no_final_break,
        replace_all(kSample, "\n", "\x1e") + std::string(3, '\0'),
        replace_all(kSample, "\n", "\r\r\n\x0b"),
    };
    for (const std::string& text : spellings) {
        SCOPED_TRACE(text);
        expect_sample(parse_text(text));
    }
}

TEST(MovieSubtitleFile, TimesAreReadByPosition) {
    struct Case {
        const char* token;
        float seconds;
    };
    // The fields begin at columns 0, 3 and 6 wherever the colons are. In "1:2:3" column 3 holds a
    // colon, so only the minute counts: 60 s. In "00:03.5:25" column 3 reads 3.5 and column 6
    // reads the 5 after the point, as 0.05 s. Hexadecimal is not accepted, and a minus sign covers
    // the minutes alone: -60 + 30 = -30.
    const Case cases[] = {
        {"01:02:50", 62.5f}, {"1:2:3", 60.0f},  {"10:", 600.0f},
        {"00:00:5", 0.05f},  {"x:05:00", 5.0f}, {"-1:30:00", -30.0f},
        {"00:1e1:0", 10.0f}, {"00:0x10", 0.0f}, {"00:03.5:25", 5.0f / 100.0f + 3.5f},
    };
    for (const Case& c : cases) {
        const auto file = parse_text(std::string("%FEED\n") + c.token + " 00:00:00\n");
        ASSERT_EQ(file.tracks.at(0).cues.size(), 1u) << c.token;
        EXPECT_EQ(file.tracks[0].cues[0].start, c.seconds) << c.token;
    }
}

// A cue needs two times. An unknown directive closes neither the section nor the current cue, so
// the quoted line after it still joins that cue. Repeated keys are both stored, and the lookup
// returns the later one.
TEST(MovieSubtitleFile, LinesThatAreNotCuesAreIgnored) {
    const auto file = parse_text(
        "%FEED GERMAN\n"
        "\"before any cue\"\n"
        "0:00 0:01\n"
        "just words\n"
        "1:00\n"
        "%UNKNOWN directive\n"
        "\"kept on the first cue\"\n"
        "%INIT\n"
        "Key   value with  spaces  \n"
        "Key second\n");
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].language_id, 5);
    ASSERT_EQ(file.tracks[0].cues.size(), 1u);
    EXPECT_EQ(file.tracks[0].cues[0].lines, std::vector<std::string>{"kept on the first cue"});
    EXPECT_EQ(file.init_value("Key"), "second");
    EXPECT_EQ(file.init_value("key"), std::nullopt);
    EXPECT_EQ(file.settings.at(0).second, "value with  spaces");
}

// Repeated languages stay separate tracks and the first match wins, which also holds for id 0,
// shared by missing and unknown names.
TEST(MovieSubtitleFile, TracksAreFoundByLanguage) {
    const auto file = parse_text(
        "%FEED\n0:00 0:01\n\"none\"\n"
        "%FEED english\n"
        "%FEED SPANISH first\n0:00 0:01\n\"uno\"\n"
        "%FEED SPANISH\n0:00 0:01\n\"dos\"\n");
    ASSERT_EQ(file.tracks.size(), 4u);
    EXPECT_EQ(file.tracks[0].language_id, 0);
    EXPECT_EQ(file.tracks[1].language_id, 0);  // names are case-sensitive
    EXPECT_EQ(file.find_track(1), nullptr);
    ASSERT_NE(file.find_track(3), nullptr);
    EXPECT_EQ(file.find_track(3)->cues.at(0).lines.at(0), "uno");
    EXPECT_EQ(file.find_track(0), &file.tracks[0]);
}

TEST(MovieSubtitleFile, EmptyDirectiveAndTheBoundsAreTheErrors) {
    EXPECT_EQ(error_of([] { parse_text("%FEED\n%  \t\n"); }), "SUB: empty % directive");
    EXPECT_EQ(error_of([] { parse_text("%"); }), "SUB: empty % directive");
    EXPECT_EQ(error_of([] { parse_text("%%\n\xff\x01 :\n\"\n"); }), "");

    // The cues of all tracks together are bounded, and so is the text
    // (trailing NULs aside).
    std::string track;
    for (int i = 0; i < 8192; ++i) track += "0:00 0:01\n";
    const std::string cues = "%FEED\n" + track + "%FEED FRENCH\n" + track;
    ASSERT_EQ(parse_text(cues).tracks.at(1).cues.size(), 8192u);
    // The second track holds just 8193 cues here, so the refusal shows that the count runs across
    // tracks.
    EXPECT_EQ(error_of([&] { parse_text(cues + "0:00 0:01\n"); }), "SUB: more than 16384 cues");
    std::string big(1048576, '#');
    big.append(4096, '\0');
    EXPECT_EQ(error_of([&] { parse_text(big); }), "");
    // Replacing the first NUL makes 1048577 bytes of text before the remaining NULs, one past the
    // bound.
    big[1048576] = '\n';
    EXPECT_EQ(error_of([&] { parse_text(big); }), "SUB: a subtitle file past 1048576 bytes");
}

TEST(MovieSubtitleLanguage, GameIndexesMapToIds) {
    // Entry 0 is for index -1, hence the shift by one below. Indexes 0 and 1 both give English,
    // and those outside 0 to 6 give 0.
    const std::int32_t expected[] = {0, 1, 1, 2, 4, 5, 3, 6, 0};
    for (std::int32_t index = -1; index <= 7; ++index)
        EXPECT_EQ(subtitle_language(index), expected[index + 1]) << index;
    const char* names[] = {"ENGLISH", "FRENCH",   "SPANISH", "ITALIAN",
                           "GERMAN",  "JAPANESE", "RUSSIAN"};
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(tovik::movie::subtitle_language_id(names[id - 1]), id);
}

// The state after each update, as (ticks, visible lines, current cue).
struct Step {
    std::uint32_t ticks;
    std::vector<std::string> lines;
    std::size_t cue;
};

void run_steps(const std::string& text, const std::vector<Step>& steps) {
    const auto file = parse_text(text);
    // One player runs through the steps, and file is declared first so that the track outlives it.
    SubtitlePlayer player(file.find_track(1));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ticks);
        EXPECT_EQ(player.update(step.ticks), static_cast<float>(step.ticks) / 60.0f);
        EXPECT_EQ(player.visible_lines(), step.lines);
        EXPECT_EQ(player.current_cue(), step.cue);
    }
}

TEST(MovieSubtitlePlayer, CuesChangeOneTickLate) {
    run_steps(
        "%FEED ENGLISH\n"
        "00:01:00 00:02:00\n\"one\"\n\"two\"\n"
        "00:02:00 00:03:00 PRINT\n\"three\"\n",
        {
            {60, {}, 0},               // decided with now = 0
            {61, {"one", "two"}, 0},   // now was 1.0
            {120, {"one", "two"}, 0},  // now was 61/60
            {121, {"three"}, 1},       // now was 2.0: the next cue starts at once
            {181, {"three"}, 1},
            {182, {}, 1},  // now was 181/60: past the last cue
        });
}

TEST(MovieSubtitlePlayer, TypewriterRevealsLineByLine) {
    const auto file = parse_text("%FEED ENGLISH\n00:00:00 00:10:00 TYPE\n\"hello\"\n\"abc\"\n");
    SubtitlePlayer player(file.find_track(1));
    std::vector<std::vector<std::string>> seen;
    std::vector<std::uint64_t> first_counts;
    for (std::uint32_t tick = 0; tick <= 60; ++tick) {
        player.update(tick);
        seen.push_back(player.visible_lines());
        first_counts.push_back(player.revealed().empty() ? 0 : player.revealed()[0]);
        // The second line starts only once the first is fully revealed.
        if (player.line_started().size() == 2 && player.line_started()[1]) {
            EXPECT_EQ(player.revealed()[0], 5u);
        }
    }
    // A cue starting at 0 shows from the first update: trunc(0) + 1.
    EXPECT_EQ(seen[0], std::vector<std::string>{"h"});
    // Ticks 0 and 1 are both decided at now 0. Letters come at ten a second, so "hello" is whole
    // at trunc(4.0) + 1 = 5.
    EXPECT_EQ(seen[1], std::vector<std::string>{"h"});
    EXPECT_EQ(seen[7], std::vector<std::string>{"he"});  // now 0.1: trunc(1.0) + 1
    // Line 0 reaches 5 at now = 0.4 (tick 25); line 1 starts in the next
    // update, timed from its own start (0.4166).
    EXPECT_EQ(seen[25], std::vector<std::string>{"hello"});
    EXPECT_EQ(seen[26], (std::vector<std::string>{"hello", "a"}));
    EXPECT_EQ(seen[60], (std::vector<std::string>{"hello", "abc"}));
    EXPECT_EQ(first_counts[60], 5u);
}

TEST(MovieSubtitlePlayer, TypewriterGoesOnAfterAStall) {
    const auto file = parse_text("%FEED ENGLISH\n00:00:00 00:10:00 TYPE\n\"hello\"\n\"abc\"\n");
    SubtitlePlayer player(file.find_track(1));
    player.update(0);
    // This update is still decided at now 0, so the stall shows only in the next one. The second
    // line then starts from its own time and shows one letter, with no credit for the lost
    // seconds.
    player.update(300);  // five seconds without an update
    player.update(301);  // decided at now 5.0: the first line is whole
    EXPECT_EQ(player.revealed().at(0), 5u);
    player.update(302);
    EXPECT_EQ(player.visible_lines(), (std::vector<std::string>{"hello", "a"}));
}

// The player does not step past such a cue: at tick 240 now is 200/60, inside the second cue's
// time, yet the current cue stays 0.
TEST(MovieSubtitlePlayer, CueEndingBeforeItsStartIsNeverShownAndHoldsThePlayer) {
    run_steps(
        "%FEED ENGLISH\n"
        "00:02:00 00:01:00\n\"backwards\"\n"
        "00:03:00 00:04:00\n\"later\"\n",
        {{60, {}, 0}, {150, {}, 0}, {200, {}, 0}, {240, {}, 0}, {300, {}, 0}});
}

TEST(MovieSubtitlePlayer, NoTrackOrNoCuesShowNothing) {
    SubtitlePlayer none(nullptr);
    EXPECT_FALSE(none.cue_loaded());
    // With the start this late and the end below zero, no playing time falls inside the cue. The
    // flags differ from the 0 of a loaded cue without style words.
    EXPECT_EQ(none.start(), 1.0e32f);
    EXPECT_EQ(none.end(), -1.0f);
    EXPECT_EQ(none.flags(), 3);
    none.update(1000);
    EXPECT_TRUE(none.visible_lines().empty());
    const auto file = parse_text("%FEED ENGLISH\n");
    SubtitlePlayer empty(file.find_track(1));
    EXPECT_FALSE(empty.cue_loaded());
}

}  // namespace
