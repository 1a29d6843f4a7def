#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "dds_image.h"
#include "png_image.h"

namespace tovik {

// Where image paths may lie inside mod archives. The mods subsystem installs
// one; without it every path is read from the file system.
class ImageArchiveHost {
public:
    virtual ~ImageArchiveHost() = default;
    // The bytes of the archive member the path names, or nothing when the path
    // lies in no archive. A missing member raises the archive's own error.
    virtual std::optional<std::vector<std::uint8_t>> read_member(
        const std::filesystem::path& path) = 0;
    // Whether the path lies in an archive, and if so its member's first `count`
    // bytes (all of it when shorter), or nothing when the member is missing.
    struct Prefix {
        bool in_archive = false;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    virtual Prefix read_member_prefix(const std::filesystem::path& path, std::uint64_t count) = 0;
};

// Installs the archive host (or none); returns the previous one. The host must
// outlive its installation.
ImageArchiveHost* set_image_archive_host(ImageArchiveHost* host);

// The bytes of an image file, from a mod archive or the file system.
std::vector<std::uint8_t> read_image_bytes(const std::filesystem::path& path);

// read_image of the file's bytes.
Image load_image_file(const std::filesystem::path& path);

// read_image_info of the file's first 148 bytes.
ImageInfo read_image_file_info(const std::filesystem::path& path);

// Writes the image as a PNG file, replacing an existing one.
void write_png_file(const std::filesystem::path& path, const Image& image);

// Writes a 32-bit BMP of the pixels (see encode_bmp), replacing an existing file.
void write_bmp(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> pixels);

}  // namespace tovik
