#pragma once
// The model behind the port's own settings screen inside the game's menus:
// a title and nine rows (label and value) in two modes, PORT SETTINGS (the
// display, input, media, performance, mods and character pages) and KEY
// BINDINGS (six pages of keys). Every value is read afresh from the shared
// settings store when asked; every change carries the keys it changed onto
// the file as it is under the settings lock, validates the result with every
// reader of the page's keys and writes it in one go, then tells the host's
// hook and the listeners. Key captures and typed
// numbers take their keys from the 256-byte keyboard samples the frame loop
// passes in while one is pending.
//
// One thread only: the one that runs the GUI and the frame loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui_host_records.h"
#include "key_bindings.h"
#include "mod_management.h"
#include "port_settings.h"

namespace tovik {

struct PortSettingsPageHooks {
    std::function<bool()> fullscreen_state;  // the window is full screen now
    std::function<void(bool)> set_fullscreen;
    std::function<void(const PortSettings&)> settings_written;  // after every commit
};

// A settings key that takes keys, as a row shows it; also what a capture
// asks for.
struct BindingRow {
    std::string key;
    std::string label;
    bool keyboard_only = false;  // mouse buttons (codes 1 to 7) are refused
};

// The pending key capture or typed entry.
struct KeyCapture {
    std::string key;
    std::string label;
    bool keyboard_only = false;
    std::array<std::uint8_t, 256> held{};  // 1 while held since the capture began
    bool snapshot_taken = false;
    bool add = false;                  // add to the bound keys instead of replacing them
    std::optional<std::string> typed;  // present for a typed entry
};

// Page indexes; the index is also the paging order.
inline constexpr int kPageDisplay = 0;
inline constexpr int kPageInput = 1;
inline constexpr int kPagePlayKeys1 = 2;
inline constexpr int kPageMenuKeys2 = 7;
inline constexpr int kPageMedia = 8;
inline constexpr int kPagePerformance = 9;
inline constexpr int kPageMods = 10;
inline constexpr int kPageCharacter = 11;
inline constexpr int kPageCount = 12;
inline constexpr int kScreenRows = 9;

// The key code cannot be bound from the page: none, Backspace, Pause, Esc,
// F11, and codes without a name of their own.
bool is_capturable_key(std::uint8_t code);
// "NONE", "A", "A, B" or "A, B +1" (more keys counted), in upper case.
std::string key_list_text(const KeyList& keys);
// "none" or the names joined by ",".
std::string key_list_value(const KeyList& keys);

class PortSettingsPage final : public gui::PortSettingsScreen {
public:
    // Throws std::invalid_argument without a store.
    PortSettingsPage(std::shared_ptr<PortSettingsStore> store, PortSettingsPageHooks hooks);

    // The screen the GUI runtime drives.
    std::string page_title() const override;
    std::string row_label(std::int32_t row) const override;
    std::string value_text(std::int32_t row) const override;
    bool activate_row(std::int32_t row, std::int32_t action) override;
    std::uint64_t revision() const override { return revision_; }
    bool back() override;
    void reset() override;  // the screen is shown
    void leave() override;  // the screen is closed

    // The frame loop's side. keys: byte k non-zero while key code k is down.
    bool capture_key(std::span<const std::uint8_t, 256> keys);
    // True while this frame's menu and game input belong to the page.
    bool wants_input(bool input_held);
    std::vector<std::string> take_messages();
    std::uint64_t add_listener(std::function<void(const PortSettings&)> listener);
    std::size_t remove_listener(std::uint64_t id);
    void set_mods_folder(std::optional<std::filesystem::path> folder);
    // The frame overlay of what draws now (the front end's or a level's):
    // the display page's FRAME OVERLAY row shows it and turns it with the
    // setting. The last one set answers until its id is cleared.
    std::uint64_t set_frame_overlay_switch(std::function<bool()> shown, std::function<void(bool)> show);
    void clear_frame_overlay_switch(std::uint64_t id);
    void set_test_keys(std::vector<std::uint8_t> codes);

    // What the rows build on. after is before (the settings the row read)
    // with the row's change; only the keys that differ are written.
    void commit(const PortSettings& before, const PortSettings& after, const std::string& message);
    bool start_key_capture(const BindingRow& request, bool add);
    bool start_typed_entry(const BindingRow& request);
    // Throws std::out_of_range outside 0 to 11.
    void set_page(int page);
    int next_page(bool forward) const;
    int page() const { return page_; }
    const std::optional<KeyCapture>& capture() const { return capture_; }
    // Rows including the page row.
    int row_count() const;
    static int row_id(int index) { return index; }

    // The key pages.
    static std::vector<BindingRow> binding_rows(int page);
    static KeyList bound_keys(const PortSettings& settings, const BindingRow& row);
    std::string binding_text(const PortSettings& settings, const BindingRow& row) const;
    void assign_key(std::uint8_t code);

    // The MODS page.
    std::filesystem::path mods_folder() const;
    const std::vector<mods::ModStatus>& mod_list() const;
    std::string mod_row_value(int item) const;
    bool activate_mod_row(int item, int action);

private:
    std::string item_label(int item) const;
    std::string item_value(int item) const;
    bool activate_item(int item, int action);
    bool activate_display(int item, int action);
    bool activate_input(int item, int action);
    bool activate_media(int item, int action);
    bool activate_performance(int item, int action);
    bool activate_character(int item, int action);
    bool activate_binding(const BindingRow& row, int action);
    std::string mod_row_label(int item) const;
    int mod_rows() const;
    bool typed_key(std::uint8_t code);
    void end_typed_entry(const std::string& message);
    void end_capture();
    void drop_mod_list() const;
    void log(const std::string& text);
    std::string typed_text_for(const std::string& key) const;
    std::string written_to() const;

    bool key_bindings_mode_ = false;
    std::shared_ptr<PortSettingsStore> store_;
    PortSettingsPageHooks hooks_;
    struct OverlaySwitch {
        std::uint64_t id = 0;
        std::function<bool()> shown;
        std::function<void(bool)> show;
    };
    std::vector<OverlaySwitch> overlay_switches_;
    std::uint64_t next_overlay_switch_ = 0;
    int page_ = kPageDisplay;
    std::uint64_t revision_ = 1;
    std::optional<KeyCapture> capture_;
    std::deque<std::uint8_t> test_keys_;
    std::vector<std::string> messages_;
    bool swallow_input_ = false;
    std::uint64_t next_listener_id_ = 0;
    std::map<std::uint64_t, std::function<void(const PortSettings&)>> listeners_;
    std::optional<std::filesystem::path> mods_folder_override_;
    // Listed on first use by the const readers of the screen.
    mutable std::optional<std::vector<mods::ModStatus>> mod_list_cache_;
    std::size_t mods_offset_ = 0;
};

}  // namespace tovik
