#pragma once
// One file of a memory-card save folder: the unit in which save folders are
// read, written, compared and exchanged.

#include <string>
#include <vector>

namespace tovik {

struct Vq3CardFile {
    std::string name;  // narrow text, compared byte for byte
    std::vector<unsigned char> bytes;

    bool operator==(const Vq3CardFile&) const = default;
};

}  // namespace tovik
