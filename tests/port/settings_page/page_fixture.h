#pragma once
// A port settings page over a settings file the test writes by hand, with
// keyboard samples and the page's log lines at hand.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "port_settings_page.h"
#include "temp_dir.h"

namespace tovik::test {

struct PageFixture {
    TempDir dir;
    std::filesystem::path file = dir.path() / "local" / "port_settings.txt";
    std::shared_ptr<PortSettingsStore> store = std::make_shared<PortSettingsStore>(file);
    PortSettingsPageHooks hooks;
    std::unique_ptr<PortSettingsPage> page;

    explicit PageFixture(const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        write(text);
        make_page();
    }
    void make_page() { page = std::make_unique<PortSettingsPage>(store, hooks); }
    void write(const std::string& text) const {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    std::string text() const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string where() const { return file.string(); }
    // One keyboard sample with these keys down and every other key up.
    bool sample(std::initializer_list<std::uint8_t> down) {
        std::array<std::uint8_t, 256> keys{};
        for (std::uint8_t code : down) keys[code] = 1;
        return page->capture_key(keys);
    }
    // The key pressed, then every key let go.
    bool press(std::uint8_t code) {
        const bool changed = sample({code});
        sample({});
        return changed;
    }
    // Each row's label and value, "LABEL = VALUE", for the rows shown.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int row = 0; row < kScreenRows; ++row) {
            const std::string label = page->row_label(row);
            if (!label.empty()) out.push_back(label + " = " + page->value_text(row));
        }
        return out;
    }
    std::vector<std::string> messages() { return page->take_messages(); }
};

}  // namespace tovik::test
