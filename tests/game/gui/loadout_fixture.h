#pragma once
// A small weapon database for the loadout screens' tests, answered through
// the recording host's weapon slots: records by item number, models that
// load when preloaded, and the player's clip count doubled.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::test {

struct TestWeapon {
    std::uint8_t weapon_class;
    std::string name;
    std::int32_t fire_rating;
    std::int32_t damage;
    std::int32_t clip;
    std::int32_t clips;
    std::uint32_t model;  // 0: the weapon never gets a model
    std::uint8_t kind = 0;
    std::uint32_t alt_model = 0;
    std::uint8_t damage_kind = 0;
};

// Items: 10 rifle and 11 sniper (class 2), 20 pistol and 21 a pistol
// without a model (class 3), 30 shotgun (5), 40 frag and 156 flash (8),
// 50 a non-lethal knife (9), 60 goggles of kind 7 with an alternate model.
inline std::map<std::int32_t, TestWeapon> loadout_weapons() {
    return {
        {10, {2, "WPN_RIFLE", 4, 36, 30, 3, 110}},
        {11, {2, "WPN_SNIPER", 1, 51, 5, 4, 111}},
        {20, {3, "WPN_PISTOL", 9, 35, 12, 2, 120}},
        {21, {3, "WPN_BROKEN", 12, 0, 0, 0, 0}},
        {30, {5, "WPN_SHOTGUN", 3, 20, 8, 5, 130}},
        {40, {8, "WPN_FRAG", 0, 60, 1, 3, 140}},
        {156, {8, "WPN_FLASH", 0, 0, 1, 3, 156}},
        {50, {9, "WPN_KNIFE", 0, 0, 0, 0, 150, 0, 0, 7}},
        {60, {7, "WPN_GOGGLES", 0, 0, 0, 0, 160, 7, 0}},
    };
}

// Serves the weapons on the host; models count as loaded only after their
// preload when `lazy_models` is set.
struct LoadoutWeapons {
    std::map<std::int32_t, TestWeapon> weapons = loadout_weapons();
    std::vector<std::int32_t> loaded;
    bool lazy_models = false;

    void install(RecordingGuiHost& host) {
        host.on_weapon_record = [this](std::int32_t item) {
            GuiHost::WeaponRecord record;
            const auto found = weapons.find(item);
            if (found == weapons.end()) return record;
            const TestWeapon& w = found->second;
            const bool ready =
                !lazy_models || std::find(loaded.begin(), loaded.end(), item) != loaded.end();
            record.present = 1;
            record.name = w.name;
            record.kind = w.kind;
            record.model = ready ? w.model : 0;
            record.alt_model = ready ? w.alt_model : 0;
            record.fire_rating = w.fire_rating;
            record.damage = w.damage;
            record.clip = w.clip;
            record.clips = w.clips;
            record.weapon_class = w.weapon_class;
            record.damage_kind = w.damage_kind;
            return record;
        };
        host.on_weapon_model_preload = [this](std::int32_t item) { loaded.push_back(item); };
        host.on_weapon_model_unload = [this](std::int32_t item) {
            loaded.erase(std::remove(loaded.begin(), loaded.end(), item), loaded.end());
        };
        host.on_player_clips = [](std::int32_t clips) { return 2 * clips; };
    }
};

// Loads a screen of the class from the file the host serves and opens it on
// layer 0; null when it does not load.
inline gui::Widget* open_loadout_screen(gui::GuiRuntime& runtime, const std::string& class_name,
                                        const std::string& file) {
    gui::Widget* screen = runtime.load_screen(class_name, file);
    if (screen) runtime.activate_screen(screen, 0);
    return screen;
}

// A widget of the screen by name; a missing one fails the test.
inline gui::Widget& named_widget(gui::Widget* screen, const std::string& name) {
    gui::Widget* found = gui::GuiRuntime::find_widget(screen, name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

}  // namespace tovik::test
