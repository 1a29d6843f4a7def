/*
 * Shows weapons and items on one display widget and checks the item, model number, label text and
 * preload requests that result. The fixture's host callback builds each weapon record from the
 * item number and from a list of items preloaded so far, so a model appears in the record after
 * the runtime has requested it. The shows within a test run on the same display, and each starts
 * from what the last one left, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

using Strings = std::vector<std::string>;

// A weapon display with its name label, over weapons whose models load when
// they are preloaded.
struct WeaponDisplayTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    std::vector<std::int32_t> loaded;
    Widget* display = nullptr;
    Widget* label = nullptr;

    void SetUp() override {
        host.strings = {{"WPN_PISTOL", "Pistol"}};
        host.on_weapon_record = [this](std::int32_t item) {
            GuiHost::WeaponRecord record;
            record.present = item != 5 ? 1 : 0;
            record.name = item == 1 ? "WPN_PISTOL" : "WPN_" + std::to_string(item);
            record.kind = item >= 7 ? 7 : 0;
            // The model reads 0 until the preload callback has added the item to loaded, so 101
            // for item 1 can come only from a record read after the preload.
            const bool ready = std::find(loaded.begin(), loaded.end(), item) != loaded.end();
            record.model = ready ? static_cast<std::uint32_t>(100 + item) : 0;
            record.alt_model = item == 8 && ready ? 900 : 0;
            return record;
        };
        host.on_weapon_model_preload = [this](std::int32_t item) { loaded.push_back(item); };
        display = &widget_factory_by_id(runtime, 26);
        label = &widget_factory_by_id(runtime, 1);
        display->data.weapon_display->name_label = label;
    }
    GuiWeaponDisplayData& data() { return *display->data.weapon_display; }
};

TEST_F(WeaponDisplayTest, AWeaponIsPreloadedOnceAndNamedFromTheStrings) {
    struct Case {
        std::int32_t item;
        std::int32_t model;
        std::string name;
        Strings preloads;
    };
    const Case cases[] = {
        {1, 101, "Pistol", {"weapon_model_preload(1)"}},
        {1, 101, "Pistol", {}},  // shown already: nothing is asked again
        {2, 102, "WPN_2", {"weapon_model_preload(2)"}},
        {7, 107, "WPN_7", {"weapon_model_preload(7)"}},  // kind 7 without an alternate model
        {8, 900, "WPN_8", {"weapon_model_preload(8)"}},  // kind 7 with one
        {-1, 0, "", {}},
    };
    for (const Case& c : cases) {
        // Dropping the earlier calls leaves just this show's preloads, which is how the repeated
        // item 1 can expect an empty list.
        host.calls.clear();
        runtime.show_weapon(*display, c.item);
        EXPECT_EQ(data().shown, c.item);
        EXPECT_EQ(data().model, c.model) << c.item;
        EXPECT_EQ(label->text, c.name) << c.item;
        EXPECT_EQ(host.calls_of("weapon_model_preload"), c.preloads) << c.item;
    }
    // Item 5 is the one number whose record has present set to 0, and showing it must fail rather
    // than blank the display.
    EXPECT_EQ(error_of([&] { runtime.show_weapon(*display, 5); }),
              "gui runtime: unhosted weapon record of item 5 is null (00441094)");
}

TEST_F(WeaponDisplayTest, AnItemKeepsTheModelAndNameItIsGiven) {
    runtime.show_item(*display, -2, 77, std::nullopt);
    EXPECT_EQ(data().shown, -2);
    EXPECT_EQ(data().model, 77);
    EXPECT_EQ(label->text, "");
    runtime.show_item(*display, 10003, 41, std::string("Medkit"));
    EXPECT_EQ(label->text, "Medkit");
    runtime.show_item(*display, 10003, 55, std::string("Other"));  // the same item: unchanged
    EXPECT_EQ(data().model, 41);
    EXPECT_EQ(label->text, "Medkit");

    data().name_label = nullptr;  // a display without a label only keeps the item
    // Item -2 differs from the 10003 shown before, so the show takes effect, while the detached
    // label keeps its old text.
    runtime.show_item(*display, -2, 77, std::string("Hand"));
    EXPECT_EQ(data().shown, -2);
    EXPECT_EQ(label->text, "Medkit");
}

}  // namespace
}  // namespace tovik::gui
