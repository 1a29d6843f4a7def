/*
 * Turns a packed mod's sounds into 16-bit WAV and reports on its movies, all on the entries in
 * memory. convert_sounds_for_tesk gathers the sound files, finds in the disc's catalogue what each
 * one replaces, decodes it to that rate and channel count, then has rewrite_audio_overrides bring
 * the manifest text into line with the renamed Ogg files. The forms it records are what
 * tesk_sound_mismatch later judges WAV bytes against. Movies take a separate path that changes no
 * bytes: check_movies_for_tesk finds each override's picture and reads its size through
 * read_mpeg_sequence_header.
 */
#include "mod_tool_tesk_sounds.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

#include "mod_audio.h"
#include "mod_movie.h"
#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_sound_catalogue.h"
#include "mod_tool_wav.h"

namespace tovik::mod_tool {

namespace {

constexpr std::uint32_t kTeskRate = 48000;
constexpr std::uint32_t kTeskChannels = 2;

// Brings a path from the manifest to the form of the lower-case entry names, so "Sounds\Door.OGG"
// finds "sounds/door.ogg".
std::string manifest_key(const std::string& file) {
    std::string key = mods::lower_ascii(file);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::string megabytes_pair(std::uint64_t before, std::uint64_t after) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "%.1f MB -> %.1f MB", double(before) / 1048576.0,
                  double(after) / 1048576.0);
    return text.data();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Replaces only the last four characters of a listed file name, so spacing and letter case come
// out as they went in. With "sounds/a.ogg" in `oggs`, "audio_overrides = DOOR = Sounds/A.ogg,
// BELL=b.wav" becomes "audio_overrides = DOOR = Sounds/A.wav, BELL=b.wav".
std::string rewrite_line(const std::string& line, const std::set<std::string>& oggs) {
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return line;
    const std::size_t equals = line.find('=', first + 1);
    if (equals == std::string::npos) return line;
    std::size_t key_end = equals;
    while (key_end > first && is_blank(line[key_end - 1])) --key_end;
    if (mods::lower_ascii(line.substr(first, key_end - first)) != "audio_overrides") return line;
    std::string value = line.substr(equals + 1);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            std::size_t b = eq + 1;
            while (b < item.size() && is_blank(item[b])) ++b;
            // The text was split at line feeds alone, so a CRLF line still ends in a carriage
            // return here; left on, it would make the last item miss its match in `oggs`.
            std::size_t e = item.size();
            while (e > b && (is_blank(item[e - 1]) || item[e - 1] == '\r')) --e;
            if (e > b && oggs.contains(manifest_key(item.substr(b, e - b))) && e - b >= 4)
                item.replace(e - 4, 4, ".wav");
        }
        out += item;
        if (comma == std::string::npos) break;
        out += ',';
        start = comma + 1;
    }
    return line.substr(0, equals + 1) + out;
}

}  // namespace

// Puts back each line feed it splits at, so a last line without one stays without one, and an
// empty text gives an empty text.
std::string rewrite_audio_overrides(const std::string& text, const std::set<std::string>& oggs) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out += rewrite_line(text.substr(start), oggs);
            break;
        }
        out += rewrite_line(text.substr(start, end - start), oggs) + '\n';
        start = end + 1;
    }
    return out;
}

