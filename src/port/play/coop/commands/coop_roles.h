#pragma once
// The partners' roles in a level: the defaults by level and partner count
// and their description, the cover sections that some mission events switch
// on, the role words of --coop-roles, and the roles given at the level
// start.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_partner_command.h"

namespace tovik {

// Partners 1 to 3 (always three); "Coop roles: 1 to 3 partners" for any
// other count.
std::array<std::uint8_t, 3> coop_assign_roles(const std::string& level,
                                              std::uint32_t partner_count);
std::string coop_roles_description(const std::string& level);

struct CoopCoverSection {
    std::string event;
    std::array<std::optional<std::uint8_t>, 3> roles;
    std::string description;
};

// Only for two or three partners; partners beyond the count get no role.
std::optional<CoopCoverSection> coop_cover_section(const std::string& level,
                                                   std::uint32_t partner_count,
                                                   const std::string& event);

// "tasks", "cover", "hold", "follow"; anything else none.
std::optional<std::uint8_t> coop_parse_role_word(const std::string& word);
// The log word of a role; "Coop command menu: unknown role" above 3.
const char* coop_role_word(std::uint8_t role);

// The level start, once the partners exist. `given` holds the --coop-roles
// roles (empty without the option); `apply_role` applies role i inside
// partner i's context and answers whether it is hold. Writes the roles line
// with two or more partners or with --coop-roles; returns the roles given.
std::array<std::uint8_t, 3> coop_start_level_roles(
    const std::string& level, std::uint32_t partner_count, const std::vector<std::uint8_t>& given,
    bool roles_option, const std::function<bool(std::size_t, std::uint8_t)>& apply_role,
    CoopCommandSlots& slots, std::ostream& out);

// One mission event offered to the cover sections (the caller skips this
// with --coop-roles). `holds_post(i)` tells a partner that holds a team-task
// post, which the section leaves alone. Returns whether any partner got a
// command; the description then goes to `ticker`.
bool coop_offer_cover_section(const std::string& level, std::uint32_t partner_count,
                              const std::string& event, std::uint32_t frame,
                              const std::function<bool(std::size_t)>& holds_post,
                              CoopCommandSlots& slots,
                              const std::function<void(const std::string&)>& ticker,
                              std::ostream& out);

}  // namespace tovik
