// The play host's screen files and the port's own pages: every screen the
// GUI runtime opens in a level is parsed once into the host's cache; the
// pause menu gains the Cheats and Port Settings buttons while the
// pause-menu extras are on, and the Cheats page, the Port Settings page and
// the port menu, which no disc holds, are built from INGAMENU.GUI and
// GAMEOPT2.GUI. The Cheats page's rows change the process-wide cheat state.

#include <utility>

#include "play_port_pages.h"

#include "gui_arith.h"
#include "localization.h"
#include "pause_menu_extras.h"
#include "play_gui_host.h"
#include "port_cheats.h"
#include "port_pages.h"

namespace tovik {
namespace {

constexpr std::uint32_t kStreamOpen = 0x36e1b0;
// The Port Settings page's rows in a level.
constexpr std::int32_t kPlayPortSettingsRows = 9;

bool is_gui_bytes(const std::vector<std::uint8_t>& bytes) {
    // The length is tested first, since a short or empty buffer has no bytes 0 to 2 to compare.
    return bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'U' && bytes[2] == 'I';
}

}  // namespace

// With the cheat menu off, only StartMenu8 and StartMenuOpt8 still come from the port's strings;
// its other keys fall through to the level's text. A key found in neither gives nullopt.
std::optional<std::string> play_overlay_text(const Localization& strings, const std::string& key) {
    if (std::optional<std::string> own = port_menu_pages(key)) {
        if (port_cheat_menu_enabled() || key == "StartMenu8" || key == "StartMenuOpt8") return own;
    }
    const std::optional<std::string_view> text = strings.text_for_key(key);
    if (!text) return std::nullopt;
    return std::string(*text);
}

// Finds the screen by its name without the last four characters, so "PAUSE.GUI" is looked up as
// "PAUSE". The parsed tree is written back to bytes, so the buttons and pages added by
// open_screen_file reach the reader of the stream. An empty result means the screen was not found.
std::vector<std::uint8_t> PlayGuiHost::stream_open(const std::string& name, std::int32_t) {
    const std::string screen = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
    const std::optional<std::size_t> index = resource_index(screen);
    if (!index) return {};
    const GuiFile* file = open_screen_file(name, *index);
    if (file == nullptr) return {};
    std::vector<std::uint8_t> bytes = write_gui_file(*file);
    host_log.push_back("0036e1b0 stream open '" + name + "': " + std::to_string(bytes.size()) + " bytes");
    return bytes;
}

// Indices below n, the number of archives, select an archive; n is the Cheats page, n + 1 the Port
// Settings page and n + 2 the port menu. The returned pointer refers to the host's cache, which
// owns the screen.
const GuiFile* PlayGuiHost::open_screen_file(const std::string& file, std::size_t index) {
    const std::size_t n = hog_names.size();
    if (index > n + 2) return nullptr;
    const auto read = [this, &file](const std::string& stem) {
        // Reached only on a cache miss, so a screen already cached opens without an archive
        // reader.
        if (!hog_reader) throw_play_gui_unhosted(kStreamOpen, "the GUI archives (stream open '" + file + "')");
        return hog_reader(stem);
    };
    // A port page: built whole from its source screen before it is cached,
    // so a shape error leaves no screen behind.
    const auto port_page = [&](const std::string& key, const std::string& source, const std::string& missing,
                               void (*build)(GuiNode&, const GuiNode&)) -> const GuiFile* {
        if (const auto hit = hog_cache.find(key); hit != hog_cache.end()) return &hit->second;
        const std::vector<std::uint8_t> bytes = read(source);
        if (!is_gui_bytes(bytes)) throw std::runtime_error(missing);
        GuiFile parsed = parse_gui_file(bytes.data(), bytes.size());
        // The page is built in a separate node because the parsed root is still being read as its
        // source; it replaces the root once the build has finished.
        GuiNode page;
        build(page, parsed.root);
        parsed.root = std::move(page);
        return &hog_cache.emplace(key, std::move(parsed)).first->second;
    };
    if (index == n) {
        // The switch is tested ahead of the cache, so turning the cheat menu off hides a page that
        // was already built. The other two port pages follow the same order.
        if (!port_cheat_menu_enabled()) return nullptr;
        return port_page("PORTCHEATS/" + file, "GAMEOPT2",
                         "port-only Cheats screen: GAMEOPT2.GUI is not in the front end", build_port_cheat_rows);
    }
    if (index == n + 1) {
        if (port_settings_screen == nullptr) return nullptr;
        return port_page("PORTSETTINGS/" + file, "GAMEOPT2",
                         "port-only Port Settings screen: GAMEOPT2.GUI is not in the front end",
                         [](GuiNode& out, const GuiNode& source) {
                             build_port_settings_rows(out, source, kPlayPortSettingsRows);
                         });
    }
    if (index == n + 2) {
        if (!port_menu) return nullptr;
        return port_page("PORTMENU/" + file, "INGAMENU", "port-only port menu: INGAMENU.GUI is not in the front end",
                         install_port_menu_buttons);
    }
    const std::string& archive = hog_names[index];
    // Drops a four-character ending, so "INGAMENU.HOG" gives "INGAMENU". The stem in the key keeps
    // files of the same name in different archives apart.
    const std::string stem = archive.size() < 4 ? archive : archive.substr(0, archive.size() - 4);
    const std::string key = stem + "/" + file;
    if (const auto hit = hog_cache.find(key); hit != hog_cache.end()) return &hit->second;
    const std::vector<std::uint8_t> bytes = read(stem);
    // Data that is not a GUI file gives null and is not cached, so the next open reads it again; a
    // port page throws in this case.
    if (!is_gui_bytes(bytes)) return nullptr;
    GuiFile parsed = parse_gui_file(bytes.data(), bytes.size());
    // The pages are attached before the screen is cached, so each cached copy gets them once and
    // opening it again cannot add them twice.
    if (pause_menu_extras() && gui::equals_ignore_case(stem, "INGAMENU")) {
        if (port_cheat_menu_enabled()) attach_port_cheats_page(parsed.root);
        if (port_settings_screen != nullptr) attach_port_settings_page(parsed.root);
    }
    return &hog_cache.emplace(key, std::move(parsed)).first->second;
}

bool PlayGuiHost::port_cheats_available() {
    return port_cheat_menu_enabled();
}

std::int32_t PlayGuiHost::port_cheat_row_count() {
    // The namespace prefix is needed: the unqualified name would find this member and call itself
    // without end. port_cheat_row_is_action needs it for the same reason.
    return tovik::port_cheat_row_count();
}

bool PlayGuiHost::port_cheat_row_is_action(std::int32_t row) {
    return tovik::port_cheat_row_is_action(row);
}

bool PlayGuiHost::port_cheat_row_state(std::int32_t row) {
    return port_cheat_on(port_cheat_of_row(row)) != 0;
}

// Returns true for End Level alone. Action rows fire once and keep no state here, and the
// remaining rows flip between on and off.
bool PlayGuiHost::port_cheat_select(std::int32_t row) {
    const PortCheat cheat = port_cheat_of_row(row);
    const std::string name(port_cheat_name(cheat));
    if (cheat == PortCheat::EndLevel) {
        host_log.push_back("port-only cheat End Level selected");
        // Sets the cheat only if it is off, so selecting the row again does not set it a second
        // time.
        if (port_cheat_on(cheat) == 0) set_port_cheat(cheat, true);
        return true;
    }
    if (tovik::port_cheat_row_is_action(row)) {
        host_log.push_back("port-only cheat " + name + " selected");
        trigger_port_cheat_action(cheat);
        return false;
    }
    const bool on = port_cheat_on(cheat) != 0;
    // The state was read before the flip, so the log names the new one: a cheat that was on is
    // logged as Off.
    host_log.push_back("port-only cheat " + name + (on ? " Off" : " On"));
    set_port_cheat(cheat, !on);
    return false;
}

}  // namespace tovik
