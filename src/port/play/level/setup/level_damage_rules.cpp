/*
 * Supplies the damage hooks an actor simulation consults: one tells whether a numbered port cheat
 * is on, the other finds a victim's friendly-fire entry. The registration function stores one
 * entry per partner under its handle. The lookup reads that registry when it is called, so
 * partners registered after the rules were built can still be found.
 */
#include "level_damage_rules.h"

#include <ostream>

#include "actor_world.h"
#include "partner_shield.h"
#include "port_cheats.h"

namespace tovik::play {
namespace {

constexpr std::int32_t kCheatCount = 10;
constexpr std::int32_t kPlayersTeam = 0;

}  // namespace

SoloActorDamageRules level_damage_rules() {
    SoloActorDamageRules rules;
    rules.cheat_on = [](std::int32_t cheat) -> std::uint8_t {
        // An index outside 0 to 9 reads as off, so the cast never sees a number such as 10.
        if (cheat < 0 || cheat >= kCheatCount) return 0;
        return port_cheat_on(static_cast<PortCheat>(cheat));
    };
    rules.partner_entry = [](std::uint64_t key) -> std::optional<SoloActorPartnerShield> {
        const PartnerFriendlySource* source = partner_friendly_source(key);
        // An entry without a predicate counts as none, so a returned shield has one to call.
        if (source == nullptr || !source->is_friendly) return std::nullopt;
        return SoloActorPartnerShield{source->flag, source->is_friendly};
    };
    return rules;
}

void register_partner_friendly_fire(std::uint64_t player, const ActorTeamOf& team_of,
                                    const std::vector<std::uint64_t>& partners, bool friendly_fire,
                                    std::ostream* out) {
    const std::uint64_t player_handle = player + ActorWorld::kFirstHandleBase;
    for (const std::uint64_t partner : partners) {
        PartnerFriendlySource entry;
        entry.flag = friendly_fire ? 1 : 0;
        entry.is_friendly = [team_of, player_handle](std::uint64_t source) {
            if (source == player_handle) return true;
            // The subtraction below is unsigned and would wrap for a smaller source. With no team
            // lookup, the player is the only friend.
            if (source < ActorWorld::kFirstHandleBase || !team_of) return false;
            const std::optional<std::int32_t> team = team_of(source - ActorWorld::kFirstHandleBase);
            return team && *team == kPlayersTeam;
        };
        register_partner_friendly_source(partner + ActorWorld::kFirstHandleBase, std::move(entry));
    }
    if (out != nullptr && !partners.empty()) {
        *out << "Coop partner (port-only): partner_friendly_fire "
             << (friendly_fire ? "on (the original damage paths; Super Agent never raises a friendly hit)"
                               : "off (the player's and allies' damage on the partner is dropped)")
             << "\n";
    }
}

}  // namespace tovik::play
