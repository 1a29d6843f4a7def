#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent_file_names.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_AGENT_NAME_MODEL
#include "agent_file_names_model.h"
#endif

namespace tovik {
namespace {

using tovik::test::error_of;

std::string decoded_text(const std::optional<AgentFileName>& decoded) {
    return decoded ? decoded->name + "/" + std::to_string(decoded->slot) : "none";
}

TEST(AgentFileNameDecode, TableOfNames) {
    struct Case {
        std::string entry;
        std::uint32_t maximum;
        bool enabled;
        std::uint32_t range;
        std::string expected;
    };
    const std::string fifteen_as = [] {
        std::string s;
        for (int k = 0; k < 15; ++k) s += "0a";
        return s;
    }();
    const Case cases[] = {
        {"0b1Q1D3", 16, true, 95, "Bob/3"},
        {"0b1Q1D3", 16, true, 70, "none"},   // 'o' needs 79 below the range
        {"0b1Q1D3", 16, false, 95, "none"},  // the code is off
        {"0b1Q1D3", 16, true, 0, "none"},
        {"0b1Q1D3", 0, true, 95, "none"},
        {"0b1Q1D", 16, true, 95, "none"},   // even length
        {"5a3", 16, true, 95, "none"},      // first byte 5
        {"0?3", 16, true, 95, "none"},      // second byte below 0x40
        {"0~3", 16, true, 95, "none"},      // second byte above 0x7D
        {"0b1Q1Dx", 16, true, 95, "none"},  // no slot digit
        {"0", 16, true, 95, "none"},
        {"", 16, true, 95, "none"},
        {fifteen_as + "4", 16, true, 95, std::string(15, 'A') + "/4"},
        {fifteen_as + "0a4", 16, true, 95, "none"},  // sixteen characters
        {"0b1Q1D3", 4, true, 95, "Bob/3"},
        {"0b1Q1D3", 3, true, 95, "none"},
        {"0a9", 16, true, 95, "A/9"},
        // The widest code stays inside a byte whatever the range says.
        {"4}0", 16, true, 400, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded_text(decode_agent_file_name(c.entry, c.maximum, c.enabled, c.range)),
                  c.expected)
            << c.entry << " max " << c.maximum << " range " << c.range;
    EXPECT_EQ(error_of([] { decode_agent_file_name(std::string("0b\0Q3", 5), 16, true, 95); }),
              "Agent file name decode: a NUL inside the name");
}

#ifdef TOVIK_HAVE_AGENT_NAME_MODEL
TEST(AgentFileNameDecode, AgreesWithThePythonSpelling) {
    ASSERT_FALSE(tovik::test::kSpelledAgentNames.empty());
    for (const auto& c : tovik::test::kSpelledAgentNames) {
        EXPECT_EQ(encode_agent_file_name(c.name, c.slot, true, c.range), c.entry) << c.name;
        if (!c.entry) continue;
        const std::optional<AgentFileName> decoded =
            decode_agent_file_name(*c.entry, 16, true, c.range);
        ASSERT_TRUE(decoded) << *c.entry;
        EXPECT_EQ(decoded->name, c.name);
        EXPECT_EQ(decoded->slot, c.slot);
    }
}
#endif

AgentSlotInput eight_buttons(bool empty_selectable, std::int32_t focused) {
    AgentSlotInput input;
    for (AgentSlotEntry& slot : input.slots) slot = {true, true, 0x0082};
    input.empty_selectable = empty_selectable;
    input.focused = focused;
    return input;
}

struct RenameLog {
    std::vector<std::string> calls;
    std::function<void(std::string_view, std::string_view)> callback() {
        return [this](std::string_view a, std::string_view b) {
            calls.push_back(std::string(a) + "->" + std::string(b));
        };
    }
};

TEST(AgentSlotList, CodedEntriesFillTheirSlotsAndTheRestIsEmpty) {
    // 0a0 and 0b0 both name slot 0: the later one wins. Names with a dot
    // other than the old suffix, and names that do not decode, show nothing.
    const std::vector<std::string> names = {"0a0", "0b0",      "0b1Q1D3", "ICON.SYS",
                                            "zz",  "Bob.txt1", "0c1~2"};
    AgentSlotInput input = eight_buttons(false, 5);
    input.slots[6] = {true, false, 0x0004};  // not a button
    input.slots[7] = {false, false, 0};      // no widget
    RenameLog log;
    const AgentSlotList list = build_agent_slot_list(names, input, true, 95, log.callback());
    EXPECT_EQ(list.state, (std::array<std::int32_t, 8>{1, 2, 2, 1, 2, 2, 0, 0}));
    EXPECT_EQ(list.names[0], "B");
    EXPECT_EQ(list.names[3], "Bob");
    EXPECT_EQ(input.slots[0].flags, 0x0086);
    EXPECT_EQ(input.slots[1].flags, 0x0082);
    EXPECT_EQ(input.slots[6].flags, 0x0004);  // left as it was
    EXPECT_TRUE(list.focus_on_empty);         // slot 5 had the focus and is empty
    EXPECT_FALSE(list.recoded_any);
    EXPECT_TRUE(log.calls.empty());

    // On the save screen empty slots stay selectable and the focus may stay.
    AgentSlotInput save = eight_buttons(true, 5);
    const AgentSlotList saving = build_agent_slot_list(names, save, true, 95, {});
    EXPECT_EQ(save.slots[1].flags, 0x0086);
    EXPECT_FALSE(saving.focus_on_empty);
    // The screen itself holding the focus moves it once an agent shows.
    AgentSlotInput screen_focus = eight_buttons(true, -1);
    EXPECT_TRUE(build_agent_slot_list(names, screen_focus, true, 95, {}).focus_on_empty);
    AgentSlotInput nothing = eight_buttons(true, -1);
    EXPECT_FALSE(build_agent_slot_list({}, nothing, true, 95, {}).focus_on_empty);
}

TEST(AgentSlotList, OlderEntriesTakeFreeSlotsAndTheCurrentNaming) {
    RenameLog log;
    AgentSlotInput input = eight_buttons(false, -2);
    const std::vector<std::string> names = {"0a0", "Bob.agt1", "Amy.AGTX", "Zed.agt", "Kim.agx1"};
    const AgentSlotList list = build_agent_slot_list(names, input, true, 95, log.callback());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"Bob.agt1->0b1Q1D1", "Amy.AGTX->0a1O1[2"}));
    ASSERT_EQ(list.recoded.size(), 2u);
    EXPECT_EQ(list.recoded[1].old_name, "Amy.AGTX");
    EXPECT_EQ(list.recoded[1].new_name, "0a1O1[2");
    EXPECT_TRUE(list.recoded_any);
    EXPECT_EQ(list.names[1], "Bob");
    EXPECT_EQ(list.names[2], "Amy");
    EXPECT_EQ(list.state, (std::array<std::int32_t, 8>{1, 1, 1, 2, 2, 2, 2, 2}));

