// The key pages: replacing, adding and removing keys of a binding, the
// hotkey rows with their refusals, the overlay key's capture, the keys that
// can never be captured, the test keys and RESET KEYS.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"
#include "port_settings_page.h"

namespace key_bindings_page_test {
namespace {

using tovik::PortSettingsPage;
using tovik::test::PageFixture;
using Lines = std::vector<std::string>;

// Virtual-key codes as Windows numbers them. PageFixture::sample uses each one as an index into
// its 256-entry key array, so they must fit std::uint8_t.
constexpr std::uint8_t kA = 65, kQ = 81, kW = 87, kEsc = 27, kEnter = 13, kF7 = 118, kF11 = 122;
constexpr int kWalkRow = 1;   // on PLAY KEYS 4
constexpr int kPauseRow = 6;  // on PLAY KEYS 4

std::string line(const std::string& text) {
    return "Port settings page (port-only): " + text;
}

// gtest builds a new KeyPages for each TEST_F, so settings file, waiting capture and log lines do
// not carry over from one test to the next.
struct KeyPages : ::testing::Test {
    PageFixture f{"coop_partner=0\nfullscreen=0\nvsync=1\n# keys\nbind.play.walk=Shift\n"};
    // Bound once to the page that f has built, so f must stay declared before it. Calling
    // f.make_page() in a test would destroy that page and leave this reference dangling.
    PortSettingsPage& page = *f.page;
    void SetUp() override { page.set_page(5); }
    std::string written(const std::string& message) {
        return line(message + ", written to " + f.where());
    }
};

// The second argument of activate_row picks the action on a binding row: 2 waits for a key that
// replaces the list, 1 waits for a key to add, 0 drops the last key of the list.
TEST_F(KeyPages, ReplaceAddAndRemoveKeysOfABinding) {
    EXPECT_EQ(page.value_text(kWalkRow), "SHIFT");
    EXPECT_TRUE(page.activate_row(kWalkRow, 2));
    EXPECT_EQ(page.value_text(kWalkRow), "PRESS A KEY");
    EXPECT_EQ(page.value_text(kPauseRow), "ESC");  // other rows keep their keys
    EXPECT_FALSE(f.sample({kEnter}));              // held as the capture starts
    EXPECT_FALSE(f.sample({kEnter, kF11}));        // F11 is never captured
    // Enter has to be seen up before the next press. The samples that captured nothing also leave
    // no line in the messages checked below.
    EXPECT_FALSE(f.sample({}));
    EXPECT_TRUE(f.sample({kW}));
    EXPECT_EQ(page.value_text(kWalkRow), "W");
    EXPECT_TRUE(page.activate_row(kWalkRow, 1));
    EXPECT_EQ(page.value_text(kWalkRow), "ADD A KEY");
    // W is already down in the first sample of this capture, so it is not taken; Q, newly down in
    // the next sample, is. The list goes from W to W,Q.
    f.sample({kW});
    EXPECT_TRUE(f.sample({kQ}));
    EXPECT_TRUE(page.activate_row(kWalkRow, 1));
    // An empty first sample makes the W that follows count as a new press rather than a held key.
    f.sample({});
    // The result is true although nothing is written: a sample returns true when it ends the
    // capture, which includes duplicates, refusals and cancelling.
    EXPECT_TRUE(f.sample({kW}));  // already there
    EXPECT_TRUE(page.activate_row(kWalkRow, 0));
    EXPECT_EQ(page.value_text(kWalkRow), "W");
    EXPECT_EQ(
        f.messages(),
        (Lines{line("WALK waits for a key"), written("WALK = W (bind.play.walk)"),
               line("WALK waits for a key to add"), written("WALK + Q = W,Q (bind.play.walk)"),
               line("WALK waits for a key to add"), line("WALK already has W"),
               written("WALK - Q = W (bind.play.walk)")}));
    // Only the value of the walk line differs from the starting text; the "# keys" line and the
    // order of the lines survive the rewrites.
    EXPECT_EQ(f.text(), "coop_partner=0\nfullscreen=0\nvsync=1\n# keys\nbind.play.walk=W\n");
    // Removing down to nothing writes "none"; from nothing it does nothing.
    EXPECT_TRUE(page.activate_row(kWalkRow, 0));
    EXPECT_EQ(page.value_text(kWalkRow), "NONE");
    EXPECT_FALSE(page.activate_row(kWalkRow, 0));
}

TEST_F(KeyPages, HotkeysRefuseAKeyTheyShareAndMouseButtons) {
    // Pausing on F7, the port menu's key: the reader's reason, nothing written.
    const std::string before = f.text();
    // Each capture below uses up the next of these codes, so its sample can be empty: F7 and then
    // mouse button 1 for the pause key, F7 for the port menu key.
    page.set_test_keys({kF7, 1, kF7});
    EXPECT_TRUE(page.activate_row(kPauseRow, 2));
    EXPECT_TRUE(f.sample({}));
    EXPECT_TRUE(page.activate_row(kPauseRow, 2));
    EXPECT_TRUE(f.sample({}));
    EXPECT_EQ(f.text(), before);
    // Adding F7 to the port menu's own keys writes the list unchanged.
    EXPECT_TRUE(page.activate_row(kPauseRow + 2, 1));
    EXPECT_TRUE(f.sample({}));
    EXPECT_EQ(f.messages(),
              (Lines{line("PAUSE KEY waits for a key"),
                     line("PAUSE KEY not set to F7 (port settings: hotkey.pause and "
                          "hotkey.port_menu both use F7)"),
                     line("PAUSE KEY waits for a key"),
                     line("PAUSE KEY not set to MouseLeft (a hotkey is a keyboard key)"),
                     line("PORT MENU KEY waits for a key to add"),
                     written("PORT MENU KEY = F7 (hotkey.port_menu)")}));
    // The port menu key had its default and no line in the file, so the write appends one at the
    // end.
    EXPECT_EQ(f.text(), before + "hotkey.port_menu=F7\n");
}

TEST_F(KeyPages, TheOverlayKeyTakesKeyboardKeysButNotF11AndEscCancels) {
    page.set_page(tovik::kPageDisplay);
    // The settings text has no frame_overlay_key line, so this is the default.
    EXPECT_EQ(page.value_text(6), "F3");
    EXPECT_TRUE(page.activate_row(6, 2));
    f.sample({});
    EXPECT_FALSE(f.sample({kF11}));
    EXPECT_FALSE(f.sample({1}));  // a mouse button on a keyboard-only row
    EXPECT_TRUE(f.sample({kA}));
    EXPECT_EQ(page.value_text(6), "A");
    EXPECT_TRUE(page.activate_row(6, 2));
    f.sample({});
    EXPECT_TRUE(f.sample({kEsc}));
    // Esc as a test key cancels just as a pressed Esc does, but is logged with its own wording.
    page.set_test_keys({kEsc});
    EXPECT_TRUE(page.activate_row(6, 2));
    EXPECT_TRUE(f.sample({}));
    EXPECT_EQ(
        f.messages(),
        (Lines{line("OVERLAY KEY waits for a key"), written("OVERLAY KEY = A (frame_overlay_key)"),
               line("OVERLAY KEY waits for a key"), line("OVERLAY KEY cancelled (Esc)"),
               line("OVERLAY KEY waits for a key"), line("OVERLAY KEY cancelled (test key Esc)")}));
    // With no capture waiting any more, wants_input gives back its argument.
    EXPECT_TRUE(page.wants_input(true));
    EXPECT_FALSE(page.wants_input(false));
}

TEST(KeyCapture, KeysThatCanNeverBeCapturedAndKeyListTexts) {
    // Mouse button 1 is capturable in general; it is the hotkey and overlay rows that turn it
    // down. The unary plus promotes the code to int, so a failure prints a number and not a
    // character.
    for (std::uint8_t code : {0, 8, 19, 27, 122})
        EXPECT_FALSE(tovik::is_capturable_key(code)) << +code;
    for (std::uint8_t code : {1, 13, 65, 114, 96})
        EXPECT_TRUE(tovik::is_capturable_key(code)) << +code;
    // A code without a name of its own could not be written back.
    for (int code = 1; code < 256; ++code) {
        // The loop counts in int because a std::uint8_t wraps from 255 to 0 and would never reach
        // 256.
        const auto key = static_cast<std::uint8_t>(code);
        if (tovik::key_name(key).starts_with("VK")) {
            EXPECT_FALSE(tovik::is_capturable_key(key)) << code;
        }
    }
    // The screen text is upper case and names at most two keys, then counts the rest: four keys
    // give "A, B +2". The settings value lists every key. Esc may stand in a list although it
    // cannot be captured.
    struct Case {
        tovik::KeyList keys;
        const char* text;
        const char* value;
    };
    for (const Case& c : std::vector<Case>{{{}, "NONE", "none"},
                                           {{65}, "A", "A"},
                                           {{65, 27}, "A, ESC", "A,Esc"},
                                           {{65, 66, 67}, "A, B +1", "A,B,C"},
                                           {{65, 66, 67, 68}, "A, B +2", "A,B,C,D"}}) {
        EXPECT_EQ(tovik::key_list_text(c.keys), c.text);
        EXPECT_EQ(tovik::key_list_value(c.keys), c.value);
    }
}

TEST(KeyPagesReset, ResetKeysRemovesEveryKeyLineAndCounts) {
    PageFixture f(
        "coop_partner=0\nfullscreen=0\nvsync=1\nbind.play.walk=W\nbind.menu.cross=A,B\n"
        "hotkey.pause=P\nfov=80\n");
    f.page->set_page(tovik::kPageInput);
    // The count is of bind.* lines: bind.menu.cross with its two keys counts once, and
    // hotkey.pause is left out, though the reset removes it too.
    EXPECT_EQ(f.page->value_text(6), "CUSTOM (2)");
    EXPECT_FALSE(f.page->activate_row(6, 1));
    EXPECT_TRUE(f.page->activate_row(6, 2));
    EXPECT_EQ(f.page->value_text(6), "DEFAULT");
    EXPECT_EQ(f.text(), "coop_partner=0\nfullscreen=0\nvsync=1\nfov=80\n");
    // A reset with nothing left to remove still succeeds and logs zero counts.
    EXPECT_TRUE(f.page->activate_row(6, 2));
    EXPECT_EQ(
        f.messages(),
        (Lines{
            line("RESET KEYS (2 bind.* and 1 hotkey.* keys removed), written to " + f.where()),
            line("RESET KEYS (0 bind.* and 0 hotkey.* keys removed), written to " + f.where())}));
    EXPECT_EQ(PortSettingsPage::binding_rows(6).size(), 8u);
    EXPECT_EQ(PortSettingsPage::binding_rows(7).back().label, "D-PAD RIGHT");
    EXPECT_EQ(PortSettingsPage::binding_rows(5).back().key, "hotkey.port_menu");
}

}  // namespace
}  // namespace key_bindings_page_test
