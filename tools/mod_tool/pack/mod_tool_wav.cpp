/*
 * Both routes to a WAV take the same steps in memory: decode the bytes, convert to a clip,
 * serialise it. One hands the result back to its caller under rate and channel limits; the other
 * loops over command-line paths, writes into the output folder and reports each file.
 */
#include "mod_tool_wav.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "audio_source.h"
#include "disc_image.h"
#include "mod_resolve.h"
#include "mod_tool_wav_writer.h"

namespace tovik::mod_tool {

namespace fs = std::filesystem;

std::vector<std::uint8_t> decode_to_wav16(std::span<const std::uint8_t> bytes,
                                          std::uint32_t wanted_rate,
                                          std::uint32_t wanted_channels,
                                          std::uint32_t largest_rate,
                                          std::uint32_t largest_channels) {
    const mods::DecodedAudio clip = mods::decode_audio_file(bytes);
    // The limit applies after 0 is replaced by the clip's own rate: a 48000 Hz file with wanted 0
    // and largest 22050 gives 22050. A largest value of 0 means zero, not unlimited.
    const std::uint32_t rate = std::min(wanted_rate == 0 ? clip.rate : wanted_rate, largest_rate);
    const std::uint32_t channels =
        std::min(wanted_channels == 0 ? clip.channels : wanted_channels, largest_channels);
    return write_wav16(mods::convert_to_clip(clip, rate, channels, std::nullopt, 1.0f));
}

fs::path wav_output_name(const fs::path& input) {
    std::string name = input.filename().string();
    const std::size_t dot = name.rfind('.');
    // "a.b.ogg" becomes "a.b.wav", while ".ogg" keeps its leading dot and becomes ".ogg.wav".
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return fs::path(name + ".wav");
}

int decode_audio(const Options& options) {
    fs::create_directories(options.out);
    int status = 0;
    for (const std::string& argument : options.paths) {
        // Caught per file, so one failure sets the status and the remaining paths still run.
        try {
            const std::vector<std::uint8_t> bytes =
                mods::read_mod_file(fs::path(argument), mods::kModFileCap);
            const mods::DecodedAudio decoded = mods::decode_audio_file(bytes);
            const audio::PcmClip clip = mods::convert_to_clip(decoded, decoded.rate,
                                                              decoded.channels, std::nullopt, 1.0f);
            const fs::path output = options.out / wav_output_name(fs::path(argument));
            write_extracted_script(output, write_wav16(clip));
            // Samples count every channel: 88200 samples in stereo are 44100 frames. The zero test
            // avoids an integer division by zero.
            const std::uint64_t frames =
                clip.channels == 0 ? 0 : clip.samples.size() / clip.channels;
            std::cout << argument << ": " << clip.rate << " Hz x" << clip.channels << ", "
                      << frames << " frames -> " << output.string() << '\n';
        } catch (const std::exception& e) {
            std::cout << argument << ": " << e.what() << '\n';
            status = 1;
        }
    }
    std::cout.flush();
    return status;
}

}  // namespace tovik::mod_tool
