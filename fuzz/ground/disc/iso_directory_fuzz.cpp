// The ISO directory walk over directory sectors the fuzzer writes: a fixed
// primary volume descriptor points its root at sector 18, and the input
// (after two bytes that set the root's size) fills the sectors from there.

#include "disc_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string make_image(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t sector = 2048;
    const std::size_t root_size = size >= 2 ? (std::size_t{data[0]} | (std::size_t{data[1]} << 8)) * 8 : 0;
    const std::uint8_t* content = size >= 2 ? data + 2 : data;
    const std::size_t content_size = size >= 2 ? size - 2 : 0;
    std::string image(18 * sector + content_size, '\0');
    char* pvd = image.data() + 16 * sector;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    char* root = pvd + 156;
    root[0] = 34;
    root[2] = 18;  // LBA, little-endian half
    for (int i = 0; i < 4; ++i) {
        root[10 + i] = static_cast<char>(root_size >> (8 * i));
    }
    root[25] = 2;
    if (content_size != 0) {
        std::memcpy(image.data() + 18 * sector, content, content_size);
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream stream(make_image(data, size));
    tovik::DiscImage image(stream, stream.str().size());
    const std::vector<tovik::DiscPath> paths = {
        {"A"}, {"A", "B"}, {"GAMEDATA", "COMMON", "STRINGS.DAT"}, {"A", "B", "C", "D"}};
    for (const auto& path : paths) {
        try {
            const tovik::Extent extent = image.file(path);
            (void)image.read(extent);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
