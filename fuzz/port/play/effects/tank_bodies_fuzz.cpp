// A peer's script tank records over any bytes, as a joining console receives
// them: records of a kind byte (even: a cNetCreateTankMsg body, odd: a
// cNetUpdateTankMsg body addressed to the last tank created), a length byte
// and the body. A body is decoded whole or refused with its reader's
// sentence; what decodes encodes back to the same record. Each accepted
// create makes a tank on a host that answers every service, each accepted
// update is applied to its tank, and after every record the tanks run a few
// frames of aiming, firing and tread scrolling: whatever a peer sent must
// never make that raise, loop or read outside an object.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "script_tanks.h"
#include "tank_create_body.h"

namespace {

bool tank_body_refusal(const std::runtime_error& e) {
    const std::string_view text = e.what();
    if (text.starts_with("00283e10: ") || text.starts_with("002842f0: ") ||
        text.starts_with("00283910: "))
        return true;
    std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
    return false;
}

tovik::CombatMatrix placed(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

tovik::ScriptTankHost answering_host(bool networked, bool is_host) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A joiner of a networked game, as the received records meet them; the
    // first byte's low bit makes it the host instead.
    const tovik::ScriptTankHost host = answering_host(true, (data[0] & 1) != 0);
    tovik::ScriptTankList tanks;
    std::uint32_t last_tank = 0;
    std::size_t at = 1;
    while (at + 2 <= size && tanks.tanks().size() < 8) {
        const std::uint8_t kind = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::span<const std::uint8_t> body(data + at + 2, length);
        at += 2 + length;
        try {
            if (kind % 2 == 0) {
                const tovik::TankCreateMessage message = tovik::play::decode_tank_create_body(body);
                const std::vector<std::uint8_t> again =
                    tovik::play::encode_tank_create_body(message);
                if (tovik::play::encode_tank_create_body(
                        tovik::play::decode_tank_create_body(again)) != again)
                    __builtin_trap();
                if (tanks.find(message.tank) != nullptr)
                    continue;  // the receiver drops a second ID
                tanks.receive_create(100 + message.tank % 50, message, message.tank, host);
                last_tank = message.tank;
            } else {
                const tovik::play::TankUpdateBody update = tovik::play::read_tank_update_body(body);
                if (tovik::play::read_tank_update_body(tovik::play::write_tank_update_body(update))
                        .word != update.word)
                    __builtin_trap();
                if (tanks.find(last_tank) == nullptr) continue;
                tanks.receive_update({last_tank, update.subtype,
                                      static_cast<std::int32_t>(update.word), update.value},
                                     host);
            }
        } catch (const std::runtime_error& e) {
            if (!tank_body_refusal(e)) __builtin_trap();
            continue;
        }
        // What was accepted runs: the step must never raise on it.
        try {
            for (int frame = 0; frame < 4; ++frame) tanks.update(1.0f / 30.0f, host);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "a peer's tank record fails the tanks' step: %s\n", e.what());
            __builtin_trap();
        }
    }
    return 0;
}