    // Slot 0 free: "Bob.agt1" becomes "0b1Q1D0".
    RenameLog first;
    AgentSlotInput again = eight_buttons(false, -2);
    build_agent_slot_list(std::vector<std::string>{"Bob.agt1"}, again, true, 95, first.callback());
    EXPECT_EQ(first.calls, (std::vector<std::string>{"Bob.agt1->0b1Q1D0"}));

    // A slot found but a name that cannot be spelled: marked, not renamed.
    RenameLog unspelled;
    AgentSlotInput off = eight_buttons(false, -2);
    const AgentSlotList no_code = build_agent_slot_list(std::vector<std::string>{"Bob.agt1"}, off,
                                                        false, 95, unspelled.callback());
    EXPECT_TRUE(no_code.recoded_any);
    EXPECT_TRUE(no_code.recoded.empty());
    EXPECT_TRUE(unspelled.calls.empty());

    // No free slot: the older entry is passed over.
    std::vector<std::string> full;
    for (int k = 0; k < 8; ++k) full.push_back("0a" + std::to_string(k));
    full.push_back("Bob.agt1");
    AgentSlotInput busy = eight_buttons(false, -2);
    EXPECT_FALSE(build_agent_slot_list(full, busy, true, 95, {}).recoded_any);
}

TEST(AgentSlotList, BadNamesStopTheList) {
    struct Case {
        std::vector<std::string> names;
        std::string error;
    };
    const Case cases[] = {
        {{std::string(32, '0')}, "Agent slot list: a card name of 0x20 bytes or more"},
        {{std::string("0a\0", 3)}, "Agent slot list: a NUL inside a card name"},
        {{"0a8"}, "Agent slot list: a decoded slot past the 8-entry vector (heap overrun)"},
        {{"0a9"}, "Agent slot list: a decoded slot past the 8-entry vector (heap overrun)"},
        {{"Bob.\xC1gt1"}, "Agent card: a name byte >= 0x80 reaches the case fold"},
    };
    for (const Case& c : cases) {
        AgentSlotInput input = eight_buttons(false, -2);
        EXPECT_EQ(error_of([&] { build_agent_slot_list(c.names, input, true, 95, {}); }), c.error);
    }
    // A high byte after a mismatch is never folded.
    AgentSlotInput input = eight_buttons(false, -2);
    EXPECT_FALSE(build_agent_slot_list(std::vector<std::string>{"Bob.x\xC1"}, input, true, 95, {})
                     .recoded_any);
}

}  // namespace
}  // namespace tovik
