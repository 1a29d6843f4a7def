// The port settings page over a settings file written by hand: paging in
// both modes, every row's value, commits that change one line and keep every
// other byte, a bad unrelated line that stops a commit, typed entry, the
// capture machine and the listeners.

#include "port_settings_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "page_fixture.h"
#include "renderer_choice.h"

namespace port_settings_page_test {
namespace {

using tovik::PortSettingsPage;
using tovik::test::error_of;
using tovik::test::PageFixture;
using Lines = std::vector<std::string>;

// A complete settings file with comments, a blank line and a key list, which a commit must carry
// through unchanged. Each key stands here once, so with_line can find its line by text. The one
// bind line is what RESET KEYS counts as CUSTOM (1).
constexpr const char* kHandWritten =
    "# my settings\n"
    "coop_partner=0\n"
    "fullscreen=0\n"
    "vsync=1\n"
    "\n"
    "aspect=wide\n"
    "render_scale=1.3\n"
    "hud_margin=5\n"
    "fov=75\n"
    "movies=stretch\n"
    "movie_fill=zoom\n"
    "frame_overlay=1\n"
    "frame_overlay_key=none\n"
    "background_audio=1\n"
    "mouse_look=0\n"
    "mouse_sensitivity=0.6\n"
    "mouse_invert_y=1\n"
    "controller_prompt=0\n"
    "renderer=vk\n"
    "online_platform_badges=1\n"
    "gameplay_fps=60\n"
    "resolution=scaled\n"
    "play_as=oskeb\n"
    "bind.play.walk=W,Q,E,R\n"
    "# the end\n";

// The hand-written text with one line replaced.
std::string with_line(const std::string& from, const std::string& to) {
    std::string text = kHandWritten;
    // The added newline stops a shorter value from matching the start of a longer one:
    // "render_scale=1" does not find "render_scale=1.3". The line has to be present, because
    // replace throws when find returned npos.
    const std::size_t at = text.find(from + "\n");
    // Just the length of the old line is replaced, so its newline stays in place.
    text.replace(at, from.size(), to);
    return text;
}

// page is bound once, to the page that exists when the fixture is built. A test that calls
// f.make_page() has to take a new reference from f.page, as the commit test does.
struct HandWrittenPage : ::testing::Test {
    PageFixture f{kHandWritten};
    PortSettingsPage& page = *f.page;
    // The folder is named but not created here, so the MODS page has its NO MODS FOUND row to
    // show, with the folder's name as its value.
    void SetUp() override { page.set_mods_folder(f.dir.path() / "mods"); }
};

// Actions are numbered 0 previous, 1 next, 2 confirm, 3 l1 and 4 r1. The two paging actions work
// with row -1, that is, with no row selected.
TEST_F(HandWrittenPage, PagesShowEveryRowsValueAndPageThroughBothModes) {
    EXPECT_EQ(page.page_title(), "PORT SETTINGS");
    const std::vector<Lines> pages = {
        {"PAGE = DISPLAY  1/6", "FULLSCREEN = OFF", "VSYNC = ON", "ASPECT = WIDE",
         "RENDER SCALE = 1.3X", "FRAME OVERLAY = ON", "OVERLAY KEY = NONE", "BG AUDIO = ON",
         "HUD MARGIN = 5%"},
        {"PAGE = INPUT  2/6", "MOUSE LOOK = OFF", "SENSITIVITY = 0.6", "INVERT Y = ON",
         "PAD PROMPT = OFF", "KEY BINDINGS = OPEN", "RESET KEYS = CUSTOM (1)",
         "FIELD OF VIEW = 75%", "RENDERER = VULKAN"},
        {"PAGE = MEDIA  3/6", "CUTSCENES = STRETCH", "LOADING SCREENS = ZOOM",
         "PLATFORM TAGS = ON (NEXT START)"},
        {"PAGE = PERFORMANCE  4/6", "GAMEPLAY FPS = ENHANCED 60", "RESOLUTION = WINDOW SCALE"},
        {"PAGE = MODS  5/6", "ALL MODS = ON", "NO MODS FOUND = mods"},
        {"PAGE = CHARACTER  6/6", "PLAY AS = OSKEB", "PORT-ONLY = NEXT LEVEL"},
    };
    // r1 (action 4) with no row pages forward through the six pages and wraps.
    for (const Lines& expected : pages) {
        // The rows are read before paging, so the sixth step leaves CHARACTER and the check after
        // the loop sees the wrap to DISPLAY.
        EXPECT_EQ(f.rows(), expected);
        EXPECT_TRUE(page.activate_row(-1, 4));
    }
    EXPECT_EQ(page.value_text(0), "DISPLAY  1/6");
    EXPECT_TRUE(page.activate_row(-1, 3));
    EXPECT_EQ(page.value_text(0), "CHARACTER  6/6");
    // The page row itself: next and confirm go forward, previous back.
    EXPECT_TRUE(page.activate_row(0, 2));
    // The step started on page 6, so confirm on the page row wraps just as r1 does.
    EXPECT_EQ(page.value_text(0), "DISPLAY  1/6");

    // KEY BINDINGS opens the key pages; l1 and r1 cycle through their six.
    page.set_page(tovik::kPageInput);
    // KEY BINDINGS holds no value to step through: previous is refused and confirm opens it.
    EXPECT_FALSE(page.activate_row(5, 0));
    EXPECT_TRUE(page.activate_row(5, 2));
    EXPECT_EQ(page.page_title(), "KEY BINDINGS");
    EXPECT_EQ(page.value_text(0), "PLAY KEYS 1  1/6");
    EXPECT_EQ(f.rows()[1], "CROSS = " + page.value_text(1));
    EXPECT_TRUE(page.activate_row(-1, 3));
    EXPECT_EQ(page.value_text(0), "MENU KEYS 2  6/6");
    EXPECT_TRUE(page.activate_row(-1, 4));
    EXPECT_EQ(page.value_text(0), "PLAY KEYS 1  1/6");
    // Page numbers run through both modes: DISPLAY 0, INPUT 1, the six key pages 2 to 7, then
    // MEDIA 8 to CHARACTER 11. Number 5 is thus the fourth key page, and setting it is enough to
    // be in the key mode.
    page.set_page(5);
    // WALK has four keys, W, Q, E and R. The row names the first two and counts the rest as +2.
    EXPECT_EQ(f.rows(), (Lines{"PAGE = PLAY KEYS 4  4/6", "WALK = W, Q +2", "MENU UP = UP",
                               "MENU DOWN = DOWN", "MENU LEFT = LEFT", "MENU RIGHT = RIGHT",
                               "PAUSE KEY = ESC", "FULLSCREEN KEY = F11", "PORT MENU KEY = F7"}));
    EXPECT_TRUE(page.activate_row(-1, 4));
    EXPECT_EQ(page.value_text(0), "MENU KEYS 1  5/6");
    EXPECT_EQ(page.row_count(), 9);
    // Back leaves the key pages for INPUT and keeps the screen open.
    EXPECT_TRUE(page.back());
    // back() returned true because it had a mode to leave. On the settings pages it returns false,
    // which tells the caller that the screen itself may close.
    EXPECT_EQ(page.page_title(), "PORT SETTINGS");
    EXPECT_EQ(page.value_text(0), "INPUT  2/6");
    EXPECT_FALSE(page.back());
    // 11 is the last page, so 12 is the first number that must be refused.
    EXPECT_EQ(error_of([&] { page.set_page(12); }), "port settings page: page out of range");
}

TEST_F(HandWrittenPage, RowsOutsideThePageRefuseActionsButPagingIgnoresTheRow) {
    page.set_page(tovik::kPageMedia);
    const std::uint64_t revision = page.revision();
    // MEDIA fills rows 0 to 3. Row 4 is the first empty one, 8 the last of the nine a page can
    // have, and 9 and -1 lie outside.
    for (int row : {-1, 4, 8, 9}) {
        EXPECT_EQ(page.row_label(row), "") << row;
        EXPECT_EQ(page.value_text(row), "") << row;
        for (int action : {0, 1, 2}) EXPECT_FALSE(page.activate_row(row, action)) << row;
    }
    // A refused action must not count as a change, or whoever watches the revision would redraw
    // for nothing.
    EXPECT_EQ(page.revision(), revision);
    EXPECT_EQ(f.text(), kHandWritten);
}

TEST_F(HandWrittenPage, ACommitChangesOneLineKeepsEveryOtherByteAndTellsEveryone) {
    std::vector<std::string> heard;
    int written = 0;
    // The hook is set before make_page() so that the page built there has it.
    f.hooks.settings_written = [&](const tovik::PortSettings&) { ++written; };
    f.make_page();
    PortSettingsPage& p = *f.page;
    std::uint64_t self = 0;
    // This listener removes itself while it is being called. The second one must still hear the
    // same commit, so the walk over the listeners has to stand a removal in the middle.
    self = p.add_listener([&](const tovik::PortSettings& s) {
        heard.push_back("self " + std::to_string(s.vsync));
        p.remove_listener(self);
    });
    const std::uint64_t other = p.add_listener(
        [&](const tovik::PortSettings& s) { heard.push_back("other " + std::to_string(s.vsync)); });
    // Ids are handed out in sequence, which keeps the two listeners apart when they are removed.
    EXPECT_EQ(other, self + 1);

    struct Case {
        int page;
        int row;
        int action;
        std::string from;
        std::string to;
        std::string message;
    };
    // Page, row and action, then the one line that may change. From 1.3 the render scale goes to
    // 1.5 on next and to 1 on previous. Lists wrap, as with the HUD margin from 5 to 0. The
    // message shows the row's wording, which can differ from the file's: bars is written and BARS
    // is shown.
    const std::vector<Case> cases = {
        {0, 2, 2, "vsync=1", "vsync=0", "VSYNC OFF"},
        {0, 3, 0, "aspect=wide", "aspect=stretch", "ASPECT stretch"},
        {0, 4, 1, "render_scale=1.3", "render_scale=1.5", "RENDER SCALE 1.5"},
        {0, 4, 0, "render_scale=1.3", "render_scale=1", "RENDER SCALE 1"},
        {0, 6, 0, "frame_overlay_key=none", "frame_overlay_key=F3", "OVERLAY KEY F3"},
        {0, 8, 1, "hud_margin=5", "hud_margin=0", "HUD MARGIN 0%"},
        {1, 2, 1, "mouse_sensitivity=0.6", "mouse_sensitivity=0.75", "SENSITIVITY 0.75"},
        {1, 4, 2, "controller_prompt=0", "controller_prompt=1", "PAD PROMPT ON"},
        {1, 7, 0, "fov=75", "fov=100", "FIELD OF VIEW 100%"},
        {8, 1, 1, "movies=stretch", "movies=bars", "CUTSCENES bars"},
        {8, 2, 2, "movie_fill=zoom", "movie_fill=bars", "LOADING SCREENS BARS"},
        {8, 3, 2, "online_platform_badges=1", "online_platform_badges=0",
         "PLATFORM TAGS OFF (port-only, next start)"},
        {9, 1, 2, "gameplay_fps=60", "gameplay_fps=native", "GAMEPLAY FPS NATIVE 30 (next level)"},
        {9, 2, 2, "resolution=scaled", "resolution=native", "RESOLUTION NATIVE 640X448"},
        {11, 1, 1, "play_as=oskeb", "play_as=off", "PLAY AS OFF (port-only, next level)"},
        {11, 1, 0, "play_as=oskeb", "play_as=ilvra", "PLAY AS ILVRA (port-only, next level)"},
    };
    for (const Case& c : cases) {
        // The file is put back behind the page's back for each case. The page has to read it again
        // when the row is pressed, or changes from earlier cases would turn up in the next result.
        f.write(kHandWritten);
        p.set_page(c.page);
        EXPECT_TRUE(p.activate_row(c.row, c.action)) << c.message;
        EXPECT_EQ(f.text(), with_line(c.from, c.to)) << c.message;
        // Reading the messages also empties the list, so each case sees its own message and no
        // other.
        EXPECT_EQ(f.messages(), (Lines{"Port settings page (port-only): " + c.message +
                                       ", written to " + f.where()}));
    }
    EXPECT_EQ(written, static_cast<int>(cases.size()));
    // The first case writes vsync=0 and both listeners hear 0. The file is restored to vsync=1
    // before each later case, so the remaining listener hears 1 for each of them.
    Lines expected_heard = {"self 0", "other 0"};
    for (std::size_t i = 1; i < cases.size(); ++i) expected_heard.push_back("other 1");
    EXPECT_EQ(heard, expected_heard);
    // The return value is the number removed: 0 for the listener that had already removed itself,
    // 1 for the one still there.
    EXPECT_EQ(p.remove_listener(self), 0u);
    EXPECT_EQ(p.remove_listener(other), 1u);
    // PORT-ONLY does nothing on any action.
    p.set_page(tovik::kPageCharacter);
    for (int action : {0, 1, 2}) EXPECT_FALSE(p.activate_row(2, action));
}

// The rows that show what this run draws with rather than the file alone:
// the renderer (a build without Direct3D 11 always draws with Vulkan, and
// its row changes nothing) and the frame overlay of whatever draws now (the
// overlay key turns it), which the row turns with the setting.
TEST_F(HandWrittenPage, TheRendererAndTheFrameOverlayRowsShowWhatTheRunDraws) {
    page.set_page(tovik::kPageInput);
    // The expected result depends on the build. With both renderers the press writes the other
    // one, for the next start. With Vulkan alone the row shows VULKAN even over a file that says
    // d3d11, and the press gives a message but leaves that line as it is.
    if (tovik::gfx::direct3d11_in_build()) {
        EXPECT_EQ(page.value_text(8), "VULKAN");
        EXPECT_TRUE(page.activate_row(8, 2));
        EXPECT_EQ(f.text(), with_line("renderer=vk", "renderer=d3d11"));
        EXPECT_EQ(f.messages(), (Lines{"Port settings page (port-only): RENDERER DIRECT3D 11 (from the next "
                                       "start), written to " + f.where()}));
    } else {
        f.write(with_line("renderer=vk", "renderer=d3d11"));
        EXPECT_EQ(page.value_text(8), "VULKAN") << "the setting's Direct3D 11 is not in this build";
        EXPECT_TRUE(page.activate_row(8, 2));
        EXPECT_EQ(f.text(), with_line("renderer=vk", "renderer=d3d11"));
        EXPECT_EQ(f.messages(),
                  (Lines{"Port settings page (port-only): RENDERER VULKAN (the only renderer of this system)"}));
    }
    // Undoes the renderer line that either branch left behind, so the overlay checks below compare
    // with the plain text.
    f.write(kHandWritten);
    page.set_page(tovik::kPageDisplay);
    EXPECT_EQ(page.value_text(5), "ON") << "frame_overlay=1, nothing draws";
    bool shown = false;
    // The switch is a pair of functions, one that reads and one that sets, and the returned id is
    // needed to take it away. Both refer to locals of this test while the page belongs to the
    // fixture, so the switch is cleared before the test ends.
    const std::uint64_t first = page.set_frame_overlay_switch([&] { return shown; }, [&](bool on) { shown = on; });
    EXPECT_EQ(page.value_text(5), "OFF") << "the drawing's overlay, not the file's";
    // The press turns round what is drawn, not what the file says: the file has 1 and the overlay
    // is off, so the result is on and the file stays the same.
    EXPECT_TRUE(page.activate_row(5, 2));
    EXPECT_TRUE(shown);
    EXPECT_EQ(page.value_text(5), "ON");
    EXPECT_EQ(f.text(), kHandWritten) << "the file said on already";
    // A level's draw over the front end's: the level's overlay answers
    // while it lives.
    bool level = false;
    // The newest switch answers. The first one is kept beneath it with its own state, which is
    // still on.
    const std::uint64_t second = page.set_frame_overlay_switch([&] { return level; }, [&](bool on) { level = on; });
    EXPECT_EQ(page.value_text(5), "OFF");
    EXPECT_TRUE(page.activate_row(5, 2));
    EXPECT_TRUE(level);
    page.clear_frame_overlay_switch(second);
    // With the second switch gone the first answers again, and it reads ON because the press meant
    // for the level did not touch it.
    EXPECT_EQ(page.value_text(5), "ON");
    EXPECT_TRUE(page.activate_row(5, 2));
    EXPECT_FALSE(shown);
    // This time the drawn overlay was on, so the press turns it off, and the file now differs and
    // is written.
    EXPECT_EQ(f.text(), with_line("frame_overlay=1", "frame_overlay=0"));
    page.clear_frame_overlay_switch(first);
    // No switch is left, so the row falls back to the file, which now has 0.
    EXPECT_EQ(page.value_text(5), "OFF");
}

TEST(PortSettingsPageCommit, ABadUnrelatedLineStopsTheCommitAndWritesNothing) {
    // The bad line is for aspect while the row pressed is VSYNC, so the commit must check the
    // whole file and not just its own key.
    const std::string text = std::string(kHandWritten) + "aspect=sideways\n";
    PageFixture f(text);
    int heard = 0;
    f.page->add_listener([&](const tovik::PortSettings&) { ++heard; });
    const std::uint64_t revision = f.page->revision();
    EXPECT_EQ(error_of([&] { f.page->activate_row(2, 2); }),
              "port settings: aspect must be pillarbox, 4:3, stretch or wide");
    // The failure has to come before each visible effect: the file, the messages, the listeners
    // and the revision all stay as they were.
    EXPECT_EQ(f.text(), text);
    EXPECT_EQ(f.messages(), Lines{});
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(f.page->revision(), revision);
}

TEST(PortSettingsPageCommit, FullscreenFollowsTheWindowAndAStoreWithoutFileKeepsTheChange) {
    auto store = std::make_shared<tovik::PortSettingsStore>(std::filesystem::path());
    std::vector<bool> switched;
    tovik::PortSettingsPageHooks hooks;
    // This window reports fullscreen whatever the setting says, so the row shows ON and a press
    // asks for off.
    hooks.fullscreen_state = [] { return true; };
    hooks.set_fullscreen = [&](bool on) { switched.push_back(on); };
    PortSettingsPage page(store, hooks);
    EXPECT_EQ(page.value_text(1), "ON");
    EXPECT_TRUE(page.activate_row(1, 2));
    EXPECT_EQ(switched, std::vector<bool>{false});
    EXPECT_FALSE(store->settings().fullscreen);
    // The second change goes through the same store, which has no file to read from, so the value
    // must be held in memory.
    EXPECT_TRUE(page.activate_row(7, 2));
    EXPECT_TRUE(store->settings().background_audio());
    EXPECT_EQ(page.take_messages(),
              (Lines{"Port settings page (port-only): FULLSCREEN OFF, written to memory (no "
                     "settings file)",
                     "Port settings page (port-only): BG AUDIO ON, written to memory (no "
                     "settings file)"}));
    // The constructor refuses a null store, so a page that exists has one to read and write.
    EXPECT_EQ(error_of([] { PortSettingsPage none(nullptr, {}); }),
              "port settings page: no settings store");
}

TEST(PortSettingsPageCommit, AWriteBetweenTheRowsReadAndItsCommitSurvives) {
    // The window's state is asked after the row read the settings: the mod
    // tool's enable (and a launcher change of the renderer) land in that gap.
    PageFixture f("# mine\nfullscreen=0\nmod.FOO=0\nrenderer=vk\nfov=75\n");
    // Runs in the middle of the row's action and changes three keys in the file. Saving the
    // settings the row had read earlier would turn mod.FOO back to 0 and the renderer back to vk,
    // and lose iso. The same values are set each time, so a repeated call does no harm.
    f.hooks.fullscreen_state = [&] {
        tovik::update_port_settings(f.file, [](tovik::PortSettings& s) {
            s.set_mod_switch("FOO", true);
            s.set_value("renderer", "d3d11", false);
            s.set_value("iso", "game.iso", false);
        });
        return false;
    };
    f.make_page();
    std::vector<tovik::PortSettings> heard;
    f.page->add_listener([&](const tovik::PortSettings& s) { heard.push_back(s); });
    EXPECT_TRUE(f.page->activate_row(1, 2));
    // The window said off, so the press writes fullscreen=1. Keys already in the file keep their
    // places, and those it did not have, coop_partner, vsync and iso, follow at the end.
    EXPECT_EQ(f.text(),
              "# mine\nfullscreen=1\nmod.FOO=1\nrenderer=d3d11\nfov=75\n"
              "coop_partner=0\nvsync=1\niso=game.iso\n");
    // The listeners hear what was written, not the row's own copy.
    ASSERT_EQ(heard.size(), 1u);
    // The copy passed to the listener must equal what a fresh load of the file gives, the other
    // writer's changes included.
    EXPECT_EQ(heard[0], tovik::load_port_settings(f.file));
}

TEST_F(HandWrittenPage, TypedEntryTakesDigitsAndCommitsOrSaysWhyNot) {
    // Key codes as Windows numbers them: 190 is the period of the main keyboard, and 96 + 9 below
    // is the 9 of the number pad.
    const std::uint8_t enter = 13, backspace = 8, point = 190;
    EXPECT_TRUE(page.activate_row(4, 2));
    EXPECT_EQ(page.value_text(4), "_");
    // The Enter that confirmed the row is held at the first sample.
    EXPECT_FALSE(f.sample({enter}));
    // Still the same Enter, not yet let go. Were it taken as a new press, the entry would end
    // before a digit could be typed.
    EXPECT_FALSE(f.sample({enter}));
    // The first point becomes "0." and the second is ignored; 5 is added and taken back by
    // backspace, and the pad's 9 makes 0.9. None of these keys ends the entry, so each press
    // returns false.
    for (std::uint8_t key : {point, point, std::uint8_t('5'), backspace, std::uint8_t(96 + 9)})
        EXPECT_FALSE(f.press(key));
    EXPECT_EQ(page.value_text(4), "0.9_");
    EXPECT_FALSE(page.activate_row(4, 1));  // rows wait while an entry is pending
    EXPECT_TRUE(page.wants_input(false));
    f.write(kHandWritten);
    f.press('9');
    // True means the entry is over. The text 0.99 is written as it was typed and need not be one
    // of the values the row steps through.
    EXPECT_TRUE(f.press(enter));
    EXPECT_EQ(f.messages(),
              (Lines{"Port settings page (port-only): RENDER SCALE waits for a typed value",
                     "Port settings page (port-only): RENDER SCALE 0.99 (typed), written to " +
                         f.where()}));
    EXPECT_EQ(f.text(), with_line("render_scale=1.3", "render_scale=0.99"));
    // The key that ended the entry is swallowed until every key is up once.
    EXPECT_TRUE(page.wants_input(true));
    EXPECT_TRUE(page.wants_input(true));
    // The argument says whether a key is down. The first false shows that all are up; input is
    // still declined for that call, and from the next one on a key press belongs to the screen
    // again.
    EXPECT_FALSE(page.wants_input(false));
    EXPECT_FALSE(page.wants_input(true));

    // Nine digits make eight; the value the reader refuses is not written.
    page.set_page(tovik::kPageInput);
    EXPECT_TRUE(page.activate_row(2, 2));
    // A first sample without keys stands for the released confirm key, so that the presses after
    // it count.
    f.sample({});
    for (int i = 0; i < 9; ++i) f.press('3');
    EXPECT_EQ(page.value_text(2), "33333333_");
    // A refused value ends the entry as well: the press returns true and the reader's reason goes
    // into the message, while the file keeps its old sensitivity.
    EXPECT_TRUE(f.press(enter));
    EXPECT_EQ(f.messages().back(),
              "Port settings page (port-only): SENSITIVITY not set: 33333333 (port settings: "
              "mouse_sensitivity must be a number from 0.05 to 20)");
    EXPECT_EQ(f.text(), with_line("render_scale=1.3", "render_scale=0.99"));

    // Enter on nothing and Esc cancel.
    EXPECT_TRUE(page.activate_row(2, 2));
    f.sample({});
    EXPECT_TRUE(f.press(enter));
    EXPECT_TRUE(page.activate_row(2, 2));
    f.sample({});
    // Backspace with nothing typed has nothing to remove and does not cancel; the entry goes on
    // until Esc, code 27.
    EXPECT_FALSE(f.press(backspace));
    EXPECT_TRUE(f.press(27));
    // Both ways of cancelling leave a message, and Enter on an empty entry says why. The list
    // starts here because the earlier messages were already taken.
    EXPECT_EQ(f.messages(),
              (Lines{"Port settings page (port-only): SENSITIVITY waits for a typed value",
                     "Port settings page (port-only): SENSITIVITY cancelled (nothing typed)",
                     "Port settings page (port-only): SENSITIVITY waits for a typed value",
                     "Port settings page (port-only): SENSITIVITY cancelled"}));
    EXPECT_FALSE(page.capture());
}

TEST_F(HandWrittenPage, PagingAndTheScreenCancelACaptureSilently) {
    EXPECT_TRUE(page.activate_row(6, 2));
    EXPECT_EQ(page.value_text(6), "PRESS A KEY");
    // Paging goes through while a key is awaited. The waiting capture is dropped on the way, so
    // the next key pressed on INPUT cannot be bound to the overlay.
    EXPECT_TRUE(page.activate_row(-1, 4));
    EXPECT_FALSE(page.capture());
    EXPECT_TRUE(page.activate_row(5, 2));  // INPUT: KEY BINDINGS
    EXPECT_TRUE(page.activate_row(1, 1));
    // leave() does two things: it drops the capture and it returns from the key pages to INPUT, so
    // the page is not left in the key mode.
    page.leave();
    EXPECT_FALSE(page.capture());
    EXPECT_EQ(page.value_text(0), "INPUT  2/6");
    page.set_page(tovik::kPageDisplay);
    EXPECT_TRUE(page.activate_row(6, 2));
    page.reset();
    EXPECT_FALSE(page.capture());
    // Three captures were started and three dropped, yet just the three opening messages appear.
    // Unlike Esc in an entry, leaving in these ways says nothing.
    EXPECT_EQ(f.messages(), (Lines{"Port settings page (port-only): OVERLAY KEY waits for a key",
                                   "Port settings page (port-only): CROSS waits for a key to add",
                                   "Port settings page (port-only): OVERLAY KEY waits for a key"}));
    // With no capture left the A key, code 65, is ignored and nothing is bound.
    EXPECT_FALSE(f.sample({65}));  // nothing pending
}

}  // namespace
}  // namespace port_settings_page_test
