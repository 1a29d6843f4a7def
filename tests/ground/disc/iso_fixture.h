#pragma once
// ISO 9660 fixtures made by xorriso from files the tests choose, the extents
// `isoinfo -l` reports for them, HOG archives built in memory, and helpers to
// damage an image in place.

#include "binary_writer.h"
#include "disc_image.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::disc_test {

struct FixtureFile {
    std::string path;  // "GAMEDATA/COMMON/STRINGS.DAT", relative to the image root
    std::vector<std::uint8_t> bytes;
};

// True when both xorriso and isoinfo can be run.
bool iso_tools_available();

// Writes the files under `dir`/`name`.root and makes `dir`/`name`.iso from them.
std::filesystem::path make_iso(const std::filesystem::path& dir, const std::string& name,
                               const std::vector<FixtureFile>& files);

// Every file of the image as `isoinfo -l` lists it: path with the version
// suffix cut ("GAMEDATA/COMMON/STRINGS.DAT") to {LBA * 2048, size}.
std::map<std::string, Extent> isoinfo_file_extents(const std::filesystem::path& iso);

DiscPath split_path(std::string_view path);

// An image file opened for reading, with its disc image.
struct OpenImage {
    std::ifstream stream;
    DiscImage image;
    explicit OpenImage(const std::filesystem::path& path)
        : stream(path, std::ios::binary), image(stream, std::filesystem::file_size(path)) {}
};

// Where an archive's parts stand: the bytes left between the 20-byte header
// and the offset table, between the table and the names, and between the
// names and the data, each filled with `fill` (the readers never look there).
struct HogLayout {
    std::uint32_t after_header = 0;
    std::uint32_t after_table = 0;
    std::uint32_t after_names = 0;
    std::uint8_t fill = 0;
};

// A well-formed archive: header of 20 bytes, offset table at 20, names right
// after it, data after the names; or the parts spread out by `layout`.
std::vector<std::uint8_t> make_hog(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members,
    const HogLayout& layout = {});

std::uint32_t get_le32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// Position of the directory record whose name (with version suffix, as the
// image stores it) is `name`; throws when the image holds no such record.
std::size_t find_record(const std::vector<std::uint8_t>& image, std::string_view name);

std::vector<std::uint8_t> bytes_of(std::string_view text);

}  // namespace tovik::disc_test
