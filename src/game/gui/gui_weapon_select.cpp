// The weapon select on the in-game canvas: a strip of five panels that opens
// over the game, steps through the weapons the player carries and a hand
// entry that holsters, and equips the chosen one when it closes.

#include <algorithm>
#include <string>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_game_canvas.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::uint16_t kArrowsSetFrame = 10;
constexpr std::uint16_t kArrowsRunTo = 11;
constexpr std::uint16_t kArrowsRunFromTo = 12;
constexpr std::size_t kInventoryWalk = 6;  // the inventory slots the select offers
// The last slot of the walk, kInventoryWalk - 1. A walk started above it would never meet its
// start again, because the slot wraps at 6.
constexpr std::uint8_t kHighestSelectSlot = 5;

// Truncates toward zero; the frame tables hold whole numbers, so nothing is lost for them.
std::int32_t frame_number(float frame) {
    return static_cast<std::int32_t>(frame);
}

}  // namespace

// Does nothing when the select is already in the wanted state. A menu blocks opening but not
// closing.
void GuiRuntime::weapon_select_open(bool open) {
    if (!select_widget || select_widget->has(kWidgetEnabled) == open) return;
    Widget& select = *select_widget;
    // Serves the closing path. Opening reads select_count again after weapon_select_gather, which
    // sets it anew.
    const auto n = static_cast<std::size_t>(select_count);
    if (open) {
        if (menu_open) return;
        // The enabled bit must be set before weapon_select_refresh, which returns at once without
        // it. The gather comes between them because the refresh shows the list it builds.
        select.flags |= kWidgetShown | kWidgetEnabled;
        weapon_select_gather();
        select_start_index = select_index;
        select_open_ms = host().clock_ms();
        select_moved = 0;
        weapon_select_refresh();
        const auto opened = static_cast<std::size_t>(select_count);
        // The arrows jump to their start frame only from complete rest. Closing leaves
        // select_phase at 2, so a reopening before it returns to 0 runs on from the current frame.
        // With three panels the run goes from 70 to 76.
        if (select_state == 0 && select_phase == 0)
            send_message(game_root, select_arrows, kArrowsSetFrame,
                         frame_number(kSelectStartFrames.at(opened)), 0);
        select_state = 1;
        select_phase = 2;
        send_message(game_root, select_arrows, kArrowsRunTo,
                     frame_number(kSelectEndFrames.at(opened)), 0);
        send_message(game_root, select_brackets, kDecoratorClip,
                     static_cast<std::int32_t>(kClipOnWake), 0);
        // Widget::can_take_focus needs this bit along with shown and enabled, so it is set before
        // the focus moves here.
        select.flags |= kWidgetFocusable;
        set_focus(&select);
        send_message(&select, &canvas, kMsgPlaySound, 2, 0);
        return;
    }
    select_phase = 2;
    select_state = 0;
    // The query's answer is read back from decorator_frame, so the old value is cleared first; if
    // nothing writes it, the run starts from frame 0.
    decorator_frame = 0.0f;
    send_message(game_root, select_arrows, kDecoratorQuery, static_cast<std::int32_t>(kQueryFrame),
                 0);
    // Closing plays back from the frame reached, but no further than the end frame. With three
    // panels, frame 74 runs from 74 to 70, and frame 90 is cut to 76.
    const float reached =
        flush_denormal(select_frame_limit(kSelectEndFrames.at(n), decorator_frame));
    send_message(game_root, select_arrows, kArrowsRunFromTo, gui_cvt_w_s(reached, 0x0045cbe8u),
                 frame_number(kSelectStartFrames.at(n)));
    // Only the enabled and focusable bits are dropped on closing; the shown bit stays set here.
    select.flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
    send_message(game_root, select_brackets, kDecoratorClip,
                 static_cast<std::int32_t>(kClipOnSleep), 0);
    select.flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
    set_focus(game_root);
    send_message(&select, &canvas, kMsgPlaySound, 3, 0);
}

void GuiRuntime::weapon_select_step(bool forward) {
    const auto entries = static_cast<std::int32_t>(select_items.size());
    if (entries < 2) return;
    select_moved = 1;
    // Stepping back adds entries - 1 instead of subtracting 1, so the remainder never goes
    // negative: with 4 entries, back from 0 gives 3.
    select_index = (select_index + (forward ? 1 : entries - 1)) % entries;
    weapon_select_refresh();
    send_message(select_widget, &canvas, kMsgPlaySound, 0, 0);
}

