#pragma once
// The texts a part of the game can reach: the common string pool plus at most
// one further pool (the level's, or the front end's). Localization IDs count
// the entries across both pools: 0..F-1 name the first pool's entries,
// F..F+S-1 the second's, and -1 means "no entry".

#include "string_pool.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

class Localization {
public:
    // Takes the first pool over; "Localization ID range exceeded" when its
    // entries cannot all be numbered by a signed 32-bit ID.
    explicit Localization(StringPool first);

    // Installs `pool` as the second pool, dropping any earlier second pool
    // with all its IDs. Fails with "Localization ID range exceeded", leaving
    // the localization unchanged, when the two pools together cannot be
    // numbered.
    void add_pool(StringPool pool);

    // ID of a key (first pool, then second), or -1 for no key or no entry.
    // Keys that no pool could hold fail as in StringPool::find_key.
    std::int32_t id_of(std::optional<std::string_view> key) const;

    // Text of an ID; none for a negative ID. The view stays valid until the
    // pool holding it is replaced or the localization is destroyed. An ID
    // past the loaded pools fails with "Localization text ID outside loaded
    // pools".
    std::optional<std::string_view> text(std::int32_t id) const;
    std::optional<std::string_view> text_for_key(std::optional<std::string_view> key) const;

    // The key of an ID's entry as stored (lower case), or "" for a negative ID.
    std::string tag_text(std::int32_t id) const;
    // Whether tag_text takes the ID: a negative one, or one of an entry the
    // loaded pools hold whose key is terminated. An ID another console sent
    // is asked this before it is shown.
    bool holds_tag(std::int32_t id) const;

    const StringPool& first_pool() const { return first_; }

private:
    const StringPoolEntry* entry(std::int32_t id) const;

    StringPool first_;
    std::optional<StringPool> second_;
};

}  // namespace tovik
