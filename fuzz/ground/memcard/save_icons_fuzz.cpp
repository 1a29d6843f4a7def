// The save icon readers over any bytes: the first two bytes are how many of
// the rest the game's executable holds, and each of its reads is answered
// with the next bytes asked for (fewer where they run out), as a short or
// damaged executable would; the bytes after those are the icon file the disc
// gives. The sources are read, icon.sys built and the icons made, or the
// input is refused with a "VQ3 save icons: " message; what is made is the
// icon file whole and an icon.sys of its fixed size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "save_icons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    const std::size_t executable_size = std::min<std::size_t>(data[0] | data[1] << 8, rest.size());
    const std::span<const std::uint8_t> executable = rest.first(executable_size);
    const std::span<const std::uint8_t> icon = rest.subspan(executable_size);
    std::size_t at = 0;
    const tovik::ExecutableReader reader = [&](std::uint32_t, std::uint32_t count) {
        const std::size_t n = std::min<std::size_t>(count, executable.size() - at);
        std::vector<std::uint8_t> answer(executable.begin() + static_cast<std::ptrdiff_t>(at),
                                         executable.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return answer;
    };
    const tovik::DiscFileReader disc = [&](const std::string&) {
        return std::vector<std::uint8_t>(icon.begin(), icon.end());
    };
    try {
        const tovik::SaveIconSources sources = tovik::read_save_icon_sources(reader);
        const std::vector<tovik::Vq3CardFile> files = tovik::build_save_icons(sources, disc);
        if (files.size() != 2 || files[0].bytes.size() != icon.size() ||
            files[1].bytes.size() != tovik::kIconSysSize)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 16) != "VQ3 save icons: ") __builtin_trap();
    }
    return 0;
}
