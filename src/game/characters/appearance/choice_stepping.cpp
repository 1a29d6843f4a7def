/*
 * Moves a pair of an appearance block to the next or previous fitting key of the cache's lists,
 * and counts the keys that fit. The steps share one course: build a filter from the current keys,
 * run cyclic_choice_search over a list, and write the block only once something was found. A part
 * step then looks up a texture for the new part, and some steps end with a propagate call. The
 * counts walk the same lists without touching a block and report where the current key stands
 * among the keys they counted.
 */
#include "choice_stepping.h"

#include <cstring>

#include "agent_texture_lookup.h"
#include "appearance_keys.h"
#include "appearance_pairs.h"

namespace tovik {
namespace {

constexpr std::size_t kChoiceSteppingToneByte = 9;

// A tone of 0 accepts every key, and a key with '_' in its tone byte fits every tone. For tone
// 'b', keys with 'b' or '_' in byte 9 pass.
bool tone_fits(const AppearanceKey& key, char tone) {
    return tone == 0 || key[kChoiceSteppingToneByte] == '_' ||
           key[kChoiceSteppingToneByte] == static_cast<std::uint8_t>(tone);
}

// Only the candidate may be the "ALL" wildcard. A reference reading "ALL" does not match other
// forms, so the order of the arguments matters.
bool same_form_or_all(const AppearanceKey& key, const AppearanceKey& reference) {
    return std::memcmp(key.data() + 6, reference.data() + 6, 3) == 0 || key_form_is(key, "ALL");
}

// The texture steps' search: the part key with the slot and tone of the
// pair's current texture, and its category mask (the fourth letter alone for
// an 'X' category).
struct TextureSearch {
    AppearanceKey key;
    AppearanceKey category;
    std::uint8_t excluded;
};

TextureSearch texture_search(const AppearanceKey& part_key, const AppearanceKey& texture_key,
                             int sex, std::uint32_t routine) {
    // The search key takes only bytes 5 and 9 from the texture, so the form in bytes 6-8 stays the
    // part's. That is the form same_form_or_all compares candidates with in the texture steps.
    TextureSearch search{part_key, appearance_key_mask(KEY_CATEGORY), 0};
    search.key[5] = texture_key[5];
    search.key[kChoiceSteppingToneByte] = texture_key[kChoiceSteppingToneByte];
    // The mask is this search's own copy, so clearing bytes 1-3 affects nothing else. Under an 'X'
    // category, textures that differ in bytes 1-3 can then still pass.
    if (search.key[4] == 'X') {
        for (std::size_t i = 1; i <= 3; ++i) search.category[i] = 0;
    }
    search.excluded =
        excluded_sex_marker(sex, static_cast<std::uint16_t>(256 + texture_key[0]), routine);
    return search;
}

bool in_category(const TextureSearch& search, const AppearanceKey& key) {
    return keys_equal_under(key, search.key, search.category) && key[0] != search.excluded;
}

// The lookup key of a new part: its own key with the look of the pair's
// current texture.
AppearanceKey with_texture_look(AppearanceKey part, const AppearanceBlock& block, int pair) {
    // Only bytes 10-13 come from the texture, and it must be read before the lookup replaces it.
    // Callers use the result for the lookup alone and write the unmodified list key to the pair.
    const AppearanceKey texture = pair_texture_key(block, pair);
    std::memcpy(part.data() + 10, texture.data() + 10, 4);
    return part;
}

// Writes a stepped texture: the pair is checked first.
int take_texture(const AgentPartCache& cache, int found, int pair, AppearanceBlock& block) {
    // A miss passes through without touching the block, so callers can test the returned index
    // once for both the search and the write.
    if (found >= 0)
        write_pair_texture(block, pair, cache.texture_keys[static_cast<std::size_t>(found)]);
    return found;
}

}  // namespace

int AgentPartCache::step_part(int step, const AppearanceKey& search_key, int current, int pair,
                              int sex, char tone, AppearanceBlock& block,
                              std::uint64_t pair_count) const {
    // Any sex other than 0 or 1 leaves the marker at 0, which shuts out only keys whose first byte
    // is zero.
    const std::uint8_t excluded = sex == 1 ? '2' : sex == 0 ? '1' : 0;
    const AppearanceKey& mask = appearance_key_mask(KEY_CATEGORY_SLOT);
    // With five parts, current 4 and step +1, the scan starts at 5, which is out of range, and
    // goes on from 0. Current 0 with step -1 becomes 0xFFFFFFFF and goes on from 4.
    const int found = cyclic_choice_search(part_keys.size(), current, step, [&](std::uint32_t i) {
        return keys_equal_under(part_keys[i], search_key, mask) && part_keys[i][0] != excluded;
    });
    if (found < 0) return -1;
    const AppearanceKey part = part_keys[static_cast<std::size_t>(found)];
    // The check comes before with_texture_look reads the pair and while the block is still
    // unchanged, so a bad pair index fails with nothing written.
    check_pair(pair);
    AppearanceKey lookup = with_texture_look(part, block, pair);
    // The lookup asks for the caller's tone, while the part written to the pair keeps its own byte
    // 9.
    lookup[kChoiceSteppingToneByte] = static_cast<std::uint8_t>(tone);
    write_pair_part(block, pair, part);
    agent_texture_find(*this, lookup, pair, sex, static_cast<signed char>(tone), block);
    // A part whose bytes 10-13 read "NONE" is not propagated. Otherwise the propagation gets both
    // the key that was searched from and the part that was found.
    if (std::memcmp(part.data() + 10, "NONE", 4) != 0)
        propagate_part_change(block, pair_count, search_key, part, sex, tone);
    return found;
}

int step_part_keeping_look(const AgentPartCache& cache, int step, const AppearanceKey& search_key,
                           int current, int pair, int sex, char tone, AppearanceBlock& block) {
    const std::uint8_t excluded = excluded_sex_marker(sex, 256, kStepPartKeepingLook);
    const AppearanceKey& slot = appearance_key_mask(KEY_CATEGORY_SLOT);
    const AppearanceKey& look = appearance_key_mask(KEY_LOOK);
    const auto& parts = cache.part_keys;
    // Both masks must agree, so apart from the marker in byte 0 the parts offered can differ from
    // the search key only in bytes that neither mask covers.
    const int found = cyclic_choice_search(parts.size(), current, step, [&](std::uint32_t i) {
        return keys_equal_under(parts[i], search_key, slot) &&
               keys_equal_under(parts[i], search_key, look) && parts[i][0] != excluded;
    });
    if (found < 0) return -1;
    const AppearanceKey part = parts[static_cast<std::size_t>(found)];
    check_pair(pair);
    // Unlike in step_part, byte 9 of the lookup key stays the part's own; the tone reaches the
    // lookup only as an argument.
    const AppearanceKey lookup = with_texture_look(part, block, pair);
    write_pair_part(block, pair, part);
    agent_texture_find(cache, lookup, pair, sex, static_cast<signed char>(tone), block);
    return found;
}

int step_texture_by_form(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                         const AppearanceKey& texture_key, int current, int pair, int sex,
                         AppearanceBlock& block, std::uint64_t pair_count) {
    const TextureSearch search = texture_search(part_key, texture_key, sex, kStepTextureByForm);
    const auto& textures = cache.texture_keys;
    int found = cyclic_choice_search(textures.size(), current, step, [&](std::uint32_t i) {
        return in_category(search, textures[i]) && same_form_or_all(textures[i], search.key);
    });
    // The second pass drops the form test but keeps the category and the excluded marker. It
    // starts again from the same current index and runs only when no texture has the part's form
    // or "ALL".
    if (found < 0) {
        found = cyclic_choice_search(textures.size(), current, step, [&](std::uint32_t i) {
            return in_category(search, textures[i]);
        });
    }
    if (take_texture(cache, found, pair, block) < 0) return -1;
    const AppearanceKey& texture = textures[static_cast<std::size_t>(found)];
    // search.key still holds the old texture's slot and tone. Going from tone 'a' to 'b'
    // propagates even with slot '_'; staying on 'a' propagates only with another slot.
    if (texture[kChoiceSteppingToneByte] != search.key[kChoiceSteppingToneByte] ||
        search.key[5] != '_')
        cache.propagate_texture_change(block, pair_count, search.key, texture);
    return found;
}

int step_texture_by_tone(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                         const AppearanceKey& texture_key, int current, int pair, int sex,
                         char tone, AppearanceBlock& block, std::uint64_t pair_count) {
    const TextureSearch search = texture_search(part_key, texture_key, sex, kStepTextureByTone);
    const auto& textures = cache.texture_keys;
    const int found = cyclic_choice_search(textures.size(), current, step, [&](std::uint32_t i) {
        return in_category(search, textures[i]) && tone_fits(textures[i], tone);
    });
    if (take_texture(cache, found, pair, block) < 0) return -1;
    // Here a change of tone alone does not propagate, unlike in step_texture_by_form; only the
    // slot decides.
    if (search.key[5] != '_')
        cache.propagate_texture_change(block, pair_count, search.key,
                                       textures[static_cast<std::size_t>(found)]);
    return found;
}

int step_texture_for_form(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                          const AppearanceKey& texture_key, int current, int pair, int sex,
                          char tone, AppearanceBlock& block) {
    const TextureSearch search = texture_search(part_key, texture_key, sex, kStepTextureForForm);
    const auto& textures = cache.texture_keys;
    // There is no second pass, so this returns -1 where step_texture_by_form would go on to
    // textures of other forms.
    const int found = cyclic_choice_search(textures.size(), current, step, [&](std::uint32_t i) {
        return in_category(search, textures[i]) && tone_fits(textures[i], tone) &&
               same_form_or_all(textures[i], search.key);
    });
    return take_texture(cache, found, pair, block);
}

int AgentPartCache::count_parts(const AppearanceKey& key, int& position, int sex,
                                bool with_look) const {
    const std::uint8_t excluded = excluded_sex_marker(sex, 0, kCountParts);
    const AppearanceKey& category = appearance_key_mask(KEY_CATEGORY);
    const AppearanceKey& look = appearance_key_mask(KEY_LOOK);
    int count = 0;
    for (const AppearanceKey& part : part_keys) {
        if (part[0] == excluded || !keys_equal_under(part, key, category)) continue;
        if (with_look && !keys_equal_under(part, key, look)) continue;
        // The position counts among the keys that passed the filters, not in the whole list. It
        // keeps the caller's value when the key is not met, so the caller must preset it.
        if (part == key) position = count;
        ++count;
    }
    return count;
}

int AgentPartCache::count_textures(const AppearanceKey& key, int& position, int sex, char tone,
                                   unsigned flags) const {
    const std::uint8_t excluded = excluded_sex_marker(sex, 0, kCountTextures);
    const AppearanceKey& category = appearance_key_mask(KEY_CATEGORY);
    const AppearanceKey& look = appearance_key_mask(KEY_LOOK);
    int count = 0;
    const AppearanceKey* last = nullptr;
    for (const AppearanceKey& texture : texture_keys) {
        if (texture[0] == excluded || !keys_equal_under(texture, key, category)) continue;
        if ((flags & kCountWithLook) && !keys_equal_under(texture, key, look)) continue;
        if ((flags & kCountFitTone) && tone != 0 && !tone_fits(texture, tone)) continue;
        if ((flags & kCountSameForm) && !same_form_or_all(texture, key)) continue;
        // The comparison is with the last counted texture, so a run of one form counts once: forms
        // AAA, AAA, BBB, AAA give 3. A texture skipped here cannot set the position, even if it is
        // the very key asked for.
        if ((flags & kCountFormChanges) && last &&
            std::memcmp(texture.data() + 6, last->data() + 6, 3) == 0)
            continue;
        if (texture == key) position = count;
        ++count;
        last = &texture;
    }
    return count;
}

int AgentPartCache::count_part_textures(const AppearanceKey& part_key,
                                        const AppearanceKey& texture_key, int& position, int sex,
                                        char tone, unsigned flags) const {
    const std::uint8_t excluded = excluded_sex_marker(sex, 0, kCountPartTextures);
    const AppearanceKey& category = appearance_key_mask(KEY_CATEGORY);
    int sum = 0;
    for (const AppearanceKey& part : part_keys) {
        if (part[0] == excluded || !keys_equal_under(part, part_key, category)) continue;
        AppearanceKey key = texture_key;
        // Each part is counted with its own form in the texture key, so under kCountSameForm it
        // gets the textures of that form or "ALL".
        std::memcpy(key.data() + 6, part.data() + 6, 3);
        int q = -1;
        const int n = count_textures(key, q, sex, tone, flags);
        // A texture not found among this part's textures puts the position at the part's first
        // place.
        if (part == part_key) position = q == -1 ? sum : sum + q;
        // A part without textures still takes one place. Parts with 3, 0 and 2 textures give 3 + 1
        // + 2 = 6, and the second texture of the third part stands at 4 + 1 = 5.
        sum += n == 0 ? 1 : n;
    }
    return sum;
}

}  // namespace tovik
