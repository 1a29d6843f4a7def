// The port menu's screens in the front end: every screen file the GUI opens
// comes from one cache of parsed files, and the three port screens, which
// no disc holds, are built into it from INGAMENU.GUI and GAMEOPT2.GUI.

#include <utility>

#include "frontend_session.h"
#include "gui_file.h"
#include "port_pages.h"

namespace tovik {

namespace {

// The Port Settings page's rows, as the play host builds them.
constexpr std::int32_t kPortSettingsRows = 9;

// The size test comes first, so an empty or two-byte buffer is turned down before any byte of it
// is indexed.
bool is_gui_image(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'U' && bytes[2] == 'I';
}

// A root of another class is no screen: the runtime finds it missing.
std::unique_ptr<GuiFile> parse_screen(const std::vector<std::uint8_t>& bytes) {
    // The magic is tested before the root class, so only bytes that begin with GUI reach the class
    // lookup. A file with no readable class gives an empty optional, which differs from the wanted
    // name and so also ends as null.
    if (!is_gui_image(bytes) ||
        gui_file_root_class(bytes) != std::optional<std::string>("GuiWidget"))
        return nullptr;
    return std::make_unique<GuiFile>(parse_gui_file(bytes.data(), bytes.size()));
}

}  // namespace

// Leaves the file name and index behind for the stream open that follows; a name without an index
// returns early and leaves the earlier pair as it was.
std::optional<std::vector<std::uint8_t>> FrontendSession::resource_lookup(const std::string& name) {
    const std::optional<std::int32_t> index = resource_index(name);
    if (!index) return std::nullopt;
    looked_up_ = {name + ".GUI", *index};
    // The runtime only asks whether the screen exists; its bytes come with
    // the stream open.
    return std::vector<std::uint8_t>{};
}

// An open that follows its own lookup takes the index kept there; an open of another name resolves
// the index itself. Both then serialise the cached tree, so the caller gets bytes that include
// every change made to the cached file.
std::vector<std::uint8_t> FrontendSession::stream_open(const std::string& name, std::int32_t) {
    std::optional<std::int32_t> index;
    if (looked_up_.first == name) {
        // The exchange empties the pair, so a kept index serves one open and a second open of the
        // same name resolves it afresh.
        index = std::exchange(looked_up_, {"", -1}).second;
    } else {
        // Drops the last four characters as the extension, so MAIN.GUI asks for MAIN; a name of
        // four characters or fewer is asked for whole.
        const std::string screen = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
        index = resource_index(screen);
    }
    if (!index) return {};
    const GuiFile* file = open_screen_file(name, *index);
    return file ? write_gui_file(*file) : std::vector<std::uint8_t>{};
}

// The index picks the source. With k archives, 0 to k-1 are archives, k is the settings page, k+1
// the port menu and k+2 the cheats: for k = 5 these are 5, 6 and 7. The cache owns the returned
// file, so the pointer lasts only as long as its entry. A failed parse is not cached, and the next
// open tries again.
const GuiFile* FrontendSession::open_screen_file(const std::string& file, std::int32_t index) {
    if (index < 0) return nullptr;
    const auto k = static_cast<std::int64_t>(services_.screen_archives.size());
    const auto cached = [this](const std::string& key) -> const GuiFile* {
        const auto found = screen_files_.find(key);
        return found == screen_files_.end() ? nullptr : found->second.get();
    };
    const auto store = [this](const std::string& key, std::unique_ptr<GuiFile> parsed) {
        return (screen_files_[key] = std::move(parsed)).get();
    };
    // Without the port menu, k+1 and k+2 fall through to the range test below and end as null.
    if (services_.has_port_menu && (index == k + 1 || index == k + 2)) {
        const bool menu = index == k + 1;
        const std::string key = (menu ? "PORTMENU/" : "PORTCHEATS/") + file;
        if (const GuiFile* hit = cached(key)) return hit;
        std::unique_ptr<GuiFile> parsed =
            parse_screen(services_.gui_file(menu ? "INGAMENU" : "GAMEOPT2"));
        if (!parsed) return nullptr;
        GuiNode page;
        if (menu)
            install_port_menu_buttons(page, parsed->root);
        else
            build_port_cheat_rows(page, parsed->root);
        // The page is built beside the parsed tree and moved in last, because the builder still
        // reads the old root while it fills the new one.
        parsed->root = std::move(page);
        return store(key, std::move(parsed));
    }
    if (index == k && services_.port_settings_page) {
        const std::string key = "PORTSETTINGS/" + file;
        if (const GuiFile* hit = cached(key)) return hit;
        std::unique_ptr<GuiFile> parsed = parse_screen(services_.gui_file("GAMEOPT2"));
        if (!parsed) return nullptr;
        GuiNode page;
        build_port_settings_rows(page, parsed->root, kPortSettingsRows);
        parsed->root = std::move(page);
        return store(key, std::move(parsed));
    }
    // Also catches index k when the settings page is off, and keeps the archive subscript below in
    // range.
    if (index >= k) return nullptr;
    const std::string& archive = services_.screen_archives[static_cast<std::size_t>(index)];
    const std::string stem = archive.size() < 4 ? archive : archive.substr(0, archive.size() - 4);
    const std::string key = stem + "/" + file;
    if (const GuiFile* hit = cached(key)) return hit;
    std::unique_ptr<GuiFile> parsed = parse_screen(services_.gui_file(stem));
    if (!parsed) return nullptr;
    // The file enters the cache before the hook sees it, so the hook works on the cached copy and
    // runs once for each key; later hits return the file with the hook's changes.
    GuiFile* stored = screen_files_.emplace(key, std::move(parsed)).first->second.get();
    if (services_.port_settings_gui) services_.port_settings_gui(stem, *stored);
    return stored;
}

void FrontendSession::activate_port_settings_row(gui::Widget* widget) {
    if (services_.port_settings_activate && widget)
        services_.port_settings_activate(*runtime_, *widget);
}

// False when there is no handler or no row widget. The pressed widget is passed on untested, so a
// handler has to allow for null there.
bool FrontendSession::port_settings_row_input(gui::Widget* widget, gui::Widget* pressed) {
    if (!services_.port_settings_input || !widget) return false;
    return services_.port_settings_input(*runtime_, *widget, pressed);
}

}  // namespace tovik
