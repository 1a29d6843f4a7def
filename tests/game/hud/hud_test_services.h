#pragma once
// HUD services over the generated HUD screens for the HUD tests: the archive
// read serves "<name>.IE" of "GAMEDATA\COMMON\<name>.HOG" from the fixture
// files and every call is recorded.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hud_object.h"
#include "hud_screen_files.h"

namespace tovik::test {

class FixtureHudServices : public HudServices {
public:
    // Which fixture serves the HUD's screen member.
    std::string screen_fixture = "IARCADEN";
    std::map<std::string, std::uint32_t> widgets{{"value_timer_description", 0x41DB0001u},
                                                 {"value_timer", 0x41DB0002u}};
    std::vector<std::string> calls;

    void read_hog_member(std::vector<std::uint8_t>& out, const std::string& hog_path,
                         const std::string& member) override {
        calls.push_back("read " + hog_path + " " + member);
        out = hud_screen_file(member == "IARCADEN.IE" ? screen_fixture
                                                      : member.substr(0, member.size() - 3));
    }
    std::uint32_t hud_object_key(std::uint32_t font_number) override {
        return 0xF0000000u | (font_number & 0xFFu);
    }
    std::uint32_t hud_screen_handle(std::uint32_t, const std::string&) override {
        return 0xA0000001u;
    }
    std::uint32_t screen_handle(const std::string& class_name, const std::string& name) override {
        calls.push_back("screen " + class_name + " " + name);
        return 0xA0000002u;
    }
    std::optional<std::uint32_t> widget_handle(std::uint32_t, const std::string& name) override {
        const auto it = widgets.find(name);
        if (it == widgets.end()) return std::nullopt;
        return it->second;
    }
    IeTextureService* textures() override { return nullptr; }
};

// Lock colours red at 0, green at 0.5, blue at 1.0, nothing after.
inline HudInterfaceSettings three_segment_lock_ramp() {
    HudInterfaceSettings settings;
    settings.set_lock_segment(false, 0, 0.0f, 255, 0, 0);
    settings.set_lock_segment(false, 1, 0.5f, 0, 255, 0);
    settings.set_lock_segment(false, 2, 1.0f, 0, 0, 255);
    return settings;
}

inline HudObject fixture_hud(FixtureHudServices& services, bool radar = true,
                             const HudInterfaceSettings& settings = {}) {
    return HudObject::build_parts(services, 0x004ffb8c, "IARCADEN", "IAMAP", settings, radar);
}

}  // namespace tovik::test
