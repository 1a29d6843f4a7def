/*
 * Finds the path of the disc image and opens it as a stream with a DiscImage reading through it.
 * open_disc_image asks locate_disc_image for a path, which tries its sources in a fixed order and
 * stops at the first that gives one, and hands the result to the DiscSource constructor. Searching
 * and opening are kept apart: a path from --iso passes through locate_disc_image untested, and the
 * constructor reports what is wrong with it.
 */
#include "mod_tool_disc_source.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "mod_resolve.h"
#include "port_settings.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// The last non-empty iso= value of the settings file, or empty. The file is
// the game's, and a broken one must not stop the tool from looking further.
std::string remembered_image(const fs::path& settings_file) {
    if (!fs::exists(settings_file)) return {};
    std::string candidate;
    try {
        const std::vector<std::uint8_t> bytes = mods::read_mod_file(settings_file, mods::kModManifestCap);
        const PortSettings settings = parse_port_settings(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // A later entry replaces an earlier one, but an empty one does not: iso=a.iso, iso=b.iso,
        // iso= gives b.iso.
        for (const auto& [key, value] : settings.entries) {
            if (key == "iso" && !value.empty()) candidate = value;
        }
    } catch (const std::exception&) {
        return {};
    }
    return candidate;
}

// Going through u8string makes the path take the bytes as UTF-8; a plain string would be read in
// the platform's narrow encoding, which on Windows can spoil non-ASCII names.
fs::path from_utf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool has_iso_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".iso";
}

}  // namespace

DiscSource::DiscSource(const fs::path& image_path) : DiscSource(image_path, false) {}

// `stream` must stay declared before `image`: members are built in declaration order and the image
// takes the opened stream. The lambda does its checks while working out the size argument, so they
// finish before DiscImage is constructed.
DiscSource::DiscSource(const fs::path& image_path, bool check_iso9660)
    : stream(image_path, std::ios::binary), image(stream, [&]() -> std::uint64_t {
          // A folder opens as a stream on some systems; it is no image either.
          if (fs::is_directory(image_path)) {
              throw std::runtime_error("Cannot open " + image_path.string() +
                                       ": it is a folder, not a disc image file");
          }
          if (!stream.good()) {
              throw std::runtime_error("Cannot open " + image_path.string());
          }
          return fs::file_size(image_path);
      }()) {
    if (!check_iso9660) return;
    try {
        // The result is dropped; the call is made for the exception it raises when the volume
        // descriptors do not fit.
        image.iso_root_directory();
    } catch (const std::exception& error) {
        throw std::runtime_error(image_path.string() +
                                 " is not an ISO 9660 disc image with 2048-byte sectors (" +
                                 error.what() + "); give --iso the .iso file made from your disc");
    }
}

DiscSource open_disc_image(const fs::path& iso) {
    return DiscSource(locate_disc_image(iso, "."), true);
}

fs::path locate_disc_image(const fs::path& iso, const fs::path& working_folder) {
    if (!iso.empty()) return iso;
    const std::string remembered = remembered_image(working_folder / "local" / "port_settings.txt");
    if (!remembered.empty()) {
        const fs::path candidate = from_utf8(remembered);
        if (fs::exists(candidate)) return candidate;
    }
    if (const auto found = find_disc_image(working_folder)) return fs::path(*found);
    throw std::runtime_error("No disc image found; give --iso <file>");
}

std::optional<std::string> find_disc_image(const fs::path& start) {
    const char* value = std::getenv("TOVIK_ISO");
    return find_disc_image(start,
                           value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

std::optional<std::string> find_disc_image(const fs::path& start,
                                           const std::optional<std::string>& tovik_iso) {
    // A TOVIK_ISO that names no regular file ends the search instead of falling back to the
    // folders, so a mistyped value does not silently pick another image.
    if (tovik_iso && !tovik_iso->empty()) {
        if (fs::is_regular_file(fs::status(fs::path(*tovik_iso)))) return *tovik_iso;
        return std::nullopt;
    }
    for (const fs::directory_entry& folder : fs::directory_iterator(start)) {
        if (!folder.is_directory()) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
            if (has_iso_extension(file.path()) && file.is_regular_file()) {
                return file.path().string();
            }
        }
    }
    return std::nullopt;
}

}  // namespace tovik::mod_tool
