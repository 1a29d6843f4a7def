#pragma once
// Movies in common video files (.mp4, .m4v, .mov) are decoded by the
// operating system, not by our own decoders: a platform movie backend opens
// such a file and hands back a decoder of pictures and 16-bit PCM sound. On
// Windows the backend is Media Foundation; elsewhere there is none.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movie_file.h"
#include "movie_frame.h"

namespace tovik::movie {

struct PlatformMovieInfo {
    std::int32_t width = 0;  // display size of the pictures
    std::int32_t height = 0;
    float aspect = 0.0f;             // display aspect ratio; 0 when height is 0
    double frames_per_second = 0.0;  // 0 when the file does not say
    double duration = 0.0;           // seconds; 0 when the file does not say
    std::uint32_t sound_rate = 0;    // 0: no sound is played
    std::uint32_t sound_channels = 0;
    std::string picture_codec;
    std::string sound_codec;
};

// One open movie file. Used by one thread at a time; a decoder is made and
// destroyed on the same thread. The reads never throw: they return false and
// leave the reason in error().
class PlatformMovieDecoder {
public:
    virtual ~PlatformMovieDecoder() = default;
    virtual const PlatformMovieInfo& info() const = 0;
    // The next picture and its time in seconds; false once the pictures end.
    virtual bool read_picture(MovieFrame& frame, double& seconds) = 0;
    // Appends the next block of interleaved samples and gives its time in
    // seconds; false once the sound ends.
    virtual bool read_sound(std::vector<std::int16_t>& samples, double& seconds) = 0;
    // The first failure recorded; empty when none.
    virtual std::string error() const = 0;
};

struct PlatformMovieBackend {
    std::string name;
    std::vector<std::string> extensions;  // lower case, with the dot
    // Throws std::runtime_error when the file cannot be played.
    std::function<std::unique_ptr<PlatformMovieDecoder>(MovieFile)> open;
};

}  // namespace tovik::movie