// Lists the carried weapons starting at the held weapon's slot, or at slot 0 with nothing held.
// From slot 4 the walk goes 4, 5, 0, 1, 2, 3, and an item found in several slots is listed once.
void GuiRuntime::weapon_select_gather() {
    const std::int32_t held = host().held_weapon();
    std::uint8_t start = 0;
    if (held != -1) {
        start = host().weapon_slot_class(held);
        if (start > kHighestSelectSlot)
            throw_gui_runtime_unhosted(0x0045c7dcu, "the weapon select's gather from slot " +
                                                        std::to_string(start) +
                                                        " (the original never ends)");
    }
    select_items.clear();
    select_index = -1;
    const InventorySlots inventory = host().inventory_slots();
    std::size_t slot = start;
    // The test has to come after the body, since slot equals start on entry.
    do {
        const std::int32_t item = inventory.items[slot];
        if (item != -1 &&
            std::find(select_items.begin(), select_items.end(), item) == select_items.end()) {
            select_items.push_back(item);
            if (item == held) select_index = static_cast<std::int32_t>(select_items.size()) - 1;
        }
        slot = (slot + 1) % kInventoryWalk;
    } while (slot != start);
    // The hand is always appended last, so the list is never empty. It is also the selection when
    // no held weapon turned up in the walk.
    select_items.push_back(kSelectHandEntry);
    if (select_index == -1) select_index = static_cast<std::int32_t>(select_items.size()) - 1;
    // Caps the panels in use, not the entries: six weapons and the hand make 7 entries on 5
    // panels, and stepping still reaches all of them.
    select_count = static_cast<std::int32_t>(std::min(kSelectPanelCount, select_items.size()));
}

// Panel 0 shows the selected entry and the next panels the entries after it, wrapping around. With
// 3 entries and index 2 the panels show 2, 0, 1 and two empty ones.
void GuiRuntime::weapon_select_refresh() {
    if (!select_widget || !select_widget->has(kWidgetEnabled) || select_items.empty() ||
        select_index < 0)
        return;
    const std::size_t entries = select_items.size();
    auto n = static_cast<std::size_t>(select_index) % entries;
    for (std::size_t i = 0; i < select_panels.size(); ++i) {
        Widget* panel = select_panels[i];
        if (!panel) continue;
        if (i >= entries) {
            show_weapon(*panel, -1);
            continue;
        }
        const std::int32_t entry = select_items[n];
        if (entry == kSelectHandEntry) {
            // Without the hand's icon model (no model loader) its panel
            // stays empty; the hand is still there to pick.
            if (hand_model_missing) {
                show_weapon(*panel, -1);
                diagnostic_lines.push_back(
                    "Weapon select: the hand icon model (icon_hand.skl, 00147150) is not loaded "
                    "without a model loader; its panel shows nothing");
            } else {
                show_item(*panel, kSelectHandEntry, hand_model, std::nullopt);
            }
        } else {
            show_weapon(*panel, entry);
        }
        n = (n + 1) % entries;
    }
    // Runs on every refresh, even if show_weapon returned early for an unchanged item, so the
    // first panel's model starts again from its default orientation.
    if (Widget* first = select_panels[0]; first && first->data.weapon_display) {
        GuiWeaponDisplayData& data = *first->data.weapon_display;
        data.current =
            select_items[static_cast<std::size_t>(select_index)] != kSelectHandEntry ? 1 : 0;
        data.orientation = GuiWeaponDisplayData{}.orientation;
        data.angle = 0.0f;
    }
}

// Walks the entries in the same order as weapon_select_refresh, so step i belongs to panel i. The
// hand uses up its step without producing a label.
std::vector<GuiAmmoLabel> GuiRuntime::weapon_select_ammo_labels() {
    std::vector<GuiAmmoLabel> labels;
    if (select_count < 1 || select_items.empty() || select_index < 0) return labels;
    const std::size_t entries = select_items.size();
    auto n = static_cast<std::size_t>(select_index) % entries;
    for (std::size_t i = 0; i < static_cast<std::size_t>(select_count);
         ++i, n = (n + 1) % entries) {
        const std::int32_t item = select_items[n];
        if (item == kSelectHandEntry) continue;
        const GuiHost::WeaponRecord record = host().weapon_record(item);
        if (!record.present)
            throw_gui_runtime_unhosted(
                0x0045c16cu, "weapon record of item " + std::to_string(item) + " is null");
        const std::int32_t slot_class = host().weapon_slot_class(item);
        std::string text;
        // Kinds 1 and 7 show spare rounds alone; a weapon passing the clip test shows both, such
        // as 12/48. Anything else leaves the text empty and gets no label.
        if (record.kind == 1 || record.kind == 7) {
            text = std::to_string(host().spare_rounds(slot_class));
        } else if (host().weapon_clip_test(item)) {
            const std::int32_t clip = host().clip_rounds(slot_class);
            text = std::to_string(clip) + "/" + std::to_string(host().spare_rounds(slot_class));
        }
        if (text.empty()) continue;
        // A missing panel still yields a label, with its box left at the default.
        Widget* panel = select_panels[i];
        GuiAmmoLabel label;
        label.panel = panel;
        label.text = std::move(text);
        if (panel) label.box = panel->rect;
        label.fade = panel_fade[i];
        labels.push_back(std::move(label));
    }
    return labels;
}

}  // namespace tovik::gui
