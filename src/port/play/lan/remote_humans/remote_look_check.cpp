#include "remote_look_check.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "appearance_block.h"
#include "appearance_keys.h"

namespace tovik::play::netbind {
namespace {

// The last pair a terminator may stand at: the block holds 32 pairs and the
// pair after the terminator must fit too.
constexpr int kLastTerminator = 30;

bool is_zero(const AppearanceKey& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
}

bool listed_part(const AgentPartCache& cache, const AppearanceKey& key) {
    const AppearanceKey& mask = appearance_key_mask(KEY_ALL_BUT_VARIANT);
    return std::any_of(cache.part_keys.begin(), cache.part_keys.end(),
                       [&](const AppearanceKey& k) { return keys_equal_under(k, key, mask); });
}

bool listed_texture(const AgentPartCache& cache, const AppearanceKey& key) {
    return std::find(cache.texture_keys.begin(), cache.texture_keys.end(), key) !=
           cache.texture_keys.end();
}

// A key as a reader of the log can see it: its printable characters.
std::string shown(const AppearanceKey& key) {
    std::string text;
    for (const std::uint8_t b : key) {
        if (b == 0) break;
        text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
    }
    return "\"" + text + "\"";
}

}  // namespace

RemoteLookCheck check_remote_look(const std::array<std::uint8_t, kAppearanceBlockSize>& bytes,
                                  const AgentPartCache& cache) {
    RemoteLookCheck result;
    AppearanceBlock block;
    std::copy(bytes.begin(), bytes.end(), block.bytes.begin());
    int pairs = 0;
    try {
        pairs = appearance_pair_count(block);
    } catch (const std::runtime_error&) {
        result.problem = "its pair table has no end inside the block";
        return result;
    }
    if (pairs < 1 || pairs > kLastTerminator) {
        result.problem = "its pair table has " + std::to_string(pairs) +
                         " pairs before its end (1 to " + std::to_string(kLastTerminator) +
                         " fit a look)";
        return result;
    }
    const int sex = appearance_sex(block);
    if (sex != 0 && sex != 1) {
        result.problem = "its sex " + std::to_string(sex) + " is neither female nor male";
        return result;
    }
    const AppearanceKey skeleton = block_key(block, kSkeletonNameOffset);
    if (!skeleton_code(key_text(skeleton))) {
        result.problem = "its skeleton " + shown(skeleton) + " is neither MALE.SKEL nor FEMALE.SKEL";
        return result;
    }
    const AppearanceKey hard_mesh = block_key(block, kHardMeshOffset);
    if (!is_zero(hard_mesh) && !listed_part(cache, hard_mesh)) {
        result.problem = "its hard mesh " + shown(hard_mesh) + " is no part this disc has";
        return result;
    }
    for (int k = 0; k < pairs; ++k) {
        const auto pair = static_cast<std::size_t>(k);
        const AppearanceKey part = block_key(block, pair_part_offset(pair));
        if (!listed_part(cache, part)) {
            result.problem = "pair " + std::to_string(k) + "'s part " + shown(part) +
                             " is no part this disc has";
            return result;
        }
        const AppearanceKey texture = block_key(block, pair_texture_offset(pair));
        if (!is_zero(texture) && !listed_texture(cache, texture)) {
            result.problem = "pair " + std::to_string(k) + "'s texture " + shown(texture) +
                             " is no texture this disc has";
            return result;
        }
    }
    // The look is whole: every part present, as the block came.
    try {
        result.manifest = make_custom_manifest(packing_of_raw_block(block));
    } catch (const std::runtime_error& error) {
        result.problem = std::string("its manifest cannot be made (") + error.what() + ")";
        result.manifest.reset();
    }
    return result;
}

}  // namespace tovik::play::netbind
