/*
 * Chooses texture keys for the pairs of an appearance block and carries a change of one pair over
 * to the pairs coupled to it. Both propagation methods split each swap rule into six keys, test
 * the coupling with rule_applies, let rule_target work out the wanted bytes and take the first
 * cached key that shows them. agent_texture_find supplies a texture by looser tests and writes at
 * worst the key it was given. Where several rules or cached keys fit, their order decides.
 */
#include "agent_texture_lookup.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "appearance_keys.h"
#include "appearance_pairs.h"

namespace tovik {
namespace {

// A digit at this byte is the skin tone and '_' means the key carries none; appearance_tone looks
// for its digit at the same byte.
constexpr std::size_t kToneByte = 9;

// A SWAPIT rule's fields as the propagation reads them.
struct RuleFields {
    AppearanceKey first_key, first_mask, second_key, second_mask, keep_mask, take_mask;
};

RuleFields fields_of(const SwapRule& rule) {
    const auto field = [&](std::size_t at) {
        AppearanceKey key;
        std::memcpy(key.data(), rule.bytes.data() + at, key.size());
        return key;
    };
    // The struct is filled by position, so this order must match the members of RuleFields. The 16
    // bytes at 64 and those at 96 are not read.
    return {field(0), field(16), field(32), field(48), field(80), field(112)};
}

// Coupling test shared by both propagations: the changed pair's old key and
// its new key fit the rule, and the other pair's key `other` is coupled to
// the old one without already being the new one.
bool rule_applies(const RuleFields& rule, const AppearanceKey& old_key,
                  const AppearanceKey& new_key, const AppearanceKey& other) {
    // A pair that already holds the new key is left out, so the changed pair itself does not count
    // as coupled once it has been written.
    return keys_equal_under(old_key, rule.first_key, rule.first_mask) &&
           keys_equal_under(new_key, rule.second_key, rule.second_mask) && other != new_key &&
           keys_equal_under(other, old_key, rule.first_mask);
}

// The bytes a coupled pair's new key must show under M = keep XOR take: the
// new key's take bytes and the pair's own keep bytes.
AppearanceKey rule_target(const RuleFields& rule, const AppearanceKey& new_key,
                          const AppearanceKey& other, AppearanceKey& m) {
    AppearanceKey target;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // A byte set in just one mask is fixed, a byte set in both or neither is free. Keep 0xFF
        // with take 0x00 gives m 0xFF and the pair's own byte; 0xFF in both gives m 0 and target
        // 0, which every key meets once masked.
        m[i] = rule.keep_mask[i] ^ rule.take_mask[i];
        target[i] = static_cast<std::uint8_t>(
            ((new_key[i] & rule.take_mask[i]) | (other[i] & rule.keep_mask[i])) & m[i]);
    }
    return target;
}

}  // namespace

void agent_texture_find(const AgentPartCache& cache, AppearanceKey key, int pair, int sex,
                        signed char tone, AppearanceBlock& block) {
    // The fallback of 0 makes a sex other than 0 or 1 throw here, before the block is touched.
    const std::uint8_t excluded = excluded_sex_marker(sex, 0, kTextureFindRoutine);
    AppearanceKey near = appearance_key_mask(KEY_CATEGORY_FORM);
    AppearanceKey category = appearance_key_mask(KEY_CATEGORY);
    if (key[4] == 'X') {
        // An 'X' category is told by its fourth letter alone.
        for (std::size_t i = 1; i <= 3; ++i) near[i] = category[i] = 0;
    }
    const auto tone_byte = static_cast<std::uint8_t>(tone);
    const auto find = [&](auto&& fits) -> const AppearanceKey* {
        for (const AppearanceKey& t : cache.texture_keys) {
            if (fits(t)) return &t;
        }
        return nullptr;
    };
    const AppearanceKey* found = nullptr;
    for (const std::uint8_t wanted : {tone_byte, std::uint8_t{'_'}}) {
        // The whole key must match, tone byte included, so this can hit only when the key's own
        // byte 9 is the wanted one. A key with '3' there and tone '2' goes straight on to the
        // masks.
        if (!found)
            found =
                find([&](const AppearanceKey& t) { return t == key && t[kToneByte] == wanted; });
    }
    // The masks form the outer loop, so a toneless texture of the same form wins over one of the
    // right tone that shares only the category.
    for (const AppearanceKey* mask : {&near, &category}) {
        for (const std::uint8_t wanted : {tone_byte, std::uint8_t{'_'}}) {
            if (!found)
                found = find([&](const AppearanceKey& t) {
                    return keys_equal_under(t, key, *mask) && t[0] != excluded &&
                           t[kToneByte] == wanted;
                });
        }
    }
    write_pair_texture(block, pair, found ? *found : key);
}

