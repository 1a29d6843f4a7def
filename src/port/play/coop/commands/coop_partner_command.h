#pragma once
// A partner's pending command: what the command menu, the level's roles,
// cover sections and team tasks hand the partner step, one slot per partner.
// A later post in the same frame replaces an earlier one.

#include <array>
#include <cstdint>
#include <optional>

namespace tovik {

struct PartnerCommand {
    std::uint8_t order = 0;
    std::uint64_t target = 0;     // object ID of the player's R1 pick (orders only)
    std::uint64_t addressee = 0;  // this partner's place among the command's addressees
    std::optional<std::uint8_t> role;
    std::int32_t node = -1;
    std::uint8_t team_post = 0;  // sent to its team-task post
    std::int32_t task = 0;       // objective number of a level task, 0 none
    std::uint8_t shoulder = 0;   // L1 was held
    bool operator==(const PartnerCommand&) const = default;
};

using CoopCommandSlots = std::array<std::optional<PartnerCommand>, 3>;

// The colour of every HUD ticker text the menu, the cover sections and the
// team tasks hand their ticker callback (red 166/255, green 179/255).
inline constexpr std::array<float, 4> kCoopTickerColour{0.6509804f, 0.7019608f, 1.0f, 1.0f};

}  // namespace tovik
