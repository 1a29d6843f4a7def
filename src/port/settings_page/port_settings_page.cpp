/*
 * Keeps the state of the port settings page and answers a screen that asks for it row by row. Row
 * 0 switches pages and the other rows map to items through row_id; the key binding pages form a
 * separate ring from the rest, chosen by key_bindings_mode_. Row changes end in commit, which
 * writes the store, drops the cached mod list and then tells the hook and the listeners. A row may
 * instead start a capture, after which capture_key has to be fed key samples until it ends, while
 * wants_input claims the input. Changes to what is shown raise revision_, and log lines wait in
 * messages_ until take_messages.
 */
#include "port_settings_page.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "display_settings.h"

namespace tovik {
namespace {

constexpr const char* kLogPrefix = "Port settings page (port-only): ";
constexpr std::uint8_t kBackspaceKey = 8;
constexpr std::uint8_t kEscKey = 27;
constexpr std::uint8_t kFullStopKey = 190;
constexpr std::uint8_t kNumpadPointKey = 110;
// Counts the decimal point as well as the digits.
constexpr std::size_t kTypedLimit = 8;

// Indexed by page number, so the order must match the page constants.
constexpr const char* kPageNames[kPageCount] = {
    "DISPLAY",     "INPUT",       "PLAY KEYS 1", "PLAY KEYS 2", "PLAY KEYS 3", "PLAY KEYS 4",
    "MENU KEYS 1", "MENU KEYS 2", "MEDIA",       "PERFORMANCE", "MODS",        "CHARACTER"};

// Relies on the play and menu key pages having consecutive numbers.
bool is_key_page(int page) {
    return page >= kPagePlayKeys1 && page <= kPageMenuKeys2;
}

}  // namespace

PortSettingsPage::PortSettingsPage(std::shared_ptr<PortSettingsStore> store,
                                   PortSettingsPageHooks hooks)
    : store_(std::move(store)), hooks_(std::move(hooks)) {
    if (!store_) throw std::invalid_argument("port settings page: no settings store");
}

std::string PortSettingsPage::page_title() const {
    return key_bindings_mode_ ? "KEY BINDINGS" : "PORT SETTINGS";
}

// The fixed counts include the PAGE row, as does the + 1 for the key pages, which have one row per
// binding.
int PortSettingsPage::row_count() const {
    switch (page_) {
        case kPageDisplay:
        case kPageInput:
            return 9;
        case kPageMedia:
            return 4;
        case kPagePerformance:
        case kPageCharacter:
            return 3;
        case kPageMods:
            return mod_rows();
        default:
            return static_cast<int>(binding_rows(page_).size()) + 1;
    }
}

std::string PortSettingsPage::row_label(std::int32_t row) const {
    if (row < 0 || row >= kScreenRows || row >= row_count()) return {};
    if (row == 0) return "PAGE";
    return item_label(row_id(row - 1));
}

std::string PortSettingsPage::value_text(std::int32_t row) const {
    if (row < 0 || row >= kScreenRows || row >= row_count()) return {};
    if (row == 0) {
        // n of m among the pages of the current mode.
        int position = 0;
        int count = 0;
        for (int p = 0; p < kPageCount; ++p) {
            // Only pages of the current mode are counted: MEDIA is ninth in the table, but with
            // the six key pages skipped it shows 3/6.
            if (is_key_page(p) != key_bindings_mode_) continue;
            ++count;
            if (p == page_) position = count;
        }
        return std::string(kPageNames[page_]) + "  " + std::to_string(position) + "/" +
               std::to_string(count);
    }
    return item_value(row_id(row - 1));
}

bool PortSettingsPage::activate_row(std::int32_t row, std::int32_t action) {
    // Paging works from any row and even during a capture, which set_page then ends; the other
    // actions are refused while a key is awaited.
    if (action == 3 || action == 4) {
        set_page(next_page(action == 4));
        return true;
    }
    if (row < 0 || row >= kScreenRows || row >= row_count() || capture_) return false;
    if (row == 0) {
        set_page(next_page(action != 0));
        return true;
    }
    return activate_item(row_id(row - 1), action);
}

bool PortSettingsPage::back() {
    // False tells the caller that there was no inner level to leave. Otherwise the key pages close
    // and INPUT is shown.
    if (!key_bindings_mode_) return false;
    capture_.reset();
    ++revision_;
    key_bindings_mode_ = false;
    page_ = kPageInput;
    return true;
}

// Keeps the current page but forgets a waiting capture and the mod list, so the folder is read
// afresh.
void PortSettingsPage::reset() {
    capture_.reset();
    drop_mod_list();
    ++revision_;
}

void PortSettingsPage::leave() {
    if (capture_) {
        capture_.reset();
        ++revision_;
    }
    if (key_bindings_mode_) {
        ++revision_;
        key_bindings_mode_ = false;
        page_ = kPageInput;
    }
}

int PortSettingsPage::next_page(bool forward) const {
    int p = page_;
    do {
        // Adding kPageCount - 1 steps back without a negative remainder: from page 0 it gives 11.
        // The loop skips pages of the other mode and ends at the latest on page_ itself, as long
        // as page_ and key_bindings_mode_ agree, which set_page, back and leave maintain.
        p = (p + (forward ? 1 : kPageCount - 1)) % kPageCount;
    } while (is_key_page(p) != key_bindings_mode_);
    return p;
}

void PortSettingsPage::set_page(int page) {
    if (page < 0 || page >= kPageCount)
        throw std::out_of_range("port settings page: page out of range");
    key_bindings_mode_ = is_key_page(page);
    // Choosing the page already shown keeps a waiting capture and the mod window.
    if (page == page_) return;
    page_ = page;
    capture_.reset();
    drop_mod_list();
    ++revision_;
    mods_offset_ = 0;
}

void PortSettingsPage::commit(const PortSettings& before, const PortSettings& after,
                              const std::string& message) {
    // Only the keys this row changed go onto the file as it is now, read and
    // written under the settings lock, so what the mod tool or another page
    // wrote since the row read the settings stays. Every reader of the page's
    // keys sees the result before anything is written, so a bad line anywhere
    // in the file stops the write whole.
    const PortSettings settings = store_->update([&](PortSettings& current) {
        carry_settings_edit(current, before, after);
        (void)parse_display_settings(current);
        (void)current.mouse_settings();
        (void)parse_key_bindings(current);
        (void)parse_hotkeys(current);
        (void)current.controller_prompt();
        (void)current.background_audio();
        (void)current.mods_enabled();
        (void)current.mod_switches();
        (void)current.play_as();
    });
    // Reached only after a successful update; if that throws, no message is logged and no listener
    // is called. The list goes because the write may have changed a mod switch.
    drop_mod_list();
    ++revision_;
    log(message + ", written to " + written_to());
    if (hooks_.settings_written) hooks_.settings_written(settings);
    // A listener may add or remove listeners while it runs.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        if (listener) listener(settings);
}

std::string PortSettingsPage::written_to() const {
    if (store_->settings_path().empty()) return "memory (no settings file)";
    return store_->settings_path().string();
}

bool PortSettingsPage::start_key_capture(const BindingRow& request, bool add) {
    // The typed member stays empty here, which is what tells a key capture from a typed entry.
    KeyCapture capture;
    capture.key = request.key;
    capture.label = request.label;
    capture.keyboard_only = request.keyboard_only;
    capture.add = add;
    capture_ = std::move(capture);
    ++revision_;
    log(request.label + (add ? " waits for a key to add" : " waits for a key"));
    return true;
}

bool PortSettingsPage::start_typed_entry(const BindingRow& request) {
    KeyCapture capture;
    capture.key = request.key;
    capture.label = request.label;
    capture.keyboard_only = request.keyboard_only;
    // An empty string, not an absent one: its presence puts the capture into typing mode before
    // the first digit.
    capture.typed = std::string();
    capture_ = std::move(capture);
    ++revision_;
    log(request.label + " waits for a typed value");
    return true;
}

// Returns true when this call assigned a key, cancelled the capture or finished a typed entry, and
// false while it still waits.
bool PortSettingsPage::capture_key(std::span<const std::uint8_t, 256> keys) {
    if (!capture_) return false;
    const auto accepts = [this](std::uint8_t code) {
        return code != kEscKey && is_capturable_key(code) &&
               (!capture_->keyboard_only || code >= 8);
    };
    // A queued test key replaces the keyboard sample, one per call. Unlike a real key press, one
    // that is not accepted cancels the capture instead of being ignored.
    if (!test_keys_.empty()) {
        const std::uint8_t code = test_keys_.front();
        test_keys_.pop_front();
        if (capture_->typed) return typed_key(code);
        if (accepts(code)) {
            assign_key(code);
            return true;
        }
        log(capture_->label + " cancelled (test key " + key_name(code) + ")");
        end_capture();
        return true;
    }
    if (!capture_->snapshot_taken) {
        // Keys down as the capture starts (the Enter that confirmed the row)
        // count only once released and pressed again.
        for (std::size_t k = 0; k < 256; ++k) capture_->held[k] = keys[k] ? 1 : 0;
        capture_->snapshot_taken = true;
        return false;
    }
    // Runs every frame while a capture waits, nearly always with no key
    // down: then one read of the sample, eight bytes at a time, and every
    // held byte cleared at once.
    std::uint8_t* held = capture_->held.data();
    const std::uint8_t* down = keys.data();
    std::uint64_t any = 0;
    // Index 0 is left out, as in the scan below. Entries 1 to 7 are read singly, the remaining 248
    // as 31 words.
    for (std::size_t k = 1; k < 8; ++k) any |= down[k];
    for (std::size_t k = 8; k < 256; k += 8) {
        std::uint64_t word;
        // memcpy reads the eight bytes without demanding alignment from the sample.
        std::memcpy(&word, down + k, sizeof word);
        any |= word;
    }
    if (!any) {
        std::fill(capture_->held.begin(), capture_->held.end(), std::uint8_t{0});
        return false;
    }
    for (std::size_t k = 1; k < 256; ++k) {
        if (!down[k]) {
            held[k] = 0;
            continue;
        }
        if (held[k]) continue;
        // Marked before it is judged, so a key held over several frames counts once, and a refused
        // key is not looked at again until released.
        held[k] = 1;
        const auto code = static_cast<std::uint8_t>(k);
        if (capture_->typed) {
            // A true result means capture_ is gone and held points into freed state, so the scan
            // must stop here. Otherwise it goes on, and several digits pressed in one frame are
            // all taken.
            if (typed_key(code)) return true;
            continue;
        }
        if (code == kEscKey) {
            log(capture_->label + " cancelled (Esc)");
            end_capture();
            return true;
        }
        if (accepts(code)) {
            assign_key(code);
            return true;
        }
    }
    return false;
}

// Returns true once the entry is over, whether stored, rejected or cancelled, and false while
// typing continues.
bool PortSettingsPage::typed_key(std::uint8_t code) {
    std::string& text = *capture_->typed;
    if (code == kEscKey) {
        end_typed_entry("cancelled");
        return true;
    }
    if (code == kEnterKey) {
        if (text.empty()) {
            end_typed_entry("cancelled (nothing typed)");
            return true;
        }
        // Copies, because text refers into capture_, which is reset before commit uses them.
        const std::string typed = text;
        const std::string key = capture_->key;
        const std::string label = capture_->label;
        const PortSettings before = store_->settings();
        PortSettings settings = before;
        settings.set_value(key, typed, false);
        // Tried on a copy first, so a value the parsers refuse ends the entry with a message and
        // never reaches commit.
        try {
            (void)parse_display_settings(settings);
            (void)settings.mouse_settings();
        } catch (const std::exception& e) {
            end_typed_entry("not set: " + typed + " (" + e.what() + ")");
            return true;
        }
        // Cleared before commit, so the page is not left waiting for keys if the write throws.
        capture_.reset();
        // The Enter that confirmed the value is probably still down; wants_input keeps it from the
        // menu until released.
        swallow_input_ = true;
        commit(before, settings, label + " " + typed + " (typed)");
        return true;
    }
    if (code == kBackspaceKey) {
        if (!text.empty()) text.pop_back();
        ++revision_;
        return false;
    }
    const bool digit = (code >= '0' && code <= '9') || (code >= 96 && code <= 105);
    if (digit && text.size() < kTypedLimit) {
        // The top row's codes equal the characters '0' to '9', the numpad's start at 96: code 99
        // becomes 99 - 96 = 3.
        text.push_back(static_cast<char>('0' + (code >= 96 ? code - 96 : code - '0')));
        ++revision_;
        return false;
    }
    if ((code == kFullStopKey || code == kNumpadPointKey) && text.size() < kTypedLimit &&
        text.find('.') == std::string::npos) {
        // A point typed first becomes "0.", and a second point is ignored.
        text += text.empty() ? "0." : ".";
        ++revision_;
        return false;
    }
    return false;
}

void PortSettingsPage::end_typed_entry(const std::string& message) {
    // Logged before end_capture, which destroys the label.
    log(capture_->label + " " + message);
    end_capture();
}

void PortSettingsPage::end_capture() {
    capture_.reset();
    swallow_input_ = true;
    ++revision_;
}

// The underscore marks the typing position, so a fresh entry shows "_". An empty result means this
// key is not being typed.
std::string PortSettingsPage::typed_text_for(const std::string& key) const {
    if (capture_ && capture_->typed && capture_->key == key) return *capture_->typed + "_";
    return {};
}

bool PortSettingsPage::wants_input(bool input_held) {
    if (capture_) return true;
    // After a capture the input stays claimed until one call finds nothing held; only then does
    // swallow_input_ clear.
    if (swallow_input_ && input_held) return true;
    swallow_input_ = false;
    return false;
}

std::vector<std::string> PortSettingsPage::take_messages() {
    std::vector<std::string> out = std::move(messages_);
    messages_.clear();
    return out;
}

std::uint64_t PortSettingsPage::add_listener(std::function<void(const PortSettings&)> listener) {
    // Ids only count up, so a removed listener's id is not handed to a later one.
    const std::uint64_t id = next_listener_id_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

std::size_t PortSettingsPage::remove_listener(std::uint64_t id) {
    return listeners_.erase(id);
}

void PortSettingsPage::set_mods_folder(std::optional<std::filesystem::path> folder) {
    mods_folder_override_ = std::move(folder);
    // The cached list belongs to the previous folder.
    drop_mod_list();
    ++revision_;
}

void PortSettingsPage::set_test_keys(std::vector<std::uint8_t> codes) {
    test_keys_.assign(codes.begin(), codes.end());
}

// Callable from const members because it touches only the cache. References obtained from
// mod_list() are invalid afterwards.
void PortSettingsPage::drop_mod_list() const {
    mod_list_cache_.reset();
}

std::uint64_t PortSettingsPage::set_frame_overlay_switch(std::function<bool()> shown,
                                                         std::function<void(bool)> show) {
    // Raised before use, so the stored id and the returned one are the same. Switches set earlier
    // stay in the list.
    overlay_switches_.push_back({++next_overlay_switch_, std::move(shown), std::move(show)});
    ++revision_;
    return next_overlay_switch_;
}

void PortSettingsPage::clear_frame_overlay_switch(std::uint64_t id) {
    std::erase_if(overlay_switches_, [id](const OverlaySwitch& entry) { return entry.id == id; });
    ++revision_;
}

void PortSettingsPage::log(const std::string& text) {
    messages_.push_back(kLogPrefix + text);
}

}  // namespace tovik
