/*
 * Builds two card files, an icon read from the disc and its icon.sys, out of pieces read from the
 * executable. read_save_icon_sources gathers the pieces, following one stored address to the
 * icon's file name. build_save_icons then reads that icon, and build_icon_sys patches a copy of
 * the template with the file name, the magic and the Shift-JIS title. Sources that fail a size or
 * header test raise, so no files are returned.
 */
#include "save_icons.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::uint32_t kIconSysTemplate = 0x493C40;
constexpr std::uint32_t kMagic = 0x4BEDA8;
constexpr std::uint32_t kTitle = 0x4BEDB0;
constexpr std::uint32_t kCharacterTable = 0x494020;
constexpr std::uint32_t kIconNameAddress = 0x494008;
constexpr std::uint32_t kIconDirectory = 0x4BED20;
constexpr std::size_t kCharacterTableSize = 132;
constexpr std::size_t kTitleOffset = 0xC0;
// 32 characters of two bytes and the two closing zeros make 66 bytes, so from 0xC0 the longest
// title ends at 0x101, just below the first file name at 0x104.
constexpr std::size_t kTitleCharacters = 32;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("VQ3 save icons: " + what);
}

std::vector<std::uint8_t> ask(const ExecutableReader& executable, std::uint32_t address,
                              std::uint32_t count) {
    if (!executable)
        throw std::invalid_argument("VQ3 save icons: no executable reader was given");
    return executable(address, count);
}

}  // namespace

// The window read must contain the closing NUL: with 32 bytes asked for, the longest string is 31,
// and a full window without a NUL raises.
std::string executable_string(std::span<const std::uint8_t> bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (nul == bytes.end())
        fail("an unterminated string in the executable");
    return std::string(bytes.begin(), nul);
}

SaveIconSources read_save_icon_sources(const ExecutableReader& executable) {
    SaveIconSources sources;
    sources.icon_sys_template = ask(executable, kIconSysTemplate, kIconSysSize);
    sources.magic = ask(executable, kMagic, 4);
    sources.title = executable_string(ask(executable, kTitle, 64));
    sources.character_table = ask(executable, kCharacterTable, kCharacterTableSize);
    const std::vector<std::uint8_t> address = ask(executable, kIconNameAddress, 4);
    if (address.size() < 4)
        fail("the icon file name's address is cut short");
    // The four bytes are the name's address, low byte first: 10 20 30 00 in hex gives 0x00302010.
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
    // fit after << 24.
    const std::uint32_t name_address = static_cast<std::uint32_t>(address[0]) |
                                       (static_cast<std::uint32_t>(address[1]) << 8) |
                                       (static_cast<std::uint32_t>(address[2]) << 16) |
                                       (static_cast<std::uint32_t>(address[3]) << 24);
    sources.icon_file_name = executable_string(ask(executable, name_address, 32));
    sources.icon_directory = executable_string(ask(executable, kIconDirectory, 32));
    return sources;
}

// Each character becomes two bytes, high byte first: 'C' is 0x8260 + 2 = 0x8262, written 82 62.
// Text past max_characters is cut, and two zero bytes close the title.
std::vector<std::uint8_t> shift_jis_title(std::string_view text,
                                          std::span<const std::uint8_t> character_table,
                                          std::size_t max_characters) {
    if (character_table.size() < kCharacterTableSize)
        fail("short Shift-JIS table");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < std::min(text.size(), max_characters); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        std::uint16_t code = 0;
        if (c >= 'a' && c <= 'z') {
            code = static_cast<std::uint16_t>(0x8281 + (c - 'a'));
        } else if (c >= 'A' && c <= 'Z') {
            code = static_cast<std::uint16_t>(0x8260 + (c - 'A'));
        } else if (c >= '1' && c <= '9') {
            // Full-width one is 0x8250 in Shift-JIS, so the digits start there.
            code = static_cast<std::uint16_t>(0x8250 + (c - '1'));
        } else {
            // Each row is four bytes: the code, low byte first, then the character it stands for;
            // 33 rows fill the 132 bytes tested above. '0' is looked up here too. A character
            // without a row keeps code 0 and gives two zero bytes.
            for (std::size_t e = 0; e < 33; ++e)
                if (character_table[4 * e + 2] == c) {
                    code = static_cast<std::uint16_t>(character_table[4 * e + 1] << 8 |
                                                      character_table[4 * e]);
                    break;
                }
        }
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

void put_icon_file_name(std::span<std::uint8_t> icon_sys, std::size_t offset, std::string_view name) {
    // 63 bytes and the NUL fill 64, the distance between the offsets build_icon_sys uses (0x104,
    // 0x144, 0x184), so one name cannot run into the next.
    if (name.empty() || name.size() > 63)
        fail("bad icon file name");
    if (offset + name.size() + 1 > icon_sys.size())
        fail("bad icon file name");
    std::copy(name.begin(), name.end(), icon_sys.begin() + static_cast<std::ptrdiff_t>(offset));
    icon_sys[offset + name.size()] = 0;
}

std::vector<std::uint8_t> build_icon_sys(const SaveIconSources& sources) {
    if (sources.icon_sys_template.size() != kIconSysSize || sources.magic.size() != 4)
        fail("bad icon.sys source sizes");
    std::vector<std::uint8_t> icon_sys = sources.icon_sys_template;
    for (const std::size_t offset : {0x144u, 0x104u, 0x184u})
        put_icon_file_name(icon_sys, offset, sources.icon_file_name);
    bool ended = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // From the first NUL on the rest is zeroed, as in a string copy; the VQ3D test below then
        // refuses the result.
        ended = ended || sources.magic[i] == 0;
        icon_sys[i] = ended ? 0 : sources.magic[i];
    }
    const std::vector<std::uint8_t> title =
        shift_jis_title(sources.title, sources.character_table, kTitleCharacters);
    std::copy(title.begin(), title.end(), icon_sys.begin() + kTitleOffset);
    if (!std::equal(icon_sys.begin(), icon_sys.begin() + 4, "VQ3D"))
        fail("icon.sys has no VQ3D magic");
    return icon_sys;
}

std::vector<Vq3CardFile> build_save_icons(const SaveIconSources& sources, const DiscFileReader& disc) {
    // Joined without a separator, so icon_directory must end with its own.
    const std::string path = sources.icon_directory + sources.icon_file_name;
    if (!disc)
        throw std::invalid_argument("VQ3 save icons: no disc reader was given");
    const std::vector<std::uint8_t> icon = disc(path);
    static constexpr std::uint8_t kHeader[] = {0, 0, 1, 0};
    if (icon.size() < 20 || !std::equal(std::begin(kHeader), std::end(kHeader), icon.begin()))
        fail(path + " is not a VQ3 icon");
    const std::vector<std::uint8_t> icon_sys = build_icon_sys(sources);
    return {{sources.icon_file_name, {icon.begin(), icon.end()}},
            {"icon.sys", {icon_sys.begin(), icon_sys.end()}}};
}

}  // namespace tovik
