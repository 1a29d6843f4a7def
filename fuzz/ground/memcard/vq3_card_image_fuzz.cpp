// Feeds arbitrary bytes to the card image reader and every read it offers.
// A refused image or a failed read must fail with a "VQ3 card: " message and
// nothing else; a read that succeeds must give what the directory promised.

#include "vq3_card_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

bool is_card_error(const std::runtime_error& e) {
    return std::string_view(e.what()).starts_with("VQ3 card: ");
}

template <typename Read>
void checked(Read read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        if (!is_card_error(e))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<tovik::Vq3CardImage> image;
    try {
        image.emplace(tovik::Vq3CardImage::read_superblock(std::vector<std::uint8_t>(data, data + size)));
    } catch (const std::runtime_error& e) {
        if (!is_card_error(e))
            __builtin_trap();
        return 0;
    }
    if (image->bytes().size() != size)
        __builtin_trap();
    checked([&] {
        for (const tovik::CardDirEntry& entry : image->list_root()) {
            checked([&] {
                const auto files = image->read_folder(entry.name);
                if ((entry.mode & tovik::kCardModeDirectory) != 0 && !files)
                    __builtin_trap();
            });
        }
    });
    checked([&] { (void)image->free_clusters(); });
    checked([&] {
        if (image->ecc_mismatch_pages() > size)
            __builtin_trap();
    });
    return 0;
}
