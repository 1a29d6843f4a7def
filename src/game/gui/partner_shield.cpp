/*
 * Keeps, per thread, which actors are shielded, which are excluded from shielding, and one
 * friendliness predicate per actor. Callers look an actor's entry up with partner_friendly_source
 * and hand it to is_friendly_source. The shield sets and the predicates are cleared by separate
 * calls.
 */
#include "partner_shield.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace tovik {
namespace {

struct PartnerShieldRegistry {
    std::set<std::uint64_t> shielded;
    std::set<std::uint64_t> excluded;
    std::map<std::uint64_t, PartnerFriendlySource> friendly_sources;
};

// One registry per game thread: a process may play two consoles' levels on
// two threads (a LAN level's two machines in one test), and each clears and
// fills its own at its level start.
PartnerShieldRegistry& shield_registry() {
    thread_local PartnerShieldRegistry instance;
    return instance;
}

// Membership is not counted: one off undoes any number of ons, and an off for an absent actor does
// nothing.
void set_membership(std::set<std::uint64_t>& set, std::uint64_t actor, bool on) {
    if (on) {
        set.insert(actor);
    } else {
        set.erase(actor);
    }
}

}  // namespace

void set_partner_shield(std::uint64_t actor, bool on) {
    set_membership(shield_registry().shielded, actor, on);
}

void set_partner_shield_exclusion(std::uint64_t actor, bool on) {
    set_membership(shield_registry().excluded, actor, on);
}

bool is_partner_shield_member(std::uint64_t actor) {
    return shield_registry().shielded.contains(actor);
}

bool is_partner_shielded(std::uint64_t actor) {
    const PartnerShieldRegistry& r = shield_registry();
    return r.shielded.contains(actor) && !r.excluded.contains(actor);
}

void register_partner_friendly_source(std::uint64_t actor, PartnerFriendlySource entry) {
    // Checked before the map is touched, because operator[] would leave an empty entry behind and
    // is_friendly_source calls the predicate unchecked.
    if (!entry.is_friendly) throw std::runtime_error("Port partner shield: no friendly-source predicate");
    PartnerFriendlySource& stored = shield_registry().friendly_sources[actor];
    stored.flag = entry.flag;
    stored.is_friendly = std::move(entry.is_friendly);
}

// The pointer stays valid while other actors are registered, until clear_partner_friendly_sources.
const PartnerFriendlySource* partner_friendly_source(std::uint64_t actor) {
    auto& sources = shield_registry().friendly_sources;
    const auto found = sources.find(actor);
    return found == sources.end() ? nullptr : &found->second;
}

bool is_friendly_source(const PartnerFriendlySource* entry, std::uint64_t target,
                        const std::uint64_t* source) {
    // A source that is the target itself never counts as friendly, whatever the predicate says.
    if (entry == nullptr || source == nullptr || *source == target) return false;
    return entry->is_friendly(*source);
}

void clear_partner_shields() {
    PartnerShieldRegistry& r = shield_registry();
    r.shielded.clear();
    r.excluded.clear();
}

void clear_partner_friendly_sources() {
    shield_registry().friendly_sources.clear();
}

}  // namespace tovik
