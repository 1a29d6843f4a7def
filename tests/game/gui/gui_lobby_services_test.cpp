/*
 * Tests what the runtime does with the lobby: filling in its strings, turning UTF-8 into font
 * codes, fetching and releasing the lobby information, showing notices and leaving a screen. The
 * host callbacks answer from one online flag and write policy requests into a log, so a test flips
 * the flag and then checks the order of the calls as well as the runtime's own fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"
#ifdef TOVIK_HAVE_LOBBY_STRING_MODEL
#include "lobby_string_model.h"
#endif

namespace gui_lobby_services_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

struct LobbyServicesTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    // Answers both the lobby and the online query. The callbacks read it when they are called, so
    // a test can go offline halfway through.
    bool online = true;
    std::vector<std::string> lobby;

    void SetUp() override {
        host.on_lobby_present = [this] { return online; };
        host.on_online_active = [this] { return online; };
        host.on_policy_request = [this] { lobby.push_back("policy request"); };
        host.on_policy_request_end = [this] { lobby.push_back("policy end"); };
    }
};

TEST_F(LobbyServicesTest, LobbyStringsFollowTheModel) {
#ifdef TOVIK_HAVE_LOBBY_STRING_MODEL
    // The expected results come from a generated model, and the fixed count catches a table that
    // was generated short or empty.
    ASSERT_EQ(tovik::test::kLobbyStringCases.size(), 240u);
    int failures = 0;
    for (const tovik::test::LobbyStringCase& c : tovik::test::kLobbyStringCases) {
        host.strings["LOBBY_STR77"] = c.source;
        EXPECT_EQ(runtime.lobby_string(77), c.plain) << c.source;
        // Only the low byte of the number picks the string: 77 + 256 = 333 leads back to 77.
        EXPECT_EQ(runtime.lobby_string(77 + 256), c.plain);
        if (c.fails) {
            ++failures;
            EXPECT_EQ(error_of([&] { runtime.format_lobby_string(77, c.first, c.second); }),
                      "gui runtime: unhosted a lobby string argument reaching the 0x400-byte "
                      "buffer's end (0033d778)");
        } else {
            EXPECT_EQ(runtime.format_lobby_string(77, c.first, c.second), c.formatted) << c.source;
        }
    }
    EXPECT_GT(failures, 0);
#else
    GTEST_SKIP() << "python3 was not found when the tests were configured";
#endif
}

TEST_F(LobbyServicesTest, OneArgumentOrNoneAndTheCallbackKeys) {
    host.strings["LOBBY_STR36"] = "$2 adopted $1 $3";
    // An argument is set between the bytes 0x11 and 0x10. Placeholders with no argument vanish
    // together with those bytes, but the spaces around them stay, which is why the result begins
    // and ends with one.
    EXPECT_EQ(runtime.lobby_string_arg(36, std::string("Kai")), " adopted \x11Kai\x10 ");
    EXPECT_EQ(runtime.lobby_string_arg(36, std::nullopt), " adopted  ");
    EXPECT_EQ(runtime.lobby_string_arg(37, std::string("Kai")), "");  // no such key

    const std::pair<std::int32_t, const char*> keys[] = {{4979128, "F_TO_CONNECT"},
                                                         {4981528, "F_TO_CONNECT"},
                                                         {4979224, "F_TO_JOINGAME"},
                                                         {4979248, "F_TO_CREATEGAME"}};
    for (const auto& [code, key] : keys) EXPECT_EQ(runtime.lobby_callback_error_key(code), key);
    EXPECT_EQ(error_of([&] { runtime.lobby_callback_error_key(-3); }),
              "gui runtime: unhosted the lobby callback's error key -3 (0033ec18)");
}

TEST_F(LobbyServicesTest, Utf8BecomesTheFontsCodes) {
    std::string text = "A\xC3\xA9";
    EXPECT_FALSE(runtime.utf8_to_font_codes(text));  // no character map yet
    EXPECT_EQ(text, "A\xC3\xA9");

    GuiCharMap& map = runtime.char_map;
    map.loaded = true;
    // 255 marks a character without a glyph, so after this fill only the characters entered below
    // can be converted.
    for (auto& page : map.pages) page.fill(255);
    map.page_index[0] = 0;
    map.page_index[0x26] = 1;
    map.pages[0][0x0A] = 0x0A;
    map.pages[0]['A'] = 33;
    map.pages[0][0xE9] = 90;
    map.pages[1][0x3A] = 4;  // U+263A
    // An output byte is the map's entry plus 32, so 33 gives 65. The newline is an exception and
    // comes out as 10, its entry unchanged. The map is read by high byte, then low byte: U+263A
    // takes page 0x26 and entry 0x3A.
    const char a = static_cast<char>(33 + 32), e = static_cast<char>(90 + 32);
    struct Case {
        std::string input;
        std::string output;
    };
    // Broken sequences are dropped without losing the character after them: in "\xE2\x98" "A" the
    // A is not a continuation byte, so it is read afresh. Conversion stops at the first NUL, and a
    // text that is empty before it keeps all its bytes, yet the call still returns true.
    const Case cases[] = {
        {"A\xC3\xA9", std::string{a, e}},
        {"A\xC3", std::string{a}},                      // cut short at the end
        {"\xC3" "A", std::string{a}},                   // a bad continuation starts again
        {"\xF0\x9F\x98\x80" "A", std::string{a}},       // above 0xFFFF
        {"\xE2\x98\xBA", std::string{static_cast<char>(4 + 32)}},
        {"\xE2\x98" "A", std::string{a}},
        {"\x80\xBF\xFE\xFF" "A", std::string{a}},       // bytes that lead nothing
        {"\n" "B" "A", std::string{'\n', a}},           // B has no glyph
        {std::string("A\0\xC3\xA9", 4), std::string{a}},
        {std::string("\0A", 2), std::string("\0A", 2)},  // empty before its NUL
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string converted = c.input;
        EXPECT_TRUE(runtime.utf8_to_font_codes(converted));
        EXPECT_EQ(converted, c.output) << c.input;
    }
}

TEST_F(LobbyServicesTest, TheLobbyInformationIsAskedForOnceAndReleased) {
    online = false;
    runtime.request_lobby_info();
    EXPECT_FALSE(runtime.lobby_info_loaded);
    online = true;
    runtime.announcements = {{5, "old"}};
    // The first call drops the old announcements, sends the request and sets the loaded flag at
    // once. The second sees the flag and does nothing, hence one logged request.
    runtime.request_lobby_info();
    runtime.request_lobby_info();
    EXPECT_TRUE(runtime.lobby_info_loaded);
    EXPECT_TRUE(runtime.announcements.empty());
    EXPECT_EQ(lobby, (std::vector<std::string>{"policy request"}));

    runtime.usage_policy_chunks = {"terms"};
    runtime.privacy_policy_chunks = {"privacy"};
    runtime.announcements = {{7, "news"}};
    runtime.release_lobby_info();
    runtime.release_lobby_info();
    EXPECT_FALSE(runtime.lobby_info_loaded);
    EXPECT_TRUE(runtime.usage_policy_chunks.empty());
    EXPECT_TRUE(runtime.privacy_policy_chunks.empty());
    EXPECT_TRUE(runtime.announcements.empty());
    EXPECT_EQ(lobby, (std::vector<std::string>{"policy request", "policy end"}));

    // Leaving the session releases first; offline the release ends nothing.
    runtime.request_lobby_info();
    runtime.usage_policy_chunks = {"terms"};
    host.on_online_leave = [this](std::int32_t reason) {
        lobby.push_back("leave " + std::to_string(reason));
        return 1;
    };
    // The log must show the policy end before the leave, because the information is released while
    // the session is still there.
    EXPECT_EQ(runtime.leave_online(2), 1);
    EXPECT_TRUE(runtime.usage_policy_chunks.empty());
    online = false;
    runtime.lobby_info_loaded = true;
    runtime.usage_policy_chunks = {"terms"};
    // Offline the texts are still cleared, but neither the policy end nor the leave reaches the
    // host, and the result is 0 instead of the host's answer.
    EXPECT_EQ(runtime.leave_online(1), 0);
    EXPECT_TRUE(runtime.usage_policy_chunks.empty());
    EXPECT_EQ(lobby, (std::vector<std::string>{"policy request", "policy end", "policy request",
                                               "policy end", "leave 2"}));
}

TEST_F(LobbyServicesTest, TheNoticeAnswerIsThePollState) {
    bool state = false;
    host.on_lobby_poll = [](std::string&) { return true; };
    host.on_lobby_poll_state = [&] { return state; };
    Widget& screen = widget_factory_by_id(runtime, 0);
    EXPECT_FALSE(runtime.show_server_notice(screen, nullptr));
    state = true;
    EXPECT_TRUE(runtime.show_server_notice(screen, nullptr));
    EXPECT_EQ(host.calls_of("lobby_poll_state").size(), 2u);
    // Offline the answer is false without asking the host: the number of poll state calls stays at
    // 2 although state is still true.
    online = false;
    EXPECT_FALSE(runtime.show_server_notice(screen, nullptr));
    EXPECT_EQ(host.calls_of("lobby_poll_state").size(), 2u);
}

TEST_F(LobbyServicesTest, NavigatingToNoScreenOnlyLeavesTheCurrentOne) {
    bool left = false;
    FrontendScreenHandlers handlers;
    handlers.types[57].navigator_leave = [&](GuiRuntime&, Widget&) { left = true; };
    // The handlers are passed in at construction, so the fixture's runtime cannot be used. They
    // are declared earlier and so outlive this one, which is given just their address.
    GuiRuntime with_handlers(host, &handlers);
    Widget& options = widget_factory_by_id(with_handlers, 57);
    EXPECT_TRUE(with_handlers.net_navigator(options, 8));
    EXPECT_TRUE(left);
    EXPECT_TRUE(host.calls_of("wait_begin").empty());
    EXPECT_EQ(error_of([&] { with_handlers.net_navigator(options, 10); }),
              "gui runtime: unhosted the navigator's page 10 (00000000)");
}

}  // namespace gui_lobby_services_test
