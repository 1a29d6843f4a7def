// The compact appearance expander over whatever a LAN peer could send, with a
// small cache of every list kind; each block it rebuilds is compacted again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "compact_appearance.h"

namespace {

tovik::AppearanceKey fuzz_key(const char* text) {
    tovik::AppearanceKey key{};
    std::memcpy(key.data(), text, std::strlen(text));
    return key;
}

tovik::AgentPartCache fuzz_cache() {
    tovik::AgentPartCache cache;
    cache.part_keys = {fuzz_key("1HARD_BOD_DEFA0"), fuzz_key("1HAIR_LNG_BLON3"), fuzz_key("2SHIR_TEE_NONE0")};
    cache.texture_keys = {fuzz_key("_HAIR_ALL_BLON0"), fuzz_key("_SHIR_ALL_RED_0")};
    cache.part_key_count = 2;
    cache.texture_key_count = 2;
    cache.bone_preset_keys = {fuzz_key("BONE_MAN"), fuzz_key("BONE_WOMAN")};
    cache.shape_morph_lists[0].assign(48, 0);
    std::memcpy(cache.shape_morph_lists[0].data(), "SHAPE_F", 7);
    cache.shape_morph_counts[0] = 1;
    cache.shape_morph_lists[1].assign(24, 0);
    std::memcpy(cache.shape_morph_lists[1].data(), "SHAPE_M", 7);
    cache.shape_morph_counts[1] = 3;  // more than the list holds
    return cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tovik::AgentPartCache cache = fuzz_cache();
    tovik::AppearanceBlock block;
    try {
        tovik::expand_compact_appearance(cache, data, size, block);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        tovik::CompactAppearance again;
        tovik::make_compact_appearance(again, cache, block);
    } catch (const std::exception&) {
    }
    return 0;
}
