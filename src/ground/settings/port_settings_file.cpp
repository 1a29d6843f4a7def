#include "port_settings.h"

#include "file_operations.h"
#include "settings_file_lock.h"

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Every load and save of this process, held from before the file is opened
// until after it is closed (and renamed).
std::mutex settings_mutex;

std::string path_text(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

std::string_view drop_byte_order_mark(std::string_view text) {
    if (text.size() > 2 && text.substr(0, 3) == kByteOrderMark) {
        text.remove_prefix(3);
    }
    return text;
}

// Calls line(text) for every line: lines end at LF, and the text after the
// last LF is a line when it is not empty.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, end - start));
        start = end + 1;
    }
}

// The trimmed key and value of a setting line; none for a blank line, a
// comment or a line without "=" after its first character.
struct SettingLine {
    std::string key;
    std::string value;
};

std::optional<SettingLine> setting_line(std::string_view raw) {
    const std::string line = trim_setting_text(raw);
    if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) {
        return std::nullopt;
    }
    return SettingLine{trim_setting_text(std::string_view(line).substr(0, equals)),
                       trim_setting_text(std::string_view(line).substr(equals + 1))};
}

bool is_typed_flag(std::string_view key) {
    return key == "coop_partner" || key == "fullscreen" || key == "vsync";
}

bool typed_flag_value(const PortSettings& settings, std::string_view key) {
    if (key == "coop_partner") {
        return settings.coop_partner;
    }
    return key == "fullscreen" ? settings.fullscreen : settings.vsync;
}

std::string window_line(const PortWindowRect& w) {
    return "window=" + std::to_string(w.left) + "," + std::to_string(w.top) + "," +
           std::to_string(w.right) + "," + std::to_string(w.bottom) + "\n";
}

std::string flag_line(std::string_view key, bool value) {
    return std::string(key) + "=" + (value ? "1" : "0") + "\n";
}

std::string entry_line(const PortSettingEntry& entry) {
    return entry.first + "=" + entry.second + "\n";
}

bool parse_int32_field(std::string_view text, std::int32_t& out) {
    const std::string field = trim_setting_text(text);
    if (field.empty()) {
        return false;
    }
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (*begin == '+') {
        ++begin;  // from_chars takes a minus sign only
        if (begin == end || *begin == '-' || *begin == '+') {
            return false;
        }
    }
    const auto [stop, error] = std::from_chars(begin, end, out);
    return error == std::errc() && stop == end;
}

// A settings file that is there but cannot be read.
struct FileReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file, or none when there is none; a file that is there but
// cannot be read is an error naming the cause, so that no writer takes it
// for an empty file and saves defaults over the player's keys.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::string bytes;
    const std::error_code error = file_operations().read_file(path, bytes);
    if (error == std::errc::no_such_file_or_directory) {
        return std::nullopt;
    }
    if (error) {
        throw FileReadFailure("port settings: cannot read " + path_text(path) + " (" +
                              file_error_cause(error) + ")");
    }
    return bytes;
}

PortSettings load_unlocked(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_file_bytes(path);
    return text ? parse_port_settings(*text) : PortSettings{};
}

// Writes text beside the file, flushed to the disk, and moves it over the
// file, so that a failed write or a power cut leaves the old file whole.
void write_settings_file(const std::filesystem::path& path, const std::string& text) {
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ReplaceStep step = ReplaceStep::Write;
    const std::error_code error = replace_file_durably(path, bytes, ".tmp", step);
    if (!error) {
        return;
    }
    // The folder's flush comes after the rename: the new text is in place
    // and whole, so the change is saved; only a power cut before the system
    // writes the folder itself could bring the old file back.
    if (step == ReplaceStep::SyncFolder) {
        std::cerr << "port settings: saved " << path_text(path)
                  << ", but its folder could not be flushed to the disk ("
                  << file_error_cause(error) << "); a power cut now could undo the change\n";
        return;
    }
    // A temporary file the disk took only part of is "write failed"; one
    // that could not be made, or moved in place, is "cannot write".
    const bool not_made =
        error == std::errc::permission_denied || error == std::errc::is_a_directory ||
        error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
        error == std::errc::read_only_file_system;
    const bool partial = step == ReplaceStep::Write && !not_made;
    throw std::runtime_error(
        std::string(partial ? "port settings: write failed " : "port settings: cannot write ") +
        path_text(path) + " (" + file_error_cause(error) + ")");
}

void create_parent_folder(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent);
    }
}

// The exclusive lock of a save; a save without it could interleave with the
// other program, so it is an error.
void require_lock(const SettingsFileLock& lock, const std::filesystem::path& path) {
    if (!lock.held()) {
        throw std::runtime_error("port settings: cannot lock " +
                                 path_text(with_suffix(path, ".lock")) + " (" + lock.error() + ")");
    }
}