// Entries keep their positions and only names and bytes change, which is why the indexes in
// by_name stay good after a rename. `manifest` is the parsed form and keeps the Ogg names; only
// the manifest entry's text gets the new ones. An exception part way leaves the earlier entries
// already converted.
std::string convert_sounds_for_tesk(std::vector<PackEntry>& entries, const mods::Manifest& manifest,
                                    const Options& options, TeskSoundForms* forms) {
    std::map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < entries.size(); ++i) by_name.emplace(mods::lower_ascii(entries[i].name), i);
    std::map<std::string, std::vector<std::string>> targets_of;  // lower-case file -> targets
    std::vector<std::string> all_targets;
    std::set<std::string> sound_files;
    for (const auto& [name, index] : by_name)
        if (name.starts_with("sounds/") && (name.ends_with(".wav") || name.ends_with(".ogg")))
            sound_files.insert(name);
    // An override may point outside sounds/, so its file joins the set here. When the file is not
    // among the entries, its target still counts towards the archives to look in.
    for (const auto& [target, file] : manifest.audio_overrides) {
        const std::string key = manifest_key(file);
        targets_of[key].push_back(target);
        all_targets.push_back(target);
        if (by_name.contains(key)) sound_files.insert(key);
    }
    if (sound_files.empty()) return {};
    // The archives the game looks in: those of the override targets and of
    // the sounds/ files' own keys, as check-sounds reads the set.
    std::vector<std::string> archive_keys = all_targets;
    // Eleven is "sounds/" plus a four-character extension: "sounds/vox/hello.wav" has 20
    // characters, so 9 are taken from position 7, giving "VOX/HELLO".
    for (const std::string& name : sound_files)
        if (name.starts_with("sounds/") && name.size() > 11)
            archive_keys.push_back(mods::upper_ascii(name.substr(7, name.size() - 11)));

    std::optional<std::vector<DiscSound>> catalogue;
    // A disc that can't be opened or read does not end the pack: the catalogue stays empty and
    // each sound goes through the loop below with rate and channels at 0.
    try {
        DiscSource disc = open_disc_image(options.iso);
        catalogue = build_sound_catalogue(disc.image, hog_prefixes(archive_keys));
    } catch (const std::exception& e) {
        std::cout << "  tesk: warning: no disc image (" << e.what()
                  << "); each sound is kept at its own rate and channels (at most 48000 Hz "
                     "stereo); the game resamples at load\n";
    }

    std::uint64_t before = 0, after = 0, decoded_oggs = 0, own_rate = 0;
    std::set<std::string> oggs;
    // Starts with the names of all entries, not just the sounds, so an Ogg file's new name is
    // checked against the whole folder.
    std::set<std::string> taken;
    for (const auto& [name, index] : by_name) taken.insert(name);
    for (const std::string& name : sound_files) {
        PackEntry& entry = entries[by_name.at(name)];
        std::uint32_t rate = 0, channels = 0;
        if (catalogue) {
            // One file can replace several disc sounds, and the two values rise separately: 22050
            // Hz stereo and 44100 Hz mono together give 44100 Hz stereo.
            const auto raise = [&](const DiscSound& sound) {
                rate = std::max(rate, sound.rate);
                channels = std::max(channels, sound.channels);
            };
            if (name.starts_with("sounds/")) {
                std::string stem = name.substr(7);
                // An override's file may have any name, so the part after "sounds/" can be shorter
                // than an extension; the test keeps the subtraction from wrapping.
                stem = mods::upper_ascii(stem.size() < 4 ? std::string() : stem.substr(0, stem.size() - 4));
                for (const DiscSound& sound : *catalogue)
                    if (sound.key == stem) raise(sound);
            }
            // These matches add to the one by file name above, so a sound found both ways gets the
            // highest form of the two.
            if (const auto found = targets_of.find(name); found != targets_of.end())
                for (const std::string& target : found->second)
                    for (const DiscSound& sound : *catalogue)
                        if (mods::match_audio_target(target, sound.key, sound.sounds) != 0) raise(sound);
            if (rate == 0) {
                std::cout << "  tesk: warning: " << entry.name
                          << " replaces no disc sound; kept at its own rate (at most " << kTeskRate
                          << " Hz)\n";
                ++own_rate;
            }
        }
        std::vector<std::uint8_t> wav;
        try {
            // The disc's form is capped first. Zeros stand for the file's own form, bounded by the
            // last two arguments.
            wav = decode_to_wav16(entry.bytes, std::min(rate, kTeskRate),
                                  std::min(channels, kTeskChannels), kTeskRate, kTeskChannels);
        } catch (const std::exception& e) {
            throw std::runtime_error(entry.name + ": " + e.what());
        }
        before += entry.bytes.size();
        after += wav.size();
        entry.bytes = std::move(wav);
        if (name.ends_with(".ogg")) {
            const std::string renamed = entry.name.substr(0, entry.name.size() - 4) + ".wav";
            // The insert fails when the folder already has a .wav of that name, which would put
            // two members of one name into the archive.
            if (!taken.insert(mods::lower_ascii(renamed)).second)
                throw std::runtime_error(renamed + ": the folder holds this sound as both .ogg and .wav");
            entry.name = renamed;
            oggs.insert(name);
            ++decoded_oggs;
        }
        // Stores the capped values given to the decoder, so a sound replacing one above the
        // ceiling is later compared with 48000 Hz and not with the disc's rate.
        if (forms != nullptr)
            (*forms)[entry.name] = TeskSoundForm{std::min(rate, kTeskRate), std::min(channels, kTeskChannels)};
    }
    // When no Ogg file was decoded or there are no overrides, no name in the manifest is out of
    // date and its bytes stay untouched.
    if (!oggs.empty() && !manifest.audio_overrides.empty()) {
        PackEntry& manifest_entry = manifest_entry_of(entries);
        const std::string text = rewrite_audio_overrides(
            std::string(manifest_entry.bytes.begin(), manifest_entry.bytes.end()), oggs);
        manifest_entry.bytes.assign(text.begin(), text.end());
    }
    const std::string summary = std::to_string(sound_files.size()) +
                                " sound(s) as 16-bit WAV at the game's rates (" +
                                std::to_string(decoded_oggs) + " OGG decoded; " +
                                megabytes_pair(before, after) + ")";
    std::cout << "  tesk: " << summary;
    if (own_rate != 0) std::cout << "; " << own_rate << " at their own rate";
    std::cout << '\n';
    return summary;
}

