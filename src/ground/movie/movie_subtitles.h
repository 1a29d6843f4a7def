#pragma once
// Movie subtitle files (X.SUB beside X.MVX) and the player that walks one
// language's cues against the movie's 60-per-second tick clock.
//
// The file is 8-bit text in sections: "%INIT" with key and value settings and
// one "%FEED <LANGUAGE>" per language, each a list of cues: a header line
// "MM:SS:CC MM:SS:CC [PRINT|TYPE] [LEFT|CENTER]" followed by up to three
// quoted text lines. Only an empty '%' directive is an error; everything
// else that cannot be read is ignored or reads as 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::movie {

// Cue flags.
inline constexpr std::int32_t kSubtitlePrint = 1;       // text shown whole
inline constexpr std::int32_t kSubtitleLeft = 2;        // left aligned
inline constexpr std::int32_t kSubtitleCenter = 4;      // centred
inline constexpr std::int32_t kSubtitleTypewriter = 8;  // revealed a character at a time

struct SubtitleCue {
    float start = 0;  // seconds
    float end = 0;
    // The header's tokens as written; empty when missing.
    std::string start_text;
    std::string end_text;
    std::string style_text;
    std::string alignment_text;
    std::int32_t flags = 0;
    std::vector<std::string> lines;
};

struct SubtitleTrack {
    std::string language;  // as written after FEED
    std::int32_t language_id = 0;
    std::vector<SubtitleCue> cues;  // in file order
};

struct SubtitleFile {
    std::vector<std::pair<std::string, std::string>> settings;  // in file order
    std::vector<SubtitleTrack> tracks;                          // in file order

    // The value of the last setting named exactly `key`.
    std::optional<std::string> init_value(std::string_view key) const;
    // The first track of the language, or null.
    const SubtitleTrack* find_track(std::int32_t language_id) const;
};

// Throws std::runtime_error "SUB: empty % directive" for a '%' line with
// nothing after it.
SubtitleFile parse_movie_subtitles(std::span<const std::uint8_t> bytes);

// ENGLISH 1, FRENCH 2, SPANISH 3, ITALIAN 4, GERMAN 5, JAPANESE 6, RUSSIAN 7;
// any other name 0.
std::int32_t subtitle_language_id(std::string_view name);
// The game's language index (0 to 6) to a language id; other indexes 0.
std::int32_t subtitle_language(std::int32_t index);

// Reads one track (not owned: the SubtitleFile must outlive the player).
// Each update decides with the time given by the previous update, so cues
// change one tick late. Never fails.
class SubtitlePlayer {
public:
    explicit SubtitlePlayer(const SubtitleTrack* track);

    // Advances the cues and sets now = ticks / 60; returns the new now.
    float update(std::uint32_t ticks);
    // The visible lines, typewriter cues cut to their revealed characters.
    std::vector<std::string> visible_lines() const;

    std::size_t current_cue() const { return current_; }
    float now() const { return now_; }
    bool cue_loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    float start() const { return start_; }
    float end() const { return end_; }
    std::int32_t flags() const { return flags_; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::uint64_t>& revealed() const { return revealed_; }
    const std::vector<bool>& line_started() const { return started_; }

private:
    void load_next_cue();
    void reveal_typewriter();

    const SubtitleTrack* track_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
    bool loaded_ = false;
    float now_ = 0;
    float start_ = 0;
    float end_ = 0;
    std::int32_t flags_ = 0;
    bool visible_ = false;
    std::vector<std::string> lines_;
    std::vector<std::uint64_t> revealed_;
    std::vector<bool> started_;
};

}  // namespace tovik::movie