void save_unlocked(const std::filesystem::path& path, const PortSettings& settings) {
    // The old text gives the layout: one that cannot be read fails the save.
    const std::string old_text = read_file_bytes(path).value_or(std::string());
    write_settings_file(path, rewrite_port_settings_text(old_text, settings));
}

}  // namespace

std::string trim_setting_text(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool parse_setting_flag(std::string_view key, std::string_view value) {
    if (value == "1") {
        return true;
    }
    if (value == "0") {
        return false;
    }
    throw std::runtime_error("port settings: " + std::string(key) + " takes 0 or 1, not '" +
                             std::string(value) + "'");
}

PortWindowRect parse_window_rect(std::string_view key, std::string_view value) {
    const auto malformed = [&] {
        return std::runtime_error("port settings: " + std::string(key) +
                                  " takes left,top,right,bottom, not '" + std::string(value) + "'");
    };
    std::int32_t numbers[4] = {};
    std::string_view rest = value;
    for (int i = 0; i < 4; ++i) {
        std::string_view field = rest;
        if (i < 3) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                throw malformed();
            }
            field = rest.substr(0, comma);
            rest.remove_prefix(comma + 1);
        }
        if (!parse_int32_field(field, numbers[i])) {
            throw malformed();
        }
    }
    const PortWindowRect rect{numbers[0], numbers[1], numbers[2], numbers[3]};
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        throw std::runtime_error("port settings: " + std::string(key) +
                                 " needs right > left and bottom > top, not '" +
                                 std::string(value) + "'");
    }
    return rect;
}

PortSettings parse_port_settings(std::string_view text) {
    PortSettings settings;
    text = drop_byte_order_mark(text);
    std::size_t number = 0;
    for_each_line(text, [&](std::string_view raw) {
        ++number;
        const std::string line = trim_setting_text(raw);
        if (line.empty() || line.front() == '#') {
            return;
        }
        const std::optional<SettingLine> setting = setting_line(line);
        if (!setting) {
            throw std::runtime_error("port settings: line " + std::to_string(number) +
                                     " is not key=value");
        }
        const std::string& key = setting->key;
        if (key == "coop_partner") {
            settings.coop_partner = parse_setting_flag(key, setting->value);
        } else if (key == "fullscreen") {
            settings.fullscreen = parse_setting_flag(key, setting->value);
        } else if (key == "vsync") {
            settings.vsync = parse_setting_flag(key, setting->value);
        } else if (key == "window") {
            settings.window = parse_window_rect(key, setting->value);
            settings.has_window = true;
        } else {
            settings.entries.emplace_back(key, setting->value);
        }
    });
    return settings;
}

std::string new_port_settings_text(const PortSettings& settings) {
    std::string text(port_settings_header);
    text += '\n';
    text += flag_line("coop_partner", settings.coop_partner);
    text += flag_line("fullscreen", settings.fullscreen);
    text += flag_line("vsync", settings.vsync);
    if (settings.has_window) {
        text += window_line(settings.window);
    }
    for (const PortSettingEntry& entry : settings.entries) {
        text += entry_line(entry);
    }
    return text;
}

namespace {

// The reader drops one byte-order mark, so a text whose first key itself
// starts with the mark's bytes gets a mark in front: it reads back the same.
std::string keeping_leading_mark_bytes(std::string text) {
    if (text.starts_with(kByteOrderMark)) {
        text.insert(0, kByteOrderMark);
    }
    return text;
}

std::string rewrite_without_mark(std::string_view old_text, const PortSettings& settings);

}  // namespace

std::string rewrite_port_settings_text(std::string_view old_text, const PortSettings& settings) {
    // A file the player saved with a byte-order mark or Windows line ends
    // keeps them.
    const bool marked = old_text.starts_with(kByteOrderMark);
    const std::size_t first_break = old_text.find('\n');
    const bool crlf = first_break != std::string_view::npos && first_break > 0 &&
                      old_text[first_break - 1] == '\r';
    std::string text = rewrite_without_mark(old_text, settings);
    if (crlf) {
        std::string with_returns;
        with_returns.reserve(text.size() + text.size() / 8);
        for (const char c : text) {
            if (c == '\n') with_returns += '\r';
            with_returns += c;
        }
        text = std::move(with_returns);
    }
    return marked ? std::string(kByteOrderMark) + text
                  : keeping_leading_mark_bytes(std::move(text));
}

