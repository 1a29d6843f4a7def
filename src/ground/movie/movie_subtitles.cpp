/*
 * Parses a subtitle text into settings and one track of timed cues per language, and plays a track
 * against a tick counter. parse_movie_subtitles walks the lines, with % directives choosing the
 * section that decides how the lines after them are read. SubtitlePlayer holds a copy of one cue's
 * state at a time; update moves time on and changes cues, and visible_lines reports what that
 * state shows. The player keeps a pointer to its track, so the track must outlive it.
 */
#include "movie_subtitles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace tovik::movie {

namespace {

// A movie's subtitles in all its languages take a few tens of KiB; these
// bounds keep a hostile file's parsed form to a few tens of MiB.
constexpr std::size_t kMaxSubtitleBytes = 1048576;
// Counted over all tracks of a file together.
constexpr std::size_t kMaxSubtitleCues = 16384;

bool is_line_end(std::uint8_t c) {
    return (c >= 10 && c <= 13) || (c >= 28 && c <= 30);
}

// Covers every line end as well as tab, 31 and space. Bytes from 128 up are not blank, so UTF-8
// text passes through trimming whole.
bool is_blank(std::uint8_t c) {
    return (c >= 9 && c <= 13) || (c >= 28 && c <= 32);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(static_cast<std::uint8_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
    return text;
}

// The tokens are views into text and last only as long as its buffer.
std::vector<std::string_view> tokens_of(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(static_cast<std::uint8_t>(text[at]))) ++at;
        const std::size_t begin = at;
        while (at < text.size() && !is_blank(static_cast<std::uint8_t>(text[at]))) ++at;
        if (at > begin) tokens.push_back(text.substr(begin, at - begin));
    }
    return tokens;
}

// The longest decimal number at `at` (blanks, sign, digits with a fraction,
// exponent), as strtod reads it, narrowed to single precision; 0 when there
// is none. Hexadecimal, "inf" and "nan" are not numbers here.
float number_at(std::string_view text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && is_blank(static_cast<std::uint8_t>(text[i]))) ++i;
    const std::size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers, but "." is not.
    if (digits == 0) return 0.0f;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        // The exponent counts only when a digit follows: "2e" reads as 2.
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    // strtod needs a terminated string, which a view does not promise.
    const std::string number(text.substr(begin, i - begin));
    const double value = std::strtod(number.c_str(), nullptr);
    // Converting a double beyond float's range is undefined, so such values become infinity here.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return value < 0 ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// MM:SS:CC read by position; missing fields are 0.
float time_of(std::string_view token) {
    const float minutes = number_at(token, 0);
    const float seconds = token.size() > 3 ? number_at(token, 3) : 0.0f;
    const float hundredths = token.size() > 6 ? number_at(token, 6) : 0.0f;
    return hundredths / 100.0f + (minutes * 60.0f + seconds);
}

// Only the start of the token is compared, and case matters: "TYPEWRITER" passes, "type" gives 0
// like any unknown word.
std::int32_t style_flag(std::string_view token) {
    if (token.starts_with("PRINT")) return kSubtitlePrint;
    if (token.starts_with("TYPE")) return kSubtitleTypewriter;
    return 0;
}

std::int32_t alignment_flag(std::string_view token) {
    if (token.starts_with("LEFT")) return kSubtitleLeft;
    if (token.starts_with("CENTER")) return kSubtitleCenter;
    return 0;
}

// Needs at least two tokens, which the parser checks before calling.
SubtitleCue cue_of(const std::vector<std::string_view>& tokens) {
    SubtitleCue cue;
    cue.start_text = tokens[0];
    cue.end_text = tokens[1];
    if (tokens.size() > 2) cue.style_text = tokens[2];
    if (tokens.size() > 3) cue.alignment_text = tokens[3];
    cue.start = time_of(cue.start_text);
    cue.end = time_of(cue.end_text);
    cue.flags = style_flag(cue.style_text) | alignment_flag(cue.alignment_text);
    return cue;
}

enum class Section { kNone, kInit, kFeed };

}  // namespace

