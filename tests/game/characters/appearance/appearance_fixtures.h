#pragma once
// Appearance descriptions for the codec's tests: lines ended by CR, as the
// disc's SKL.HOG members hold them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_block.h"

namespace tovik::test {

// The four header lines of a male look.
inline std::vector<std::string> male_header() {
    return {"BONE_MAN", "SHAPE_BASE", "1HARD_BOD_DEFA0", "MALE.SKEL"};
}

// Joins lines, each ended by `line_end`.
inline std::string description_of(const std::vector<std::string>& lines,
                                  std::string_view line_end = "\r") {
    std::string text;
    for (const auto& line : lines) text += line + std::string(line_end);
    return text;
}

// A description: header, the pairs (part, texture), the empty terminator line
// and the terminator texture line.
inline std::string look_description(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    const std::string& terminator_texture = "",
                                    std::vector<std::string> header = male_header()) {
    std::vector<std::string> lines = std::move(header);
    for (const auto& [part, texture] : pairs) {
        lines.push_back(part);
        lines.push_back(texture);
    }
    lines.push_back("");
    lines.push_back(terminator_texture);
    return description_of(lines);
}

// A key of up to 16 bytes of text, NUL-padded (no check of the length).
inline AppearanceKey key_bytes(std::string_view text) {
    AppearanceKey key{};
    std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
    return key;
}

// A morph list file: 16-byte entries of the names, then `terminator` zero
// bytes.
inline std::vector<std::uint8_t> morph_list_bytes(const std::vector<std::string>& names,
                                                  std::size_t terminator = 16) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
        const AppearanceKey key = key_bytes(name);
        bytes.insert(bytes.end(), key.begin(), key.end());
    }
    bytes.resize(bytes.size() + terminator, 0);
    return bytes;
}

inline AppearancePacking pack_text(std::string_view text) {
    return pack_appearance(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string key_at(const AppearancePacking& packing, std::size_t offset) {
    return key_text(read_manifest_key(packing, offset));
}

}  // namespace tovik::test
