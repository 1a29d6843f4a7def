#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "error_text.h"
#include "gui_host.h"
#include "recording_gui_host.h"

namespace gui_host_slots_test {

using tovik::gui::GuiHost;
using tovik::gui::GuiHostSlot;
using tovik::gui::kGuiHostSlotNames;

// Other parts of the system name GuiHost's operations by number; a slot that
// moved would answer another operation's calls.
TEST(GuiHostSlots, NumbersNeverDrift) {
    struct Case {
        GuiHostSlot slot;
        int number;
        std::string_view name;
    };
    const Case cases[] = {
        {GuiHostSlot::destructor, 0, "~GuiHost"},
        {GuiHostSlot::GetString, 1, "GetString"},
        {GuiHostSlot::world_fader, 16, "world_fader"},
        {GuiHostSlot::reserved_113, 113, "reserved_113"},
        {GuiHostSlot::reserved_114, 114, "reserved_114"},
        {GuiHostSlot::lan_poll, 205, "lan_poll"},
        {GuiHostSlot::Loc_FindKey, 290, "Loc_FindKey"},
        {GuiHostSlot::agent_appearance, 299, "agent_appearance"},
        {GuiHostSlot::lobby_joined_level, 315, "lobby_joined_level"},
        {GuiHostSlot::lobby_join_needs_password, 316, "lobby_join_needs_password"},
        {GuiHostSlot::lobby_game_status, 318, "lobby_game_status"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.slot), c.number) << c.name;
        EXPECT_EQ(kGuiHostSlotNames[static_cast<std::size_t>(c.number)], c.name);
    }
    EXPECT_EQ(GuiHost::kSlotCount, 319u);
    EXPECT_EQ(kGuiHostSlotNames.size(), 319u);
}

// The recorder made from the slot list logs each call under the slot's own
// number and name.
TEST(GuiHostSlots, RecorderLogsTheListedNumber) {
    tovik::test::RecordingGuiHost host;
    host.on_lan_poll = [] {};
    host.on_Loc_FindKey = [](const std::string&) { return 7; };
    host.lan_poll();
    EXPECT_EQ(host.Loc_FindKey("MENU_OK"), 7);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].slot, 205);
    EXPECT_EQ(host.calls[1].slot, 290);
    EXPECT_EQ(host.call_texts(),
              (std::vector<std::string>{"lan_poll()", "Loc_FindKey(\"MENU_OK\")"}));
}

}  // namespace gui_host_slots_test
