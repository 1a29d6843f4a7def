#pragma once
// A mod's replacement for one of the disc's movies, played as a movie stream.
// It joins one picture source (the mod's MVX file, a common video file
// decoded by the platform, a bare MPEG-2 stream, or the disc's own movie) with
// at most one sound source (the mod's WAV or Ogg file, the picture file's own
// sound, or the disc movie's sound track). Pictures follow the front end's
// 30000/1001 calls a second: MPEG-2 by its frame rate, platform files by
// their time stamps. Problems during play end the movie with a line in the
// mods log instead of an error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio_source.h"
#include "mod_mpeg2_reader.h"
#include "mod_platform_reader.h"
#include "mod_set.h"
#include "movie_frame.h"
#include "mvx_movie.h"

namespace tovik::mods {

// The file-system extension of the path's last component ("" for names
// without one and for "." and ".."), lower-cased with ASCII rules.
std::string lower_extension(const std::filesystem::path& path);
// True when the name's part from its last "." is ".mp4", ".m4v" or ".mov" in
// any case.
bool is_platform_movie_name(std::string_view name);
// Why a .mp4, .m4v or .mov picture file cannot play where the process has no
// platform movie backend.
std::string platform_decoder_missing(const std::filesystem::path& picture);
// "4:3" or "16:9" within 0.01, else the ratio as "%.2f:1".
std::string aspect_name(float aspect);

class ModMovie : public movie::MovieStream {
public:
    using Mpeg2Reader = ::tovik::mods::Mpeg2Reader;
    using PlatformReader = ::tovik::mods::PlatformReader;
    // The disc's movie of the replacement's key, or null when the disc has none.
    using DiscMovieOpener = std::function<std::unique_ptr<movie::MvxMovie>()>;

    // Opens the sources; the readers are running and a platform file is open
    // when it returns. Throws std::runtime_error when a source cannot be
    // opened; the caller then plays the disc's movie.
    ModMovie(const MovieReplacement& replacement, const DiscMovieOpener& open_disc_movie);
    ~ModMovie() override;
    ModMovie(const ModMovie&) = delete;
    ModMovie& operator=(const ModMovie&) = delete;

    bool next_frame(movie::MovieFrame& frame) override;
    bool audio_format(int& rate, int& channels) override;
    void take_audio(std::vector<std::int16_t>& out) override;
    float display_aspect() override { return aspect_; }
    bool read_ahead() override { return false; }
    bool frame_repeated() override { return false; }

    // "picture <what>, sound <what>": the line the front end logs.
    std::string describe();

private:
    void end_with(const std::string& error, bool with_count);
    void scale_new(std::vector<std::int16_t>& out, std::size_t from) const;
    bool next_mpeg2_frame(std::uint64_t n, movie::MovieFrame& frame);
    bool next_platform_frame(std::uint64_t n, movie::MovieFrame& frame);

    std::unique_ptr<Mpeg2Reader> mpeg2_reader_;
    std::unique_ptr<PlatformReader> platform_reader_;
    bool platform_sound_ = false;
    bool lookahead_present_ = false;
    bool source_exhausted_ = false;
    movie::MovieFrame lookahead_frame_;
    double lookahead_time_ = 0.0;
    double held_time_ = 0.0;
    double last_duration_ = 0.0;
    std::unique_ptr<movie::MvxMovie> picture_movie_;
    std::unique_ptr<movie::MvxMovie> sound_movie_;
    std::unique_ptr<AudioClipDecoder> sound_stream_;
    bool mvx_sound_ = false;
    float gain_ = 0.0f;
    Mpeg2SequenceInfo sequence_;
    float aspect_ = 0.0f;
    movie::MovieFrame held_frame_;
    std::int64_t held_index_ = -1;
    std::uint64_t calls_ = 0;
    bool ended_ = false;
    std::uint64_t delivered_ = 0;
    std::vector<std::int16_t> disc_sound_;
    std::string picture_name_;
    std::string sound_name_;
};

}  // namespace tovik::mods
