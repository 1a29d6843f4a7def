/*
 * Checks how pilot commands are read from text: single lines that parse, then lines that must
 * throw, then a whole file. A line starts with a command name, followed by plain numbers and
 * options marked by a leading letter, and the parsed command keeps its text. The file reader
 * yields the commands in file order.
 */
#include "pilot_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "error_text.h"
#include "temp_dir.h"

namespace pilot_file_test {
namespace {

using tovik::play::parse_pilot_line;
using tovik::play::PilotCommand;
using tovik::test::error_of;

TEST(PilotFile, CommandsReadTheirNumbersAndOptions) {
    const PilotCommand aim = parse_pilot_line("aim 600 2.5 0.1 -7 h120 g3 g4 c5 u0.25 s6 d l2.5 v a r10 t9 p1.5");
    EXPECT_EQ(aim.name, "aim");
    EXPECT_EQ(aim.numbers, (std::vector<float>{600.0f, 2.5f, 0.1f, -7.0f}));
    EXPECT_EQ(aim.ids[3], -7.0);
    EXPECT_EQ(aim.h, 120u);
    // g may be repeated and collects its values in order. l comes with a value and sets both a
    // flag and l_value, while d, v and a stand alone.
    EXPECT_EQ(aim.g, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(aim.c, 5u);
    EXPECT_EQ(aim.u, 0.25f);
    EXPECT_EQ(aim.s, 6u);
    EXPECT_TRUE(aim.d && aim.l && aim.v && aim.a);
    EXPECT_EQ(aim.l_value, 2.5f);
    EXPECT_EQ(aim.r, 10.0f);
    EXPECT_EQ(aim.t, 9.0);
    EXPECT_EQ(aim.p, 1.5);
    EXPECT_EQ(aim.line, "aim 600 2.5 0.1 -7 h120 g3 g4 c5 u0.25 s6 d l2.5 v a r10 t9 p1.5");

    EXPECT_EQ(parse_pilot_line("goto 1 2").h, 300u);
    EXPECT_EQ(parse_pilot_line("goto 1 2 h300").numbers.size(), 2u);  // the default is no option
    EXPECT_EQ(parse_pilot_line("clear 100 0 1 8 -3 -4").c, 20u);
    EXPECT_EQ(parse_pilot_line("hold 10 0 1 0 0 0 0 0 0 0 0 0").numbers.size(), 12u);
    EXPECT_EQ(parse_pilot_line("aim 1 2 3 g5").g.size(), 1u);  // three numbers and a group
}

TEST(PilotFile, BadLinesFailWithTheirMessages) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Text that starts with no number, or a value too large for a double, surfaces as the
    // conversion's own message. In 1x the conversion alone would stop after the 1 and succeed, so
    // the leftover x has to be caught separately and gives the arguments message.
    for (const Case& c : {
             Case{"fly 1 2", "Unknown pilot command: fly 1 2"},
             Case{"hold 10 0 0 0 0 0 0 0 0 0 0", "Pilot command arguments: hold 10 0 0 0 0 0 0 0 0 0 0"},
             Case{"goto 1 2 h100", "Pilot command arguments: goto 1 2 h100"},
             Case{"goto 1 2 d", "Pilot command arguments: goto 1 2 d"},
             Case{"goto 1", "Pilot command arguments: goto 1"},
             Case{"wait 1 2", "Pilot command arguments: wait 1 2"},
             Case{"teleport 1 2 3", "Pilot command arguments: teleport 1 2 3"},
             Case{"clear 100 0 1 8 3", "Pilot command arguments: clear 100 0 1 8 3"},
             Case{"npcwatch 10 -1", "Pilot command arguments: npcwatch 10 -1"},
             Case{"aim 1 2 3 4 c0", "Pilot command arguments: aim 1 2 3 4 c0"},
             Case{"aim 1 2 3 4 r-1", "Pilot command arguments: aim 1 2 3 4 r-1"},
             Case{"aim 1 2 3 4 g1x", "Pilot command arguments: aim 1 2 3 4 g1x"},
             Case{"wait 1x", "Pilot command arguments: wait 1x"},
             Case{"wait x", "invalid stod argument"},
             Case{"wait 1e999", "stod argument out of range"},
             Case{"aim 1 2 3 4 ux", "invalid stof argument"},
         }) {
        EXPECT_EQ(error_of([&] { parse_pilot_line(c.line); }), c.error) << c.line;
    }
}

TEST(PilotFile, TheFileSkipsCommentsAndEmptyLines) {
    tovik::test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is written out before
    // it is read. Binary mode keeps each \r\n as given, and the expected "wait 0" shows that the
    // \r is dropped.
    std::ofstream(dir.path() / "pilot", std::ios::binary) << "# route\r\n\r\nwait 0\r\nwaitframe 5\n";
    const std::vector<PilotCommand> commands = tovik::play::read_pilot_file(dir.path() / "pilot");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].line, "wait 0");
    EXPECT_EQ(commands[1].name, "waitframe");
    EXPECT_EQ(error_of([&] { tovik::play::read_pilot_file(dir.path() / "absent"); }), "Cannot read pilot file");
}

}  // namespace
}  // namespace pilot_file_test
