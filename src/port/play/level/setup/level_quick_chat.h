#pragma once
// The pad's quick chat of a LAN level with the mission scripts and no co-op
// partner (whose command menu has the same buttons): it shares the frame's
// D-pad menu stage, and its items go to the ticker here and as
// cNetQuickChatMsg to every other console, whose ticker shows them.
//
// Game thread only.

#include <functional>

namespace tovik {
class CombatPlaySession;
class HudObject;
class Localization;
class PlayGuiOverlay;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct FrameLoop;
struct LevelCombat;
struct LevelHud;

struct LevelQuickChatInputs {
    lan::LanNetCore& core;
    // The level's texts (labels and chat lines); null: every label and
    // line is empty.
    const Localization* strings = nullptr;
    HudObject* hud = nullptr;             // the ticker; null without the HUD
    CombatPlaySession* combat = nullptr;  // its pickup menu keeps the menu shut
    PlayGuiOverlay* overlay = nullptr;    // its chooser too, and it shows the menu
};

// The inputs from the level's HUD (its texts and ticker, null without it),
// its combat (null without) and its in-level GUI (null without).
LevelQuickChatInputs level_quick_chat_inputs(lan::LanNetCore& core, LevelHud* hud, LevelCombat* combat,
                                             PlayGuiOverlay* overlay);

// Installs the quick chat as the frame's D-pad menu stage; nothing when a
// co-op partner's menu has it already. What the inputs name outlives the
// loop's frames.
void install_lan_quick_chat(FrameLoop& loop, const LevelQuickChatInputs& inputs);

}  // namespace tovik::play
