#pragma once
// The user's disc image, opened for one command: the --iso option, else the
// image the game's settings file remembers, else one found beside the tool
// (TOVIK_ISO, or a .iso file one folder down). Commands that only manage mods
// never open it.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "disc_image.h"

namespace tovik::mod_tool {

// The opened disc. The image reads through the stream of the same record, so
// a DiscSource is made where it lives (open_disc_image returns it in place)
// and is never copied or moved.
struct DiscSource {
    // Opens exactly `image_path`: "Cannot open " + the path when it cannot be
    // read as a file; the size query's file-system error otherwise.
    explicit DiscSource(const std::filesystem::path& image_path);
    // The same, and with `check_iso9660` a file without the ISO 9660 volume
    // descriptors fails with a sentence saying it is no disc image.
    DiscSource(const std::filesystem::path& image_path, bool check_iso9660);
    DiscSource(const DiscSource&) = delete;
    DiscSource& operator=(const DiscSource&) = delete;

    std::ifstream stream;
    DiscImage image;
};

// The image a command uses, `iso` being the --iso option (empty: not given):
// see locate_disc_image. Only its volume descriptors are read yet.
DiscSource open_disc_image(const std::filesystem::path& iso);

// The path open_disc_image opens, with `working_folder` in place of the
// working folder ("." for the tool): a non-empty `iso` unchanged; else the
// last non-empty iso= value of <working folder>/local/port_settings.txt when
// it names something that exists (a settings file that cannot be read or
// parsed counts as having none); else what find_disc_image finds. Fails with
// "No disc image found; give --iso <file>".
std::filesystem::path locate_disc_image(const std::filesystem::path& iso,
                                        const std::filesystem::path& working_folder);

// TOVIK_ISO when it is set and not empty (a regular file, or nothing at all
// when it names anything else); otherwise the first regular file with the
// extension .iso (any letter case) inside a folder of `start`, in the order
// the file system lists them. Files directly in `start` are not searched.
std::optional<std::string> find_disc_image(const std::filesystem::path& start);

// The same with the variable's value given (empty or none: not set).
std::optional<std::string> find_disc_image(const std::filesystem::path& start,
                                           const std::optional<std::string>& tovik_iso);

}  // namespace tovik::mod_tool
