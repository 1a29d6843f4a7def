#pragma once
// A script tank host that answers every service a level's tank host has,
// with values that vary by object: the tank fuzz targets' tanks then meet
// what a peer's records make of them, never a service this console lacks.

#include <array>
#include <cstdint>
#include <vector>

#include "script_tanks.h"

namespace tovik::fuzz {

inline tovik::CombatMatrix placed(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

inline tovik::ScriptTankHost answering_tank_host(bool networked, bool is_host) {
    tovik::ScriptTankHost h;
    h.nie_world = [](std::uint32_t nie) { return placed(static_cast<float>(nie % 7), 2.0f, 1.0f); };
    h.nie_parent = [](std::uint32_t nie) { return nie + 1; };
    h.set_nie_rotation = [](std::uint32_t, const tovik::TankRows&) {};
    h.nie_rotation_angle = [](std::uint32_t nie) { return static_cast<float>(nie % 5) * 0.5f; };
    h.set_nie_speed = [](std::uint32_t, float) {};
    h.play_nie = [](std::uint32_t) {};
    h.stop_nie = [](std::uint32_t) {};
    h.reset_nie = [](std::uint32_t) {};
    h.object_id = [](std::uint64_t object) { return static_cast<std::int32_t>(object & 0xFFFF); };
    h.enemy_valid = [](const tovik::TankObjectRef& enemy) { return enemy.ref % 3 != 0; };
    h.object_position = [](std::uint64_t object) {
        return tovik::TankVector{static_cast<float>(object % 40) - 20.0f, 30.0f, 2.0f, 1.0f};
    };
    h.candidates = [] {
        return std::vector<tovik::TankCandidate>{{5, {1, 1, 0, 1, 1}}, {8, {1, 1, 0, 1, 1}}};
    };
    h.register_body = [](std::uint32_t) {};
    h.fire_shot = [](const tovik::ShotRequest&) {};
    // Every weapon fires: what a weapon the peer names holds is this
    // console's database's, not the peer's to get wrong.
    h.weapon = [](std::int32_t weapon) {
        return tovik::TankWeapon{100, weapon & 3, 0.5f + static_cast<float>(weapon & 7)};
    };
    h.turret_sound = [](std::uint32_t, bool) {};
    h.tread_model_loaded = [](std::uint32_t model) { return model % 2 == 0; };
    h.tread_scroll_speeds = [](std::uint32_t) {
        return std::vector<std::array<float, 2>>{{0.5f, 0.0f}, {0.0f, -0.5f}};
    };
    h.set_tread_scroll = [](std::uint32_t, std::uint64_t, float, float) {};
    h.send_create = [](std::uint32_t, std::uint32_t) {};
    h.networked = networked;
    h.is_host = is_host;
    h.send_update = [](std::uint32_t, std::uint8_t, std::int32_t, float) {};
    h.resolve_object = [](std::int32_t id) {
        return tovik::TankObjectRef{static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) + 1,
                                    static_cast<std::uint32_t>(id)};
    };
    return h;
}

}  // namespace tovik::fuzz
