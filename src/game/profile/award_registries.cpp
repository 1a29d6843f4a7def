/*
 * Resolves registry names to string pool rows, and weapon names through those rows to weapon
 * indexes.
 */
#include "award_registries.h"

#include <algorithm>

namespace tovik {

std::int32_t award_pool_key(const StringPool& pool, const std::optional<std::string>& name) {
    if (!name || name->size() >= string_pool_key_field_size) return -1;
    if (std::any_of(name->begin(), name->end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e;
        }))
        return -1;
    return pool.find_key(*name);
}

std::int32_t AwardRegistries::weapon_index(const StringPool& pool,
                                           const std::optional<std::string>& name) const {
    const std::int32_t key = award_pool_key(pool, name);
    // Rows whose own name did not resolve also hold -1, so searching with a negative key would
    // match one of them.
    if (key < 0) return -1;
    for (const AwardWeaponRow& row : weapons)
        if (row.name_key == key) return row.weapon_index;
    return -1;
}

}  // namespace tovik
