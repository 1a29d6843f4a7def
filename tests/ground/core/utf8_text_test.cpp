#include "utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tovik {
namespace {

// Each boundary of the four encoded lengths, checked against the bytes the
// Unicode standard gives.
TEST(Utf8Text, EncodesEachLengthAtItsBoundaries) {
    struct Case {
        std::uint32_t code_point;
        std::string bytes;
    };
    const Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.code_point;
    }
}

}  // namespace
}  // namespace tovik
