/*
 * Runs the quick chat as one stage of the frame. Each call turns the frame's D-pad and Triangle
 * values into presses, steps the menu with them, acts on the single choice that comes back, then
 * zeroes the controls the menu consumed so that later readers in the frame do not act on them too.
 * The menu's state lives in a record held by the stage's callback and so lasts between frames; the
 * overlay is handed its state and labels whenever the display changes. Installation depends on the
 * stage name being free.
 */
#include "level_quick_chat.h"

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "combat_play.h"
#include "gui_runtime.h"
#include "hud_object.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "level_combat.h"
#include "level_frame_loop.h"
#include "level_hud.h"
#include "mission_script_host.h"
#include "play_gui_overlay.h"
#include "play_quick_chat.h"
#include "quick_chat.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

// Read through the core's memory each frame; while the byte is zero the stage does nothing.
constexpr std::uint32_t kNetworkGameByte = 0x005721C8;
constexpr std::uint32_t kEveryPeer = 0xFFFFFFFFu;
constexpr HudColour kQuickChatTickerColour{166.0f / 255.0f, 179.0f / 255.0f, 1.0f, 1.0f};
constexpr std::uint8_t kQuickChatTickerPriority = 1;
// The chat argument: the port keeps no record of the local player's.
constexpr std::int32_t kNoChatArgument = -1;

// The inputs hold a reference and plain pointers, so this record owns only the menu; the rest must
// outlive it.
struct LevelQuickChat {
    LevelQuickChatInputs in;
    QuickChatMenu menu;
};

// The state is stored before the call that shows or hides the menu. Closing passes four empty
// labels. Without an overlay the menu still steps and sends, it is just not drawn.
void show_menu(LevelQuickChat& chat, bool open) {
    if (chat.in.overlay == nullptr) return;
    chat.in.overlay->quick_chat_state = chat.menu.state;
    chat.in.overlay->show_quick_chat(
        open, open ? quick_chat_labels(chat.in.strings, chat.menu.state.page) : std::array<std::string, 4>{});
}