namespace {

std::string rewrite_without_mark(std::string_view old_text, const PortSettings& settings) {
    old_text = drop_byte_order_mark(old_text);
    if (old_text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return new_port_settings_text(settings);
    }

    std::vector<std::string> active_keys;
    for_each_line(old_text, [&](std::string_view raw) {
        if (auto setting = setting_line(raw)) {
            active_keys.push_back(std::move(setting->key));
        }
    });
    const auto is_active = [&](std::string_view key) {
        for (const std::string& active : active_keys) {
            if (active == key) {
                return true;
            }
        }
        return false;
    };

    std::vector<bool> used(settings.entries.size(), false);
    bool flag_written[3] = {false, false, false};  // coop_partner, fullscreen, vsync
    bool window_written = false;
    const auto flag_index = [](std::string_view key) {
        return key == "coop_partner" ? 0 : key == "fullscreen" ? 1 : 2;
    };

    std::string text;
    text.reserve(old_text.size() + 64);
    // Writes the first unused entry with key; false when there is none.
    const auto write_entry = [&](std::string_view key) {
        for (std::size_t i = 0; i < settings.entries.size(); ++i) {
            if (!used[i] && settings.entries[i].first == key) {
                used[i] = true;
                text += entry_line(settings.entries[i]);
                return;
            }
        }
    };

    for_each_line(old_text, [&](std::string_view raw) {
        if (const std::optional<SettingLine> setting = setting_line(raw)) {
            const std::string& key = setting->key;
            if (is_typed_flag(key)) {
                bool& written = flag_written[flag_index(key)];
                if (!written) {
                    text += flag_line(key, typed_flag_value(settings, key));
                    written = true;
                }
            } else if (key == "window") {
                if (!window_written && settings.has_window) {
                    text += window_line(settings.window);
                }
                window_written = true;
            } else {
                write_entry(key);
            }
            return;
        }
        std::string_view kept = raw;
        if (!kept.empty() && kept.back() == '\r') {
            kept.remove_suffix(1);
        }
        text += kept;
        text += '\n';

        // A commented example ("# key=sample") takes a new key right below it.
        const std::string line = trim_setting_text(raw);
        if (line.empty() || line.front() != '#') {
            return;
        }
        const std::string example = trim_setting_text(std::string_view(line).substr(1));
        const std::size_t equals = example.find('=');
        if (equals == std::string::npos || equals == 0) {
            return;
        }
        const std::string key = trim_setting_text(std::string_view(example).substr(0, equals));
        if (key.find_first_of(" \t") != std::string::npos || is_active(key)) {
            return;
        }
        if (key == "window" && !window_written && settings.has_window) {
            text += window_line(settings.window);
            window_written = true;
        }
        write_entry(key);
    });

    for (const char* key : {"coop_partner", "fullscreen", "vsync"}) {
        if (!flag_written[flag_index(key)]) {
            text += flag_line(key, typed_flag_value(settings, key));
        }
    }
    if (!window_written && settings.has_window) {
        text += window_line(settings.window);
    }
    for (std::size_t i = 0; i < settings.entries.size(); ++i) {
        if (!used[i]) {
            text += entry_line(settings.entries[i]);
        }
    }
    return text;
}

}  // namespace

PortSettings load_port_settings(const std::filesystem::path& path) {
    const std::lock_guard hold(settings_mutex);
    // A folder where the lock file cannot be made holds no settings file that
    // another program could be writing; read it unlocked then.
    const SettingsFileLock lock(with_suffix(path, ".lock"), false);
    try {
        return load_unlocked(path);
    } catch (const FileReadFailure&) {
        return PortSettings{};  // a reader starts on the defaults; writers never do
    }
}

void save_port_settings(const std::filesystem::path& path, const PortSettings& settings) {
    const std::lock_guard hold(settings_mutex);
    create_parent_folder(path);
    const SettingsFileLock lock(with_suffix(path, ".lock"), true);
    require_lock(lock, path);
    save_unlocked(path, settings);
}

PortSettings update_port_settings(const std::filesystem::path& path,
                                  const std::function<void(PortSettings&)>& change) {
    const std::lock_guard hold(settings_mutex);
    create_parent_folder(path);
    const SettingsFileLock lock(with_suffix(path, ".lock"), true);
    require_lock(lock, path);
    PortSettings settings = load_unlocked(path);
    change(settings);
    save_unlocked(path, settings);
    return settings;
}

PortSettingsStore::PortSettingsStore(std::filesystem::path settings_path)
    : settings_path_(std::move(settings_path)) {}

PortSettings PortSettingsStore::settings() const {
    if (!settings_path_.empty()) {
        return load_port_settings(settings_path_);
    }
    const std::lock_guard hold(in_memory_mutex_);
    return in_memory_;
}

void PortSettingsStore::save(const PortSettings& settings) {
    if (!settings_path_.empty()) {
        save_port_settings(settings_path_, settings);
        return;
    }
    const std::lock_guard hold(in_memory_mutex_);
    in_memory_ = settings;
}

PortSettings PortSettingsStore::update(const std::function<void(PortSettings&)>& change) {
    if (!settings_path_.empty()) {
        return update_port_settings(settings_path_, change);
    }
    const std::lock_guard hold(in_memory_mutex_);
    PortSettings settings = in_memory_;
    change(settings);
    in_memory_ = settings;
    return settings;
}

}  // namespace tovik
