#pragma once
// The body of a script tank's create record as the play host sends it to a
// network peer (cNetCreateTankMsg, LAN ID24): the tank id, three flag bytes
// and the optional tread and further groups, words as four little-endian
// bytes; and the body of a tank update (cNetUpdateTankMsg, LAN ID25). Both
// come from peers: every length is checked before a field is read, and a
// malformed body changes nothing. Also the tank host's lookup of the NI
// event world.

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
// under 7 bytes, "002842f0: invalid tank create body size" for one whose
// length is not what its flags give, "002842f0: tank create body with a
// turret angle out of range" for a limit or cone that is no number or
// beyond 1000 either way, and "002842f0: tank create body with a turret
// speed or acceleration out of range" for either outside 0 to 1000.
TankCreateMessage decode_tank_create_body(std::span<const std::uint8_t> body);

// The length a create body with these flags has.
std::size_t tank_create_body_size(bool both_treads, bool turret);

// A tank update: its kind, a word and a value.
struct TankUpdateBody {
    std::uint8_t subtype = 0;
    std::uint32_t word = 0;
    float value = 0.0f;
    bool operator==(const TankUpdateBody&) const = default;
};

// 9 bytes: the subtype, the word, the value's bits.
std::vector<std::uint8_t> write_tank_update_body(const TankUpdateBody& body);
// "00283910: invalid tank update body size" for any length but 9, "00283910:
// tank update body with a value out of range" for a value that is no
// number or beyond 1000 either way.
TankUpdateBody read_tank_update_body(std::span<const std::uint8_t> body);

// The NI event world the tanks' treads and matrices live in; "Tank: the NI
// event objects are not hosted (--objects --mission-scripts)" without one.
NiEventWorld& tank_nie_world(NiEventWorld* world);

}  // namespace tovik::play