void run_quick_chat(LevelQuickChat& chat, FrameLoop& l, FrameControls& controls) {
    lan::LanNetCore& core = chat.in.core;
    // Returning before the step leaves the menu's state and the controls as they were, so an open
    // menu stays open through a pause.
    if (l.paused || core.memory.read(kNetworkGameByte, 1) == 0) return;
    const bool pickup = chat.in.combat != nullptr && chat.in.combat->pickup_menu_open();
    const bool chooser = chat.in.overlay != nullptr && chat.in.overlay->runtime != nullptr &&
                         chat.in.overlay->runtime->chooser_shown();
    // Handed only to the ordinary step; the step under a page takes neither this nor the time.
    const bool may_open = !pickup && !chooser && !l.gui_holds_world;
    const QuickChatPresses down{controls.up > 0.0f, controls.down > 0.0f, controls.left > 0.0f,
                                controls.right > 0.0f, controls.triangle > 0.0f};
    // Time comes from the frame count, not a wall clock: with a step of 1/60 s, frame 120 is 2000
    // ms.
    const double now_ms = l.fixed_step * static_cast<double>(l.frame) * 1000.0;
    // A network game's start menu, port menu, popups and loadout screens
    // take the frame's controls as their pad while the world runs on: the
    // Up that moves a popup's choice is not the chat's.
    const bool page_has_pad = chat.in.overlay != nullptr &&
                              (chat.in.overlay->takes_menu_keys() ||
                               (chat.in.overlay->runtime != nullptr && !chat.in.overlay->runtime->popup_queue.empty()));
    const QuickChatStep step = page_has_pad ? step_quick_chat_under_page(chat.menu, down)
                                            : step_quick_chat(chat.menu, down, now_ms, may_open);
    std::ostream& out = l.out;
    // Returns ahead of the consuming loop at the end, so the press that came with the closing
    // still reaches the page that took the pad.
    if (page_has_pad && step.choice.kind == QuickChatChoice::Kind::closed) {
        out << "Quick chat closed (a menu took the pad) at frame " << l.frame << "\n";
        show_menu(chat, false);
        return;
    }
    switch (step.choice.kind) {
        case QuickChatChoice::Kind::none:
            break;
        case QuickChatChoice::Kind::opened:
            out << "Quick chat (002b1970) opened at frame " << l.frame << ": "
                << quick_chat_label_line(quick_chat_labels(chat.in.strings, 0)) << "\n";
            show_menu(chat, true);
            break;
        case QuickChatChoice::Kind::menu:
            out << "Quick chat menu " << step.choice.menu << " (002b1350) at frame " << l.frame << ": "
                << quick_chat_label_line(quick_chat_labels(chat.in.strings, step.choice.menu)) << "\n";
            show_menu(chat, true);
            break;
        case QuickChatChoice::Kind::item: {
            const std::int32_t item = step.choice.item;
            // The line's number counts from one: local client index 0 gives 1.
            const auto number = static_cast<std::int32_t>(core.object_manager().local_client_index() + 1);
            const std::optional<std::string> said =
                take_quick_chat_item(chat.menu, chat.in.strings, item, number, kNoChatArgument);
            // This break leaves only the switch, so the button that picked the item is still
            // consumed below.
            if (!said) {
                out << "Quick chat item " << item << " (002b1350) at frame " << l.frame << ": the disc has no text "
                    << quick_chat_key(item, number) << " for it; nothing sent, the menu stays open\n";
                break;
            }
            const std::string& text = *said;
            // Only the ticker depends on the HUD; the message goes out either way.
            if (chat.in.hud != nullptr)
                chat.in.hud->set_ticker_text(text, kQuickChatTickerColour, kQuickChatTickerPriority, false);
            // The argument of -1 travels as 0xFFFFFFFF after the cast, while the printed line
            // shows it as -1.
            tovik::lan::send_quick_chat(core, core.object_manager().local_player_key(), static_cast<std::uint32_t>(item),
                                 static_cast<std::uint32_t>(kNoChatArgument), kEveryPeer);
            out << "Quick chat item " << item << " (002b1350) at frame " << l.frame << ": ticker \"" << text
                << "\"; cNetQuickChatMsg {" << item << ", " << kNoChatArgument << "} sent to every peer\n";
            show_menu(chat, false);
            break;
        }
        case QuickChatChoice::Kind::closed:
            out << "Quick chat closed (Triangle, 002426e0) at frame " << l.frame << "\n";
            show_menu(chat, false);
            break;
    }
    // The order must match QuickChatButton, which indexes `consumed`: a swapped pair would clear
    // the wrong control. The table needs an entry for each of the kQuickChatButtons.
    float* const values[] = {&controls.up, &controls.down, &controls.left, &controls.right, &controls.triangle};
    for (std::size_t k = 0; k < kQuickChatButtons; ++k)
        if (step.consumed[k]) *values[k] = 0.0f;
    // Right has a second value in the controls; left set, it would let a consumed press through.
    if (step.consumed[static_cast<std::size_t>(QuickChatButton::right)]) controls.right_extra = 0.0f;
}

}  // namespace

// Each source may be null on its own, and its pointers then stay null. The results are borrowed
// from the HUD, the combat and the overlay, so call this once those hold their final objects.
LevelQuickChatInputs level_quick_chat_inputs(lan::LanNetCore& core, LevelHud* hud, LevelCombat* combat,
                                             PlayGuiOverlay* overlay) {
    LevelQuickChatInputs in{core};
    if (hud != nullptr && hud->hud) in.hud = &*hud->hud;
    if (hud != nullptr && hud->host != nullptr) {
        const auto& strings = hud->host->objective_natives.inputs().localization;
        if (strings) in.strings = &*strings;
    }
    if (combat != nullptr) in.combat = combat->session.get();
    in.overlay = overlay;
    return in;
}

void install_lan_quick_chat(FrameLoop& loop, const LevelQuickChatInputs& inputs) {
    // The stage name is shared with the co-op menu, so whichever is installed first keeps it; a
    // second call also does nothing.
    if (loop.stages.has("coop_menus")) return;
    // Shared ownership lets copies of the callback work on one menu. The inputs are copied here,
    // what they point to is not.
    auto chat = std::make_shared<LevelQuickChat>(LevelQuickChat{inputs, {}});
    loop.stages.add("coop_menus", [chat](FrameStageCall& c) {
        if (c.controls != nullptr) run_quick_chat(*chat, c.loop, *c.controls);
    });
}

}  // namespace tovik::play
