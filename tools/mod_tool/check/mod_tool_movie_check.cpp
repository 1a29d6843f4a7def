/*
 * Checks a replacement movie by running it to its end and reporting what came out.
 * check_movie_override looks up the item and the disc movie it replaces, measures the disc movie,
 * then hands the picture file to one of three helpers chosen by its name. Each helper drains its
 * reader and returns a PictureResult, writing the size, notes and warnings straight into the
 * shared MovieOverrideCheck. The picture's length is then compared with the disc movie's and with
 * the sound's, so the picture has to be settled before the sound. An exception means the item is
 * refused; a warning or note leaves it accepted.
 */
#include "mod_tool_movie_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "mod_file_source.h"
#include "mod_movie.h"
#include "mod_mpeg2_reader.h"
#include "mod_platform_reader.h"
#include "mod_resolve.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_sound_checks.h"
#include "movie_subtitles.h"
#include "mvx_demux.h"
#include "mvx_movie.h"
#include "platform_movie_backend.h"

namespace tovik::mod_tool {

namespace {

constexpr std::uint64_t kDiscPiece = 4194304;
constexpr std::size_t kMvxChunk = 262144;
constexpr std::uint64_t kQueuedPictures = 4;
constexpr std::uint64_t kMpeg2Read = 65536;
// Ten seconds at 48000 Hz, counted in sample frames.
constexpr std::uint64_t kSoundPiece = 480000;
// A picture lasts 1001/30000 s, so 1800 pictures last 60.06 s. Both the disc movie and an MVX are
// timed this way, from their picture count alone.
constexpr double kPictureSeconds = 1001.0 / 30000.0;
constexpr double kPlayerRate = 30000.0 / 1001.0;
constexpr float kFourThirds = 1.3333334f;

std::string fixed3(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string aspect_text(double aspect) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f:1", aspect);
    return text;
}

std::string size_text(std::int32_t w, std::int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Picture start codes (00 00 01 00) of the disc movie's video, piece by piece.
double disc_movie_seconds(DiscImage& image, const Extent& extent) {
    movie::ProgramStreamDemuxer demuxer;
    std::vector<std::uint8_t> carry;
    std::uint64_t pictures = 0;
    for (std::uint64_t done = 0; done < extent.size;) {
        const std::uint64_t size = std::min(kDiscPiece, extent.size - done);
        demuxer.push(image.read({extent.offset + done, size}));
        done += size;
        // The new video bytes go behind the tail of the previous piece, so a start code split
        // between two pieces is still found. The demuxer's buffers are then emptied, since
        // otherwise the next push would leave the old bytes to be counted again.
        carry.insert(carry.end(), demuxer.video_bytes.begin(), demuxer.video_bytes.end());
        demuxer.video_bytes.clear();
        demuxer.audio_bytes.clear();
        for (std::size_t i = 0; i + 4 <= carry.size(); ++i) {
            if (carry[i] == 0 && carry[i + 1] == 0 && carry[i + 2] == 1 && carry[i + 3] == 0) {
                ++pictures;
            }
        }
        // Three bytes are enough to complete a split code and too few to hold a whole one, so no
        // picture is counted twice.
        if (carry.size() > 3) carry.erase(carry.begin(), carry.end() - 3);
    }
    return static_cast<double>(pictures) * kPictureSeconds;
}

// Allows 0.01 either side of 4:3. An aspect of 1.33 gets no note, 1.78 is reported as letterboxed
// and 1.25 as pillarboxed.
void aspect_notes(const std::string& p, double aspect, std::vector<std::string>& notes) {
    if (aspect > 1.3433334) {
        notes.push_back(p + ": wider than 4:3: letterboxed in the 4:3 frame, drawn at its aspect "
                            "in the wide one");
    } else if (aspect < 1.3233334) {
        notes.push_back(p + ": narrower than 4:3: pillarboxed");
    }
}

// What a picture helper hands back. The part text opens the final message, and an empty
// stop_reason means the reader came to its end without an error. The caller weighs stop_reason
// against pictures to choose between refusing the item and warning about it.
struct PictureResult {
    std::string part;
    double seconds = 0.0;
    std::uint64_t pictures = 0;
    std::string stop_reason;
    std::string own_sound;  // the MP4's own sound part, when it decides it
};

PictureResult check_mvx(const std::filesystem::path& path, const std::string& p,
                        MovieOverrideCheck& check) {
    PictureResult r;
    movie::MvxMovie movie(mods::mod_file_source(path), kMvxChunk);
    movie::MovieFrame frame;
    // An error while decoding is kept as the stop reason, so the pictures before it still count.
    // The movie is opened outside the try, so a failure there refuses the item at once.
    try {
        while (movie.next_frame(frame)) {
            // The first picture sets the reported size; later ones are not compared with it.
            if (r.pictures == 0) {
                check.width = frame.width;
                check.height = frame.height;
            }
            ++r.pictures;
        }
    } catch (const std::exception& e) {
        r.stop_reason = e.what();
    }
    r.seconds = static_cast<double>(r.pictures) * kPictureSeconds;
    r.part = "picture " + p + " (MVX) " + size_text(check.width, check.height) + ", " +
             std::to_string(r.pictures) + " pictures, " + format_seconds(r.seconds);
    return r;
}

PictureResult check_mpeg2(const std::filesystem::path& path, const std::string& p,
                          MovieOverrideCheck& check) {
    PictureResult r;
    mods::Mpeg2Reader reader(mods::mod_file_source(path), kQueuedPictures, kMpeg2Read);
    // The sequence information has to be in hand before the loop, because each picture's size is
    // held against it. Without valid information there is nothing to judge, and the reader's own
    // error becomes the refusal.
    const mods::Mpeg2SequenceInfo info = reader.wait_info();
    if (!info.valid) throw std::runtime_error(p + ": " + reader.error_text());
    movie::MovieFrame frame;
    while (reader.pop_frame(frame)) {
        if (frame.width != info.width || frame.height != info.height) {
            check.warnings.push_back(p + ": picture " + std::to_string(r.pictures) + " is " +
                                     size_text(frame.width, frame.height) +
                                     ", not the sequence's " + size_text(info.width, info.height));
        }
        ++r.pictures;
    }
    // Read only once pop_frame has returned false, so it tells why the pictures ended.
    r.stop_reason = reader.error_text();
    check.width = info.width;
    check.height = info.height;
    const double rate = info.rate_denominator == 0
                            ? 0.0
                            : static_cast<double>(info.rate_numerator) / info.rate_denominator;
    // Uses the file's own rate, not the player's: 250 pictures at 25/1 last 10 s. A zero numerator
    // gives 0 seconds instead of a division by zero.
    r.seconds = info.rate_numerator == 0 ? 0.0
                                         : static_cast<double>(r.pictures) * info.rate_denominator /
                                               info.rate_numerator;
    const double aspect = mods::sequence_display_aspect(info);
    r.part = "picture " + p + " " + size_text(info.width, info.height) + " " + fixed3(rate) +
             " fps, display " + aspect_text(aspect) + ", " + std::to_string(r.pictures) +
             " pictures, " + format_seconds(r.seconds);
    aspect_notes(p, aspect, check.notes);
    // Code 4 is MPEG-2's 30000/1001, which matches the player and needs no note. For other codes
    // the rate picks the word: 25 fps has pictures repeated, 50 fps has them dropped.
    if (info.frame_rate_code != 4) {
        check.notes.push_back(p + ": shown at the player's 29.97 pictures a second (" +
                              fixed3(rate) + " fps: pictures " +
                              (rate < 29.9 ? "repeated" : "dropped") + ")");
    }
    return r;
}

// Differs from the other two helpers in taking picture times from the stream and in settling the
// sound as well. When the item has a sound file, own_sound stays empty and the caller describes
// that file instead.
PictureResult check_platform(const std::filesystem::path& path, const std::string& p,
                             bool has_sound_file, std::uint32_t volume, MovieOverrideCheck& check) {
    const movie::PlatformMovieBackend* backend = movie::platform_movie_backend();
    if (backend == nullptr) {
        throw std::runtime_error(p + ": " + mods::platform_decoder_missing(path));
    }
    PictureResult r;
    mods::PlatformReader reader(*backend, mods::mod_movie_file(path), kQueuedPictures);
    const movie::PlatformMovieInfo& info = reader.info();
    movie::MovieFrame frame;
    double seconds = 0.0;
    double last = 0.0;
    double step = 0.0;
    while (reader.pop_frame(frame, seconds)) {
        if (frame.width != info.width || frame.height != info.height) {
            check.warnings.push_back(p + ": picture " + std::to_string(r.pictures) + " is " +
                                     size_text(frame.width, frame.height) + ", not the stream's " +
                                     size_text(info.width, info.height));
        }
        // Remembers the gap between the last two pictures, which stands in for the unknown
        // duration of the final one.
        if (r.pictures != 0) step = seconds - last;
        last = seconds;
        ++r.pictures;
    }
    check.width = info.width;
    check.height = info.height;
    // The last picture's time is its start, so its duration is added: pictures at 0, 0.04 and 0.08
    // s give 0.12 s. A lone picture, or a last gap that is not positive, counts as 1/30 s.
    if (r.pictures != 0) r.seconds = last + (step > 0.0 ? step : 1.0 / 30.0);
    const std::string rate = info.frames_per_second > 0.0 ? fixed3(info.frames_per_second)
                                                          : std::string("variable");
    // A stream that gives no aspect is taken as 4:3, which also keeps aspect_notes silent.
    const double aspect = info.aspect > 0.0f ? info.aspect : kFourThirds;
    r.part = "picture " + p + " " + size_text(info.width, info.height) + " " + info.picture_codec +
             " " + rate + " fps (" + reader.backend_name() + "), display " + aspect_text(aspect) +
             ", " + std::to_string(r.pictures) + " pictures, " + format_seconds(r.seconds);
    aspect_notes(p, aspect, check.notes);
    // The 0.01 margin lets a rate reported as 29.97 pass as the player's 29.97003, while 30 fps is
    // 0.03 away and gets the note. A variable rate gets none.
    if (info.frames_per_second > 0.0 && std::fabs(info.frames_per_second - kPlayerRate) > 0.01) {
        check.notes.push_back(p + ": shown at the player's 29.97 pictures a second (" + rate +
                              " fps: pictures " +
                              (info.frames_per_second < 29.9 ? "repeated" : "dropped") +
                              ", by their times)");
    }
    if (!has_sound_file) {
        if (info.sound_rate > 0 && info.sound_channels > 0) {
            std::uint64_t frames = 0;
            std::vector<std::int16_t> piece;
            // Only the frame count is wanted, so one buffer is reused and its samples are thrown
            // away. A short piece marks the end: 25 s of sound comes as 480000, 480000 and 240000
            // frames. Sound that fills its last piece exactly takes one more call, which returns
            // 0.
            for (;;) {
                piece.clear();
                const std::uint64_t got = reader.take_sound(frames, frames + kSoundPiece, piece);
                frames += got;
                if (got < kSoundPiece) break;
            }
            // take_sound's frames are counted at 48000 Hz whatever the stream's own rate, which
            // appears only in the text.
            const double sound = static_cast<double>(frames) / 48000.0;
            r.own_sound = ", sound " + p + "'s own " + info.sound_codec + " " +
                          std::to_string(info.sound_rate) + " Hz x" +
                          std::to_string(info.sound_channels) + ", " + format_seconds(sound) +
                          " (played at 48000 Hz stereo, volume " + std::to_string(volume) + "%)";
            if (r.seconds > sound + 1.0) {
                check.warnings.push_back(p + ": " + format_seconds(sound) + " of sound under " +
                                         format_seconds(r.seconds) +
                                         " of picture (silence after it)");
            }
        } else {
            r.own_sound = ", sound the disc movie's (" + p + " has none" +
                          (info.sound_codec.empty() ? std::string() : ": " + info.sound_codec) +
                          ")";
        }
    }
    r.stop_reason = reader.error_text();
    return r;
}

}  // namespace

std::string format_seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Refusals are thrown as soon as they are found, so a result that is returned describes an item
// with at least one picture or one that keeps the disc's picture.
MovieOverrideCheck check_movie_override(DiscImage& image, const mods::ModSet& set,
                                        const mods::EntryRow& entry) {
    const std::optional<mods::MovieReplacement> item = set.find_movie(entry.key);
    if (!item.has_value()) {
        throw std::runtime_error("no movie_overrides item " + entry.key);
    }
    const std::vector<HogEntry> members = image.hog_entries({"ZMEDIA", "ZMOVIES.HOG"});
    const HogEntry* disc_movie = nullptr;
    for (const HogEntry& member : members) {
        // Member names are upper-cased before the comparison, so the entry's key must already be
        // upper case. Should two members match, the later one is used. The pointer refers into
        // members, which has to outlive it.
        if (mods::upper_ascii(member.name) == entry.key) disc_movie = &member;
    }
    if (disc_movie == nullptr) {
        throw std::runtime_error("ZMEDIA/ZMOVIES.HOG has no movie " + entry.key +
                                 " (tovik_movie --list names them); it is never played");
    }
    const double original = disc_movie_seconds(image, disc_movie->extent);
    const std::uint32_t volume = item->mod != nullptr ? set.volume_percent(*item->mod) : 100;

    MovieOverrideCheck check;
    PictureResult picture;
    // Without a picture file the disc's picture plays, so the disc movie's length is what the
    // sound is measured against.
    double length = original;
    const std::string ext = mods::lower_extension(item->picture);
    if (!item->picture.empty()) {
        const std::string p = item->picture.filename().string();
        // MVX is tested first, then the names the platform decoder takes; whatever is left is read
        // as MPEG-2.
        if (ext == ".mvx") {
            picture = check_mvx(item->picture, p, check);
        } else if (mods::is_platform_movie_name(p)) {
            picture = check_platform(item->picture, p, !item->sound.empty(), volume, check);
        } else {
            picture = check_mpeg2(item->picture, p, check);
        }
        // An error before the first picture refuses the item, while one after it only shortens the
        // movie and becomes a warning. Ending with neither an error nor a picture is refused too.
        if (!picture.stop_reason.empty() && picture.pictures == 0) {
            throw std::runtime_error(p + ": " + picture.stop_reason);
        }
        if (!picture.stop_reason.empty()) {
            check.warnings.push_back(p + ": " + picture.stop_reason + " after " +
                                     std::to_string(picture.pictures) +
                                     " picture(s); the movie ends there");
        } else if (picture.pictures == 0) {
            throw std::runtime_error(p + ": no pictures");
        }
        length = picture.seconds;
    } else {
        picture.part = "picture the disc's";
    }
    std::string message = picture.part + " (original " + format_seconds(original) + ")";
    // Differences of up to a second are ignored. Against an original of 60.06 s, a picture of
    // 60.90 s passes quietly and one of 62.50 s gets the note.
    if (std::fabs(length - original) > 1.0) {
        std::string note = "the movie lasts " + format_seconds(length) + " against the original's " +
                           format_seconds(original) +
                           ": it ends (and the game goes on) when its picture ends";
        if (item->subtitles.empty()) {
            note += "; the disc's subtitles keep the original's timing (give a .sub to retime them)";
        }
        check.notes.push_back(note);
    }
    // A sound file takes precedence, then what the platform helper found, then the MVX's own sound
    // or the disc movie's. An item with neither picture nor sound adds nothing about sound to the
    // message.
    if (item->sound.empty()) {
        if (!picture.own_sound.empty()) {
            message += picture.own_sound;
        } else if (!item->picture.empty()) {
            message += ext == ".mvx" ? ", sound the MVX's own" : ", sound the disc movie's";
        }
    } else {
        const std::string q = item->sound.filename().string();
        const DecodedModSound sound = read_mod_sound(item->sound);
        // Checked before the division below, which needs a rate other than zero.
        if (sound.channels == 0 || sound.rate == 0) {
            throw std::runtime_error("audio: no channels or rate");
        }
        const double seconds = static_cast<double>(sound.frames) / sound.rate;
        message += ", sound " + q + " " + std::to_string(sound.rate) + " Hz x" +
                   std::to_string(sound.channels) + ", " + format_seconds(seconds) +
                   " (played at 48000 Hz stereo, volume " + std::to_string(volume) + "%)";
        // A second of slack either way: under 60 s of picture, 58.5 s of sound warns of silence
        // and 61.5 s warns of a cut, while 59.5 s passes.
        if (length > seconds + 1.0) {
            check.warnings.push_back(q + ": " + format_seconds(seconds) + " of sound under " +
                                     format_seconds(length) + " of picture (silence after it)");
        } else if (length + 1.0 < seconds) {
            check.warnings.push_back(q + ": " + format_seconds(seconds) + " of sound under " +
                                     format_seconds(length) + " of picture (the rest is not played)");
        }
    }
    if (!item->subtitles.empty()) {
        const std::string t = item->subtitles.filename().string();
        // An error from reading or parsing the subtitles refuses the whole item, whereas a file
        // that parses but holds no feeds only draws a warning.
        const movie::SubtitleFile subtitles =
            movie::parse_movie_subtitles(mods::read_mod_file(item->subtitles, mods::kModFileCap));
        message += ", subtitles " + t + " (" + std::to_string(subtitles.tracks.size()) + " feed(s))";
        if (subtitles.tracks.empty()) check.warnings.push_back(t + ": no subtitle feeds");
    }
    check.message = std::move(message);
    return check;
}

}  // namespace tovik::mod_tool
