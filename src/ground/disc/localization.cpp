/*
 * Numbers the entries of two string pools as one range and answers lookups in both directions. Key
 * lookups go through id_of, which shifts the second pool's index by the first pool's size; ID
 * lookups go through entry, which undoes that shift. text, tag_text and holds_tag turn negative
 * IDs away before calling entry, because entry casts the ID to an unsigned index.
 */
#include "localization.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t max_ids = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

[[noreturn]] void range_exceeded() { throw std::runtime_error("Localization ID range exceeded"); }

}  // namespace

Localization::Localization(StringPool first) : first_(std::move(first)) {
    if (first_.entries.size() > max_ids)
        range_exceeded();
}

void Localization::add_pool(StringPool pool) {
    // The first pool holds at most max_ids entries, so the subtraction is safe.
    if (pool.entries.size() > max_ids - first_.entries.size())
        range_exceeded();
    second_ = std::move(pool);
}

std::int32_t Localization::id_of(std::optional<std::string_view> key) const {
    if (!key)
        return -1;
    const std::int32_t in_first = first_.find_key(*key);
    if (in_first >= 0)
        return in_first;
    if (second_) {
        // With 100 entries in the first pool, index 5 of the second becomes ID 105. The limit
        // checked in add_pool keeps this sum inside a signed 32-bit ID.
        const std::int32_t in_second = second_->find_key(*key);
        if (in_second >= 0)
            return static_cast<std::int32_t>(first_.entries.size()) + in_second;
    }
    return -1;
}

// The entry of a non-negative ID, or null when the ID lies past both pools.
const StringPoolEntry* Localization::entry(std::int32_t id) const {
    const auto index = static_cast<std::size_t>(id);
    if (index < first_.entries.size())
        return &first_.entries[index];
    // Cannot wrap, since index is at least the first pool's size here: with 100 entries there, ID
    // 105 gives 5.
    const std::size_t in_second = index - first_.entries.size();
    if (!second_ || in_second >= second_->entries.size())
        return nullptr;
    return &second_->entries[in_second];
}

std::optional<std::string_view> Localization::text(std::int32_t id) const {
    if (id < 0)
        return std::nullopt;
    const StringPoolEntry* found = entry(id);
    if (!found)
        throw std::runtime_error("Localization text ID outside loaded pools");
    return std::string_view(found->text);
}

std::optional<std::string_view> Localization::text_for_key(std::optional<std::string_view> key) const {
    return text(id_of(key));
}

bool Localization::holds_tag(std::int32_t id) const {
    // Answers with a bool what tag_text answers with exceptions, so the conditions of the two have
    // to change together.
    if (id < 0) return true;
    const StringPoolEntry* found = entry(id);
    return found != nullptr && std::find(found->key.begin(), found->key.end(), '\0') != found->key.end();
}

std::string Localization::tag_text(std::int32_t id) const {
    if (id < 0)
        return {};
    const StringPoolEntry* found = entry(id);
    if (!found)
        throw std::runtime_error("unhosted(0x3fdae0): a string tag id outside the loaded pools");
    const auto end = std::find(found->key.begin(), found->key.end(), '\0');
    // parse_string_pool refuses key fields without a NUL, so a pool it returned does not reach
    // this throw.
    if (end == found->key.end())
        throw std::runtime_error("unhosted(0x3fdae0): a pool key with no NUL");
    return std::string(found->key.begin(), end);
}

}  // namespace tovik
