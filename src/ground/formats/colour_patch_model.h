#pragma once
// A registered colour-patch model: the placed copies of a model whose vertex
// colours carry patch sets, kept in registration order and numbered from 1.

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

struct ColourPatchModel {
    // One per placed copy: the index of the copy's first patch-set record.
    std::vector<std::uint64_t> copies;
    std::uint64_t patch_set_count = 0;
    std::string name;
    std::uint32_t patch_bits = 0;  // bit s: set s is on
};

}  // namespace tovik
