/*
 * Checks how tovik::read_parts_prn turns column text into name and number rows, and how
 * tovik::parts_atoi reads the numbers. A table starts with a line of numbers, the lines after it
 * hold names placed under them, and an empty line ends it. Rows are flattened to one string so
 * that a case can be compared at once.
 */
#include "parts_prn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace parts_prn_test {
using tovik::test::error_of;

// A thrown error replaces the rows gathered so far, so a case expects either rows or an error
// text.
std::string rows_text(std::string_view file) {
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    std::string out;
    std::string error = error_of([&] {
        for (const auto& row : tovik::read_parts_prn(bytes))
            out += row.name + "=" + std::to_string(row.number) + ";";
    });
    return error.empty() ? out : error;
}

TEST(PartsPrn, ColumnsAndTables) {
    struct Case {
        std::string file;
        std::string rows;
    };
    // A name belongs to the number that starts in the same position: in the first case 20 and BBB
    // both start at 4. 4294967297 is 2^32 + 1, so its low 32 bits are 1. A C3 byte is accepted as
    // a name but not where a number is read; its literal is split because the hex escape would
    // otherwise swallow the 5.
    const Case cases[] = {
        {"10  20\r\nAAA BBB\r\n", "AAA=10;BBB=20;"},
        {"10  20\r\nAAAA BBB\r\n", "AAAA=10;"},   // position 4 holds a space
        {"10  20\r\nAAA BBB", "AAA=10;BBB=20;"},  // the last line ends with the data
        {"1 2\r\nA B\r\n\r\n5 6\r\nC D\r\nE\r\n", "A=1;B=2;C=5;D=6;E=5;"},
        {"12x abc\r\nP Q\r\nR   S\r\n", "P=12;R=12;S=0;"},
        {"-3 +4\r\nM  N\r\n", "M=-3;N=4;"},
        {"4294967297 99999999999999999999\r\nA          B\r\n",
         "A=1;B=-1;"},  // low 32 bits; saturated
        {"1\r\n" + std::string(15, 'n') + "\r\n", std::string(15, 'n') + "=1;"},
        {"1\r\n" + std::string(16, 'n') + "\r\n",
         "PARTS.PRN name of 16 characters or more overruns the row"},
        {std::string(511, '1') + "\r\n", ""},
        {std::string(512, '1') + "\r\n",
         "PARTS.PRN line of 0x200 bytes or more overruns the line buffer"},
        {"1\r\n\xC3\r\n\r\n\xC3"
         "5\r\n",
         "parts atoi: strtol's ctype lookup reads a byte >= 0x80"},
        {"5\xC3\r\nA\r\n", "parts atoi: strtol's ctype lookup reads a byte >= 0x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows_text(c.file), c.rows) << c.file.substr(0, 40);
    }
    // A line that starts with NUL ends the table like an empty one.
    const std::string nul_line("7\r\n\0junk\r\n8\r\nZ\r\n", 16);
    EXPECT_EQ(rows_text(nul_line), "Z=8;");
}

TEST(PartsPrn, Atoi) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // Values saturate at the 64-bit limits here; the cut to 32 bits applies to the rows.
    const Case cases[] = {
        {" \t\n12ab", 12},
        {"+7", 7},
        {"-0", 0},
        {"abc", 0},
        {"", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(tovik::parts_atoi(c.text), c.value) << c.text;
    EXPECT_EQ(error_of([] { tovik::parts_atoi("+\x80"); }),
              "parts atoi: strtol's ctype lookup reads a byte >= 0x80");
}

}  // namespace parts_prn_test