void AgentPartCache::propagate_texture_change(AppearanceBlock& block, std::uint64_t pair_count,
                                              const AppearanceKey& part_key,
                                              const AppearanceKey& new_texture) const {
    if (!swap_rules_enabled) return;
    char tone = static_cast<char>(new_texture[kToneByte]);
    // A toneless texture does not tell the tone, so the block's own is taken, once, before the
    // loop below writes to the block.
    if (tone == '_') tone = appearance_tone(block);
    const auto tone_fits = [&](const AppearanceKey& k) {
        return k[kToneByte] == static_cast<std::uint8_t>(tone) || k[kToneByte] == '_';
    };
    for (std::uint64_t p = 0; p < pair_count; ++p) {
        // The clamp keeps a 64-bit count within int. Index 32 is the first one past the table: 64
        // + 32 * 32 = 1088, the block's size.
        const int i = static_cast<int>(std::min<std::uint64_t>(p, kAppearancePairCount));
        const AppearanceKey t = pair_texture_key(block, i);
        bool changed = false;
        for (const SwapRule& swap : swap_rules) {
            const RuleFields rule = fields_of(swap);
            if (!rule_applies(rule, part_key, new_texture, t)) continue;
            AppearanceKey m;
            const AppearanceKey target = rule_target(rule, new_texture, t, m);
            for (const AppearanceKey& k : texture_keys) {
                // Finding only the texture the pair already has does not count as a change, so the
                // next rule still gets its turn.
                if (k == t || masked_key(k, m) != target || !tone_fits(k)) continue;
                write_pair_texture(block, i, k);
                changed = true;
                break;
            }
            if (changed) break;
        }
        if (changed || tone_fits(t)) continue;
        AppearanceKey retoned = t;
        retoned[kToneByte] = static_cast<std::uint8_t>(tone);
        // The sex is read from the block, and a result of 2 makes the lookup throw; pairs handled
        // earlier keep what was written to them.
        agent_texture_find(*this, retoned, i, appearance_sex(block), static_cast<signed char>(tone),
                           block);
    }
}

void AgentPartCache::propagate_part_change(AppearanceBlock& block, std::uint64_t pair_count,
                                           const AppearanceKey& old_part,
                                           const AppearanceKey& new_part, int sex,
                                           char tone) const {
    if (!swap_rules_enabled) return;
    for (std::uint64_t p = 0; p < pair_count; ++p) {
        const int i = static_cast<int>(std::min<std::uint64_t>(p, kAppearancePairCount));
        const AppearanceKey part = pair_part_key(block, i);
        for (const SwapRule& swap : swap_rules) {
            const RuleFields rule = fields_of(swap);
            if (!rule_applies(rule, old_part, new_part, part)) continue;
            AppearanceKey m;
            const AppearanceKey target = rule_target(rule, new_part, part, m);
            const AppearanceKey* found = nullptr;
            for (const AppearanceKey& e : part_keys) {
                if (masked_key(e, m) == target) {
                    found = &e;
                    break;
                }
            }
            // Without a cached part for this rule a later rule may still decide. A match equal to
            // the present part ends the search and leaves the pair, texture included, as it is.
            if (!found) continue;
            if (*found == part) break;
            const AppearanceKey chosen = *found;
            write_pair_part(block, i, chosen);
            AppearanceKey lookup = chosen;
            const AppearanceKey texture = pair_texture_key(block, i);
            // The lookup starts from the new part's name but keeps bytes 10 to 13 of the present
            // texture, so the exact tests look for that same texture variety on the new part
            // first.
            std::memcpy(lookup.data() + 10, texture.data() + 10, 4);
            agent_texture_find(*this, lookup, i, sex, static_cast<signed char>(tone), block);
            break;
        }
    }
}

}  // namespace tovik
