#pragma once
// The port's partner shield: the actors NPCs ignore ("NPCs Ignore You" and
// the co-op partners), the actors taken out of that shield while they stay
// listed, and per actor the test that tells a friendly damage source. One
// registry per game thread, created on first use; the play session clears it
// at each level start. Actors are named by their 64-bit keys.
//
// Game thread only (each game thread sees its own).

#include <cstdint>
#include <functional>

namespace tovik {

struct PartnerFriendlySource {
    std::uint8_t flag = 0;
    // Whether a damage source (an actor key) is friendly to the entry's actor.
    std::function<bool(std::uint64_t source)> is_friendly;
};

void set_partner_shield(std::uint64_t actor, bool on);
void set_partner_shield_exclusion(std::uint64_t actor, bool on);
// Listed in the shielded set.
bool is_partner_shield_member(std::uint64_t actor);
// Listed and not excluded.
bool is_partner_shielded(std::uint64_t actor);

// Creates the actor's entry when missing and replaces its flag and test; an
// entry without a test fails with "Port partner shield: no friendly-source
// predicate" and changes nothing.
void register_partner_friendly_source(std::uint64_t actor, PartnerFriendlySource entry);
// The actor's entry, or null; valid until the registry is next changed.
const PartnerFriendlySource* partner_friendly_source(std::uint64_t actor);
// False without an entry or a source, or when the source is the target.
bool is_friendly_source(const PartnerFriendlySource* entry, std::uint64_t target,
                        const std::uint64_t* source);

void clear_partner_shields();
void clear_partner_friendly_sources();

}  // namespace tovik