std::string tesk_sound_mismatch(std::span<const std::uint8_t> bytes, const TeskSoundForm& form) {
    // Little-endian reads without a bounds check of their own; a size test has to come before each
    // use.
    const auto u16 = [&](std::size_t at) { return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return "not a WAV file; the Tesk's bank plays 16-bit PCM WAV files";
    // The first fmt chunk, walked chunk by chunk within the file.
    std::size_t at = 12;
    // Chunk data is padded to an even length, so a 5-byte chunk moves on by 8 + 5 + 1 = 14. A size
    // that leads past the end stops the loop, and the length test after it reports the file.
    while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at, "fmt ", 4) != 0)
        at += 8 + std::uint64_t(u32(at + 4)) + (u32(at + 4) & 1);
    if (at + 8 + 16 > bytes.size() || u32(at + 4) < 16) return "a WAV file without a whole format chunk";
    std::uint32_t tag = u16(at + 8);
    const std::uint32_t channels = u16(at + 10), rate = u32(at + 12), bits = u16(at + 22);
    // An extensible format chunk names its sample format in its sub-format.
    if (tag == 0xFFFE && u32(at + 4) >= 40 && at + 8 + 40 <= bytes.size()) tag = u16(at + 8 + 24);
    const std::string has = std::to_string(rate) + " Hz x" + std::to_string(channels);
    if (tag != 1 || bits != 16)
        return has + " in " + std::to_string(bits) + "-bit " +
               (tag == 1 ? std::string("PCM") : tag == 3 ? std::string("floating point") : "format " + std::to_string(tag)) +
               ", not the 16-bit PCM the Tesk's bank plays";
    if (form.rate == 0) {
        if (rate == 0 || rate > kTeskRate || channels == 0 || channels > kTeskChannels)
            return has + ", not within the 48000 Hz stereo the Tesk's bank plays";
        return {};
    }
    // Both values must be equal, not just within the ceiling: a 44100 Hz file is turned down where
    // 22050 Hz was recorded.
    if (rate != form.rate || channels != form.channels)
        return has + ", not the " + std::to_string(form.rate) + " Hz x" + std::to_string(form.channels) +
               " of the disc sound it replaces";
    return {};
}

