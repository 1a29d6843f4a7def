#include <gtest/gtest.h>

#include <string>

#include "gui_runtime.h"
#include "net_message_kinds.h"
#include "recording_gui_host.h"

namespace net_message_kinds_test {

using namespace tovik;
using namespace tovik::frontend_screens;

TEST(NetMessageKinds, InfoTextsIconsAndColoursByKind) {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    for (int id : {45, 46, 47, 48, 49, 50, 51, 52, 127, 135})
        host.strings["LOBBY_STR" + std::to_string(id)] = "S" + std::to_string(id) + " $1 $2";
    struct Case {
        std::int32_t kind;
        std::string info;
        std::string icon;
        bool invite;
        float red;
    };
    const std::string args = " \x11" "Ann\x10 \x12" "hi\x10";
    const Case cases[] = {
        {0, "S45" + args, "icon_question", true, 1.0f},
        {1, "S46" + args, "icon_question", true, 1.0f},
        {2, "S47" + args, "icon_notification", false, 61.0f / 255.0f},
        {6, "S127" + args, "icon_notification", false, 61.0f / 255.0f},
        {7, "S51" + args, "icon_notification", false, 61.0f / 255.0f},
        {8, "S52" + args, "icon_notification", false, 61.0f / 255.0f},
        {9, "[\x11" "Ann\x10] - hi", "icon_chat", false, 0.0f},
        {11, "S135" + args, "icon_notification", false, 61.0f / 255.0f},
        {12, "", "icon_notification", false, 61.0f / 255.0f},
        {-1, "", "icon_notification", false, 61.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const gui::LobbyMessage message{c.kind, std::string("Ann\0x", 5), "hi"};
        EXPECT_EQ(net_message_info(runtime, message), c.info);
        EXPECT_EQ(net_message_icon(c.kind), c.icon);
        EXPECT_EQ(net_message_is_invite(c.kind), c.invite);
        EXPECT_FLOAT_EQ(net_message_colour(c.kind)[0], c.red);
    }
    EXPECT_FLOAT_EQ(net_message_colour(9)[1], 162.0f / 255.0f);
    EXPECT_EQ(net_message_info(runtime, {10, "ignored", "plain"}), "plain")
        << "a system text without a character map stays as it came";
}

}  // namespace net_message_kinds_test
