#pragma once
// The body of a script tank's create record as the play host sends it to a
// network peer (cNetCreateTankMsg): the tank id, three flag bytes and the
// optional tread and further groups, words as four little-endian bytes.
// Also the tank host's lookup of the NI event world.

#include <cstdint>
#include <span>
#include <vector>

#include "script_tanks.h"

namespace tovik {
class NiEventWorld;
}

namespace tovik::play {

// 7 bytes, 23 with treads, 51 with the further group, 67 with both.
std::vector<std::uint8_t> encode_tank_create_body(const TankCreateMessage& message);

// The next word of a body, advancing the cursor by four; "002842f0:
// truncated tank create field" when fewer than four bytes remain.
std::uint32_t read_tank_create_word(std::span<const std::uint8_t> body, std::size_t& cursor);

// The record of a body; "00283e10: truncated tank create body" for a body
// under 7 bytes.
TankCreateMessage decode_tank_create_body(std::span<const std::uint8_t> body);

// The NI event world the tanks' treads and matrices live in; "Tank: the NI
// event objects are not hosted (--objects --mission-scripts)" without one.
NiEventWorld& tank_nie_world(NiEventWorld* world);

}  // namespace tovik::play
