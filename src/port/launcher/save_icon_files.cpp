/*
 * Builds the save icon files from a disc image. The image is opened and its boot executable
 * checked against the identity before anything in it is used. The executable is then read as an
 * ELF image for the icon's description, and the files that description names are read from the
 * same disc.
 */
#include "save_icon_files.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "disc_image.h"
#include "elf_image.h"
#include "save_icons.h"
#include "sha256.h"

namespace tovik::launcher {
namespace {

constexpr std::uint64_t kSector = 2048;

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<std::string> split_disc_path(std::string_view path) {
    std::vector<std::string> components;
    std::string current;
    for (const char c : path) {
        if (c != '\\') {
            current += c;
        } else if (!current.empty()) {
            components.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // component. "\A\\B" gives "A" and "B".
            current.clear();
        }
    }
    if (!current.empty())
        components.push_back(std::move(current));
    return components;
}

std::vector<Vq3CardFile> save_icon_files_from_iso(const std::filesystem::path& image,
                                                  const DiscIdentity& identity) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(image, ec);
    std::ifstream stream(image, std::ios::binary);
    // One test covers both a failed size query and a failed open, since the disc reader needs the
    // stream and the size.
    if (ec || !stream)
        throw std::runtime_error("cannot read the disc image " + utf8_of(image));
    DiscImage disc(stream, size);

    const std::vector<std::uint8_t> executable = disc.read(disc.file({identity.boot_executable}));
    if (executable.size() != identity.executable_size ||
        sha256_hex(executable) != identity.executable_digest)
        throw std::runtime_error(utf8_of(image) +
                                 " is not the supported disc (its boot executable differs)");
    const derived::ElfImage elf(executable);

    const SaveIconSources sources =
        read_save_icon_sources([&elf](std::uint32_t address, std::uint32_t length) {
            const auto bytes = elf.bytes_at(address, length);
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        });
    return build_save_icons(sources, [&disc](const std::string& path) {
        Extent extent = disc.file(split_disc_path(path));
        // The extent is rounded up to whole sectors, so the icon data includes the padding after
        // the file's end: 5000 bytes become 6144, while 4096 stay 4096.
        extent.size = (extent.size + kSector - 1) / kSector * kSector;
        return disc.read(extent);
    });
}

}  // namespace tovik::launcher