std::optional<std::string> SubtitleFile::init_value(std::string_view key) const {
    // Searched from the back, so the last of several settings with the same key wins.
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    return std::nullopt;
}

// The first track with the id wins. The pointer leads into tracks and goes stale when that vector
// reallocates.
const SubtitleTrack* SubtitleFile::find_track(std::int32_t language_id) const {
    for (const SubtitleTrack& track : tracks) {
        if (track.language_id == language_id) return &track;
    }
    return nullptr;
}

// Ids are the position in the list plus 1, so "ENGLISH" is 1 and "RUSSIAN" 7; 0 means no exact
// match.
std::int32_t subtitle_language_id(std::string_view name) {
    static constexpr std::string_view kNames[] = {"ENGLISH", "FRENCH",   "SPANISH", "ITALIAN",
                                                  "GERMAN",  "JAPANESE", "RUSSIAN"};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

// Maps an index of 0 to 6 to an id as subtitle_language_id numbers them: index 3 gives 4, the id
// of "ITALIAN". Other indexes give 0.
std::int32_t subtitle_language(std::int32_t index) {
    static constexpr std::int32_t kIds[] = {1, 1, 2, 4, 5, 3, 6};
    return index >= 0 && index < 7 ? kIds[index] : 0;
}

SubtitleFile parse_movie_subtitles(std::span<const std::uint8_t> bytes) {
    // Zero bytes at the end are dropped first, so padding does not count towards the size limit.
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0) --size;
    std::size_t at = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
    if (size > kMaxSubtitleBytes) {
        throw std::runtime_error("SUB: a subtitle file past 1048576 bytes");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size);

    SubtitleFile file;
    std::size_t cues = 0;
    Section section = Section::kNone;
    SubtitleCue* cue = nullptr;  // the current cue of the last track
    while (at < size) {
        const std::size_t begin = at;
        while (at < size && !is_line_end(bytes[at])) ++at;
        const std::string_view line = trim(text.substr(begin, at - begin));
        // Steps over CR LF as one line end and over others by one byte, so the loop advances on
        // empty lines too.
        if (at < size) at += (bytes[at] == 13 && at + 1 < size && bytes[at + 1] == 10) ? 2 : 1;
        if (line.empty() || line.front() == '#') continue;

        // Directives are recognised in every section; an unknown one changes nothing.
        if (line.front() == '%') {
            const std::vector<std::string_view> words = tokens_of(line.substr(1));
            if (words.empty()) throw std::runtime_error("SUB: empty % directive");
            if (words[0] == "INIT") {
                section = Section::kInit;
            } else if (words[0] == "FEED") {
                SubtitleTrack& track = file.tracks.emplace_back();
                if (words.size() > 1) track.language = words[1];
                track.language_id = subtitle_language_id(track.language);
                section = Section::kFeed;
                // Without this, quoted lines ahead of the new track's first cue would be added to
                // the previous track's last one.
                cue = nullptr;
            } else if (words[0] == "END") {
                section = Section::kNone;
                cue = nullptr;
            }
            continue;
        }

        if (section == Section::kInit) {
            // Only a space splits key from value, and only the first one: "A B C" becomes "A" and
            // "B C".
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos) {
                file.settings.emplace_back(std::string(line), std::string());
            } else {
                file.settings.emplace_back(std::string(line.substr(0, space)),
                                           std::string(trim(line.substr(space + 1))));
            }
        } else if (section == Section::kFeed) {
            if (line.front() == '"') {
                // Whole runs of quotes are stripped at both ends, so a line of quotes alone adds
                // an empty subtitle line. Text before a track's first cue is dropped.
                std::string_view quoted = line;
                while (!quoted.empty() && quoted.front() == '"') quoted.remove_prefix(1);
                while (!quoted.empty() && quoted.back() == '"') quoted.remove_suffix(1);
                if (cue != nullptr) cue->lines.emplace_back(quoted);
                continue;
            }
            const std::vector<std::string_view> words = tokens_of(line);
            // Other lines are passed over and leave the current cue open for more text.
            if (words.size() >= 2 && words[0].find(':') != std::string_view::npos) {
                if (++cues > kMaxSubtitleCues) {
                    throw std::runtime_error("SUB: more than 16384 cues");
                }
                // Taken anew for each cue, since emplace_back may move the earlier ones.
                cue = &file.tracks.back().cues.emplace_back(cue_of(words));
            }
        }
    }
    return file;
}

