#include "player_help.h"

#include "key_bindings.h"

namespace tovik::launcher {
namespace {

std::string key_list_text(const KeyList& keys) {
    std::string text;
    for (const std::uint8_t key : keys) {
        text += (text.empty() ? "" : ", ") + key_name(key);
    }
    return text;
}

constexpr const char* kStart =
    "TovikBrenth, the PC port of Zolvan Kreesh: The Tovik Brenth (USA). It ships no game data:\n"
    "it plays from an image of your own disc.\n"
    "\n"
    "  TovikBrenth [--iso <disc image>] [options]\n"
    "\n"
    "Starting:\n"
    "  --iso <file>       your disc image (.iso, 2048-byte sectors; research/REQUIRED_DISC.md\n"
    "                     says how to make one); a relative path is taken from the folder you\n"
    "                     start in. The image is checked once and remembered (iso= in\n"
    "                     local/port_settings.txt), so later starts need no --iso.\n"
    "  --no-search        do not look for the image in the game folder, Downloads, Documents\n"
    "                     and Desktop\n"
    "  --verify-iso       check the whole image again even when it was checked before\n"
    "  --no-dialogs       report problems on the console only, never in a window\n"
    "  --mod-panel        open the mod panel before the game (or hold Shift while it starts)\n"
    "  --card-export <file.vq3>, --card-import <file.vq3> [--card-replace],\n"
    "  --card-restore <file.vq3>\n"
    "                     copy the memory card to or from a card image, and start nothing\n"
    "  --help             this text; --help-all lists the options for tests and diagnostics\n"
    "Other options go to the game: --fullscreen, --window-size <width> <height>, --renderer\n"
    "d3d11|vulkan, --mods <folder>, --no-mods and the keys of the settings file "
    "(docs/playing.md).\n"
    "\n"
    "Keys while playing (the console pad's buttons; change them on the port menu's Port Settings\n"
    "page or with bind.play.<input>= lines in local/port_settings.txt):\n";

constexpr const char* kEnd =
    "Shift held walks (the stick at 60%). A pad (XInput, or the supported HID pads) stands for\n"
    "the console's pad and may be plugged in or pulled at any time.\n"
    "\n"
    "Files, all under the game folder's local/ folder:\n"
    "  port_settings.txt  the settings, the disc image's path and the key bindings\n"
    "  frontend_card/     the memory card (saved agents); backups/ keeps copies of it\n"
    "  derived/           data built once from your disc (motion graphs and tunings)\n"
    "  tovik_brenth.log   the log, when the game is started without a console\n"
    "  crashes/           a report of each crash, to attach to a bug report\n"
    "More: docs/playing.md.\n";

}  // namespace

std::string default_key_lines() {
    const KeyBindingProfile play = build_binding_table(true);
    std::string lines;
    for (std::size_t i = 0; i < kMenuDpadUp; ++i) {
        if (play.inputs[i].empty()) continue;
        lines += "  " + binding_input_name(i) + ": " + key_list_text(play.inputs[i]) + "\n";
    }
    return lines;
}

std::string player_help_text() {
    const WindowHotkeys hotkeys;
    std::string text = kStart + default_key_lines();
    text += "  " + key_list_text(hotkeys.pause) +
            " (or Pause/Break) pauses the game and resumes it; " +
            key_list_text(hotkeys.port_menu) + " opens the port menu; " +
            key_list_text(hotkeys.fullscreen) +
            " or Alt+Enter switches full screen; Alt+F4 ends the game.\n";
    return text + kEnd;
}

}  // namespace tovik::launcher
