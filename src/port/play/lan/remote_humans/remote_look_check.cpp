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

// A key as a reader of the log can see it: its printable characters.
std::string shown(std::string_view key) {
    std::string text;
    for (const char c : key) {
        if (c == 0) break;
        const auto b = static_cast<unsigned char>(c);
        text += (b >= 0x20 && b < 0x7F) ? c : '?';
    }
    return "\"" + text + "\"";
}

}  // namespace

RemoteLookNames part_cache_names(const AgentPartCache& cache) {
    RemoteLookNames names;
    names.part = [&cache](const AppearancePartFiles& part) {
        const AppearanceKey key = appearance_key_from_name(part.key);
        const AppearanceKey& mask = appearance_key_mask(KEY_ALL_BUT_VARIANT);
        return std::any_of(cache.part_keys.begin(), cache.part_keys.end(),
                           [&](const AppearanceKey& k) { return keys_equal_under(k, key, mask); });
    };
    names.texture = [&cache](const AppearancePartFiles& texture) {
        const AppearanceKey key = appearance_key_from_name(texture.key);
        return std::find(cache.texture_keys.begin(), cache.texture_keys.end(), key) !=
               cache.texture_keys.end();
    };
    return names;
}

RemoteLookCheck check_remote_look(const std::array<std::uint8_t, kAppearanceBlockSize>& bytes,
                                  const RemoteLookNames& names) {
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
    const std::string skeleton = key_text(block_key(block, kSkeletonNameOffset));
    if (!skeleton_code(skeleton)) {
        result.problem =
            "its skeleton " + shown(skeleton) + " is neither MALE.SKEL nor FEMALE.SKEL";
        return result;
    }
    // The look is whole: every part present, as the block came.
    AppearanceManifest manifest;
    try {
        manifest = make_custom_manifest(packing_of_raw_block(block));
    } catch (const std::runtime_error& error) {
        result.problem = std::string("its manifest cannot be made (") + error.what() + ")";
        return result;
    }
    // The hard mesh is no part of the lists (the compact form sends it
    // raw); the figure builders look it up on the disc when they build.
    for (std::size_t k = 0; k < manifest.pairs.size(); ++k) {
        const AppearanceManifestPair& pair = manifest.pairs[k];
        if (!pair.part.blank && !(names.part && names.part(pair.part))) {
            result.problem = "pair " + std::to_string(k) + "'s part " + shown(pair.part.key) +
                             " is no part this disc has";
            return result;
        }
        if (!pair.texture.blank && !(names.texture && names.texture(pair.texture))) {
            result.problem = "pair " + std::to_string(k) + "'s texture " +
                             shown(pair.texture.key) + " is no texture this disc has";
            return result;
        }
    }
    result.manifest = std::move(manifest);
    return result;
}

}  // namespace tovik::play::netbind
