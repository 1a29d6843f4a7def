/*
 * Decides which role each partner has at the level start and which partners switch to cover when a
 * level event fires. Both come from fixed tables keyed by level name, with a general fallback for
 * the start roles. coop_start_level_roles and coop_offer_cover_section turn the lookups into
 * commands in the partners' slots and write a line to the output stream; the cover path also tells
 * the player through the ticker. Array index 0 is partner 1 throughout.
 */
#include "coop_roles.h"

#include <iterator>
#include <ostream>
#include <stdexcept>

#include "coop_orders.h"

namespace tovik {

namespace {

struct LevelRolesRow {
    const char* level;
    std::array<std::uint8_t, 3> roles;
    const char* description;
};

// These rows have to fit the command rule tables. UKRAINE's rules require three tasks partners, so
// changing one role here makes applies refuse them all. BELARUS2 has rules for task numbers 1 and
// 2, matching its two tasks partners.
const LevelRolesRow kLevelRoles[] = {
    {"TORONTO1",
     {kCoopRoleTasks, kCoopRoleCover, kCoopRoleFollow},
     "TORONTO1: partner 1 the water main (level tasks), partner 2 covers the player at the laptop, "
     "partner 3 follows"},
    {"BELARUS2",
     {kCoopRoleTasks, kCoopRoleTasks, kCoopRoleFollow},
     "BELARUS2: partners 1 and 2 take C-4 at the cache and plant the bridge charges (level tasks), "
     "partner 3 follows"},
    {"UKRAINE",
     {kCoopRoleTasks, kCoopRoleTasks, kCoopRoleTasks},
     "UKRAINE: partner 1 climbs at B and presses switch B, partner 2 boosts at B and at A, partner "
     "3 climbs at A and presses switch A (level tasks)"},
};

struct CoverSectionRow {
    const char* level;
    const char* event;
    bool partner3;  // partner 2 always covers; partner 3 too when set
    const char* description;
};

// The descriptions go to the ticker as well as the log, so their wording is seen by the player.
const CoverSectionRow kCoverSections[] = {
    {"TORONTO2", "obj3_add", false, "TORONTO2's death squad: partner 2 covers the player"},
    {"TORONTO2", "obj7_add", true,
     "TORONTO2's covering fire for Oskeb (the sniper section): partners 2 and 3 cover the player"},
    {"TORONTO3", "obj2_add", false,
     "TORONTO3's mall entrances (the SWAT fight): partner 2 covers the player"},
    {"TORONTO3", "obj3_add", true,
     "TORONTO3's viral explosives: partners 2 and 3 cover the player while the player disarms "
     "them"},
};

// The position is the role value, so the order must match the kCoopRole constants: "hold" at index
// 2 is kCoopRoleHold.
const char* const kRoleWords[] = {"tasks", "cover", "hold", "follow"};

const LevelRolesRow* level_roles_row(const std::string& level) {
    for (const LevelRolesRow& row : kLevelRoles) {
        if (level == row.level) return &row;
    }
    return nullptr;
}

// Hold is the one role that maps to a hold order; tasks, cover and follow all start from a follow
// order and differ in the role field.
PartnerCommand role_command(std::uint8_t role) {
    PartnerCommand command;
    command.order = role == kCoopRoleHold ? kCoopOrderHold : kCoopOrderFollow;
    command.role = role;
    return command;
}

}  // namespace

// Returns three entries whatever the count, so callers must stop at partner_count. A count outside
// 1 to 3 throws, where coop_cover_section returns nothing for it.
std::array<std::uint8_t, 3> coop_assign_roles(const std::string& level,
                                              std::uint32_t partner_count) {
    if (partner_count < 1 || partner_count > 3) {
        throw std::runtime_error("Coop roles: 1 to 3 partners");
    }
    if (const LevelRolesRow* row = level_roles_row(level)) return row->roles;
    return {kCoopRoleTasks, kCoopRoleFollow, kCoopRoleFollow};
}

std::string coop_roles_description(const std::string& level) {
    if (const LevelRolesRow* row = level_roles_row(level)) return row->description;
    return level +
           ": partner 1 the level's co-op boxes and commands (level tasks), the others follow";
}

std::optional<CoopCoverSection> coop_cover_section(const std::string& level,
                                                   std::uint32_t partner_count,
                                                   const std::string& event) {
    // Each section needs partner 2, so a lone partner gets none.
    if (partner_count < 2 || partner_count > 3) return std::nullopt;
    for (const CoverSectionRow& row : kCoverSections) {
        if (level != row.level || event != row.event) continue;
        // Roles start empty, and an empty entry means the partner keeps its role; partner 1 stays
        // empty in every section. For obj7_add, two partners fill index 1, three fill indexes 1
        // and 2.
        CoopCoverSection section{event, {}, row.description};
        section.roles[1] = kCoopRoleCover;
        if (row.partner3 && partner_count >= 3) section.roles[2] = kCoopRoleCover;
        return section;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> coop_parse_role_word(const std::string& word) {
    for (std::uint8_t role = 0; role < std::size(kRoleWords); ++role) {
        if (word == kRoleWords[role]) return role;
    }
    return std::nullopt;
}

// Throws on values from 4 up, so a bad role ends in an error and not in a read past the table.
const char* coop_role_word(std::uint8_t role) {
    if (role >= std::size(kRoleWords)) {
        throw std::runtime_error("Coop command menu: unknown role");
    }
    return kRoleWords[role];
}

std::array<std::uint8_t, 3> coop_start_level_roles(
    const std::string& level, std::uint32_t partner_count, const std::vector<std::uint8_t>& given,
    bool roles_option, const std::function<bool(std::size_t, std::uint8_t)>& apply_role,
    CoopCommandSlots& slots, std::ostream& out) {
    // Also checks partner_count, which the loop below relies on to stay inside the three-entry
    // arrays.
    std::array<std::uint8_t, 3> roles = coop_assign_roles(level, partner_count);
    if (roles_option) {
        // Given roles replace the level's from the front. A short list leaves the rest: one
        // "cover" on UKRAINE gives cover, tasks, tasks. Entries past the third are ignored.
        for (std::size_t i = 0; i < given.size() && i < roles.size(); ++i) roles[i] = given[i];
    }
    std::string list;
    for (std::size_t i = 0; i < partner_count; ++i) {
        // apply_role reports whether the partner must stand still; only then is a command posted,
        // and other slots are left as they were.
        if (apply_role(i, roles[i])) slots[i] = role_command(kCoopRoleHold);
        if (!list.empty()) list += ", ";
        list += "partner " + std::to_string(i + 1) + " " + coop_role_word(roles[i]);
    }
    // A lone partner with default roles is not worth a log line.
    if (partner_count >= 2 || roles_option) {
        out << "Coop roles (port-only, 132pw4) at the level start: " << list << " ("
            << (roles_option ? std::string("--coop-roles") : coop_roles_description(level))
            << ")\n";
    }
    return roles;
}

bool coop_offer_cover_section(const std::string& level, std::uint32_t partner_count,
                              const std::string& event, std::uint32_t frame,
                              const std::function<bool(std::size_t)>& holds_post,
                              CoopCommandSlots& slots,
                              const std::function<void(const std::string&)>& ticker,
                              std::ostream& out) {
    const std::optional<CoopCoverSection> section = coop_cover_section(level, partner_count, event);
    if (!section) return false;
    std::string list;
    for (std::size_t i = 0; i < partner_count && i < section->roles.size(); ++i) {
        // Partners holding a post keep it and their slot. Without a holds_post callback nobody is
        // exempt.
        if (!section->roles[i] || (holds_post && holds_post(i))) continue;
        slots[i] = role_command(*section->roles[i]);
        if (!list.empty()) list += ", ";
        list += "partner " + std::to_string(i + 1) + " " + coop_role_word(*section->roles[i]);
    }
    // Everyone concerned holds a post, so nothing was posted; returning here keeps the log and the
    // ticker from announcing cover that nobody gives.
    if (list.empty()) return false;
    out << "Coop section (port-only, 132pw5) at frame " << frame << ": \"" << event
        << "\": " << list << " (" << section->description << ")\n";
    if (ticker) ticker(section->description);
    return true;
}

}  // namespace tovik
