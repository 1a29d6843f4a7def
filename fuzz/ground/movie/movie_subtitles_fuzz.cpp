// Parses arbitrary bytes as a movie subtitle file and plays its first track
// through a few seconds of ticks. The only allowed failure is the empty
// directive error; a crash, a read outside the input, a hang or another
// exception is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include "movie_subtitles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::movie::SubtitleFile file;
    try {
        file = tovik::movie::parse_movie_subtitles(std::span(data, size));
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "SUB: empty % directive") != 0) std::abort();
        return 0;
    }
    if (file.tracks.empty()) return 0;
    tovik::movie::SubtitlePlayer player(&file.tracks.front());
    for (std::uint32_t tick = 0; tick < 600; tick += 7) {
        player.update(tick);
        for (const auto& line : player.visible_lines()) {
            if (line.size() > size) std::abort();
        }
    }
    return 0;
}