// Scans for the bytes 00 00 01 B3 and decides on the first place found, without searching on. A
// zero size or a code out of range leaves `found` false although the raw fields are filled, so
// callers must test `found` before using them.
MpegSequenceHeader read_mpeg_sequence_header(std::span<const std::uint8_t> bytes) {
    MpegSequenceHeader header;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB3) continue;
        const std::uint8_t* p = bytes.data() + i;
        // Width and height are 12-bit numbers packed into three bytes: 28 01 E0 gives 0x280 = 640
        // and 0x1E0 = 480.
        header.width = std::uint32_t(p[4]) << 4 | p[5] >> 4;
        header.height = std::uint32_t(p[5] & 0x0F) << 8 | p[6];
        header.aspect_code = p[7] >> 4;
        header.frame_rate_code = p[7] & 0x0F;
        static constexpr std::array<std::array<std::uint32_t, 2>, 8> rates = {
            {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}}};
        // The test on the frame rate code also guards the table index, which is one less than the
        // code: code 4 reads entry 3, 30000/1001.
        if (header.width != 0 && header.height != 0 && header.aspect_code >= 1 &&
            header.aspect_code <= 4 && header.frame_rate_code >= 1 && header.frame_rate_code <= 8) {
            header.found = true;
            header.frame_rate_numerator = rates[header.frame_rate_code - 1][0];
            header.frame_rate_denominator = rates[header.frame_rate_code - 1][1];
        }
        return header;
    }
    return header;
}

std::string check_movies_for_tesk(const std::vector<PackEntry>& entries,
                                  const mods::Manifest& manifest) {
    std::vector<std::string> listed;
    bool any_mp4 = false;
    for (const mods::MovieOverride& item : manifest.movie_overrides) {
        if (item.picture.empty()) continue;
        const std::string key = manifest_key(item.picture);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const PackEntry& e) { return mods::lower_ascii(e.name) == key; });
        // An override whose file is not packed is left out of the report and of the count.
        if (entry == entries.end()) continue;
        if (mods::is_platform_movie_name(entry->name)) {
            std::cout << "  tesk: movie " << item.name << " (" << entry->name
                      << ") is MP4: played on the Tesk only through its tskAvPlayer movie backend "
                         "(H.264 + AAC; a 960x544 copy decodes cheapest), else the disc's movie plays\n";
            listed.push_back(item.name + " MP4");
            any_mp4 = true;
            continue;
        }
        // Stays the label when no usable sequence header turns up; such a movie gets no size
        // warning.
        std::string label = "MVX";
        const MpegSequenceHeader header = read_mpeg_sequence_header(entry->bytes);
        if (header.found) {
            label = std::to_string(header.width) + "x" + std::to_string(header.height);
            if (header.width > 960 || header.height > 544)
                std::cout << "  tesk: warning: movie " << item.name << " (" << entry->name << ") is "
                          << label
                          << ", past the 960x544 screen: decoded in software there, a smaller copy "
                             "plays more smoothly\n";
        }
        listed.push_back(item.name + " " + label);
    }
    if (listed.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < listed.size(); ++i) list += (i ? ", " : "") + listed[i];
    std::cout << "  tesk: " << listed.size() << " movie(s) kept as they are: " << list << '\n';
    // The parenthesis opened here is closed at the return, after the optional MP4 clause.
    std::string summary = std::to_string(listed.size()) + " movie(s) kept as they are (" + list +
                          "; the sound fitted to 48000 Hz stereo at play";
    if (any_mp4) summary += "; MP4 plays through the Tesk's tskAvPlayer movie backend, else the disc's movie";
    return summary + ")";
}

}  // namespace tovik::mod_tool
