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

#include "fuzz_tank_host.h"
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


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A joiner of a networked game, as the received records meet them; the
    // first byte's low bit makes it the host instead.
    const tovik::ScriptTankHost host = tovik::fuzz::answering_tank_host(true, (data[0] & 1) != 0);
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
                // As the LAN receipt makes a received tank: created under
                // its ID and body, then set up from the message.
                tovik::apply_tank_create(tanks.create(message.tank, 100 + message.tank % 50, message.tank, host),
                                         message, host);
                last_tank = message.tank;
            } else {
                const tovik::play::TankUpdateBody update = tovik::play::read_tank_update_body(body);
                if (tovik::play::read_tank_update_body(tovik::play::write_tank_update_body(update))
                        .word != update.word)
                    __builtin_trap();
                tovik::ScriptTank* tank = tanks.find(last_tank);
                if (tank == nullptr) continue;
                tank->apply_update(update.subtype, static_cast<std::int32_t>(update.word), update.value, host);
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
