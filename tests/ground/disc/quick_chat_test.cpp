#include "quick_chat.h"

#include "localization.h"
#include "string_pool_writer.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using testing::StringPoolWriter;

// IDs: 0 "zero" (has a text, yet ID 0 means no argument), 1 "30_2_5",
// 2 "30_-1_3", 3 "name", 4 "blank"; the level pool's "lvl_name" is 5.
Localization chat_texts() {
    Localization loc(parse_string_pool(StringPoolWriter()
                                           .add("zero", "ZERO")
                                           .add("30_2_5", "Cover me!")
                                           .add("30_-1_3", "Negative group")
                                           .add("name", "Agent Vey")
                                           .add("blank", "")
                                           .bytes()));
    loc.add_pool(parse_string_pool(StringPoolWriter().add("lvl_name", "Level agent").bytes()));
    return loc;
}

TEST(QuickChat, FormatsTheLineWithItsArgument) {
    const Localization loc = chat_texts();
    struct Case {
        std::int32_t group, entry, argument;
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {2, 5, 0, "Cover me! ", ""},
        {2, 5, -1, "Cover me! ", ""},
        {2, 5, 3, "Cover me! Agent Vey", ""},
        {2, 5, 4, "Cover me! ", ""},
        {2, 5, 5, "Cover me! Level agent", ""},
        {2, 5, 6, "", "Localization text ID outside loaded pools"},
        {-1, 3, 0, "Negative group ", ""},
        {-1, 4, 3, "", "unhosted(0x2b1190): quick-chat string 30_-1_4 is NULL (sprintf of NULL)"},
        // The missing line is reported before the argument is looked at.
        {2, 6, 99, "", "unhosted(0x2b1190): quick-chat string 30_2_6 is NULL (sprintf of NULL)"},
        // A key too long for any pool is refused like any such lookup.
        {123456, 1234567, 0, "", "Malformed or unsupported string pool"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(error_of([&] { text = format_quick_chat(loc, c.group, c.entry, c.argument); }), c.error)
            << c.group << "_" << c.entry << " arg " << c.argument;
        EXPECT_EQ(text, c.text) << c.group << "_" << c.entry << " arg " << c.argument;
    }
}

}  // namespace
}  // namespace tovik