SubtitlePlayer::SubtitlePlayer(const SubtitleTrack* track) : track_(track) {
    load_next_cue();
}

// Copies the next cue into the player with nothing revealed. A null or finished track gives the
// idle state instead, whose start of 1.0e32 lies beyond any tick time, so update does nothing
// more.
void SubtitlePlayer::load_next_cue() {
    if (track_ != nullptr && next_ < track_->cues.size()) {
        current_ = next_++;
        const SubtitleCue& cue = track_->cues[current_];
        loaded_ = true;
        flags_ = cue.flags;
        lines_ = cue.lines;
        start_ = cue.start;
        end_ = cue.end;
        revealed_.assign(lines_.size(), 0);
        started_.assign(lines_.size(), false);
        return;
    }
    loaded_ = false;
    lines_.clear();
    revealed_.clear();
    started_.clear();
    start_ = 1.0e32f;
    end_ = -1.0f;
    flags_ = 3;
    visible_ = false;
}

// Lines appear one after another: a line starts when the one before it is complete, so one start_
// is enough to time them all. An empty line is complete as soon as it starts.
void SubtitlePlayer::reveal_typewriter() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (started_[i]) continue;
        if (i == 0) {
            started_[i] = true;
            revealed_[i] = 0;
        } else if (started_[i - 1] && revealed_[i - 1] == lines_[i - 1].size()) {
            started_[i] = true;
            revealed_[i] = 0;
            start_ = now_;  // each later line's reveal is timed from its own start
        }
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::uint64_t length = lines_[i].size();
        // Also keeps empty lines away from the division by their length below.
        if (!started_[i] || revealed_[i] >= length) continue;
        const float l = static_cast<float>(length);
        // Comes to ten characters a second whatever the length, and the 1 added below shows the
        // first at once. Half a second into a line of 20 gives 0.5 / 2 * 20 = 5, so 6 are shown.
        const float shown = (now_ - start_) / (l * 0.1f) * l;
        std::int64_t whole = 0;
        if (std::isnan(shown)) {
            whole = 0;
        } else if (shown >= 2147483520.0f) {
            whole = 2147483647;
        } else if (shown <= -2147483648.0f) {
            whole = -2147483647 - 1;
        } else {
            whole = static_cast<std::int32_t>(shown);
        }
        // Kept at the line's length: a count past it (after a stall of six
        // ticks or more) would never equal the length, and the next line
        // would never start.
        revealed_[i] = std::min(static_cast<std::uint64_t>(whole + 1), length);
    }
}

// Works with the time stored by the previous call and stores the new one last. A cue starting at
// 1.0 becomes visible in the call after the one that passed 60 ticks.
float SubtitlePlayer::update(std::uint32_t ticks) {
    if (!(start_ > now_)) {
        if (now_ < end_) {
            visible_ = true;
            if ((flags_ & kSubtitleTypewriter) != 0) reveal_typewriter();
        }
        if (!(now_ < end_) && visible_) {
            visible_ = false;
            load_next_cue();
            // A cue that is already due follows without a gap. A typewriter cue still shows no
            // lines until the next update starts its first.
            if (start_ <= now_) visible_ = true;
        }
    }
    now_ = static_cast<float>(ticks) / 60.0f;
    return now_;
}

std::vector<std::string> SubtitlePlayer::visible_lines() const {
    std::vector<std::string> shown;
    if (!visible_ || !loaded_) return shown;
    const bool typewriter = (flags_ & kSubtitleTypewriter) != 0;
    // Typewriter lines that have not started are left out, not returned as empty strings.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!typewriter) {
            shown.push_back(lines_[i]);
        } else if (started_[i]) {
            const std::uint64_t count = std::min<std::uint64_t>(lines_[i].size(), revealed_[i]);
            shown.push_back(lines_[i].substr(0, static_cast<std::size_t>(count)));
        }
    }
    return shown;
}

}  // namespace tovik::movie
