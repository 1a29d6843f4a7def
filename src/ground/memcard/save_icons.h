#pragma once
// The save icon files that travel with a save folder on a console card:
// "icon.sys" (title and icon names, built from a template in the game's
// executable) and the icon file itself, read from the disc. Every failure is
// a runtime error beginning "VQ3 save icons: ".

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vq3_card_file.h"

namespace tovik {

inline constexpr std::size_t kIconSysSize = 964;

// (console address, byte count) -> the executable's bytes there.
using ExecutableReader = std::function<std::vector<std::uint8_t>(std::uint32_t, std::uint32_t)>;
// A disc path -> the file's bytes.
using DiscFileReader = std::function<std::vector<std::uint8_t>(const std::string&)>;

struct SaveIconSources {
    std::vector<std::uint8_t> icon_sys_template;
    std::vector<std::uint8_t> magic;
    std::string title;
    std::vector<std::uint8_t> character_table;  // 33 entries: SJIS low, high, ASCII, unused
    std::string icon_file_name;
    std::string icon_directory;
};

SaveIconSources read_save_icon_sources(const ExecutableReader& executable);
// The icon file, then "icon.sys".
std::vector<Vq3CardFile> build_save_icons(const SaveIconSources& sources, const DiscFileReader& disc);
std::vector<std::uint8_t> build_icon_sys(const SaveIconSources& sources);
std::vector<std::uint8_t> shift_jis_title(std::string_view text,
                                          std::span<const std::uint8_t> character_table,
                                          std::size_t max_characters);
std::string executable_string(std::span<const std::uint8_t> bytes);
void put_icon_file_name(std::span<std::uint8_t> icon_sys, std::size_t offset, std::string_view name);

}  // namespace tovik
