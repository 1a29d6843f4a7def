/*
 * Edits settings entries in memory and moves whole files to and from strings, throwing with the
 * path when a file cannot be opened.
 */
#include "settings_test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovik::settings_test {

PortSettings settings_from(std::vector<PortSettingEntry> entries) {
    PortSettings settings;
    settings.entries = std::move(entries);
    return settings;
}

void set_entry(PortSettings& settings, const std::string& key, const std::string& value) {
    // Duplicates after the first keep their values: setting a to 3 in a=1, a=2 gives a=3, a=2.
    for (auto& entry : settings.entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    settings.entries.emplace_back(key, value);
}

std::string read_bytes(const std::filesystem::path& path) {
    // Binary mode leaves line ends untranslated, so tests can compare exact bytes on Windows too.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here as well, since it already sets the stream's fail state.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace tovik::settings_test
