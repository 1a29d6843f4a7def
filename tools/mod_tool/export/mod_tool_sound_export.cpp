/*
 * Walks the disc paths given to export-sounds and turns the streams and bank samples it finds into
 * WAV files with index rows. export_sounds reads each member and hands it to one SoundExporter,
 * whose visit calls itself for the members of archives. Streams and samples both end in write,
 * which stores the file, adds its row and counts it. A sound that fails to decode is reported and
 * counted and the walk goes on, while an index that cannot be opened or flushed ends the command
 * with an exception.
 */
#include "mod_tool_sound_export.h"

#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "disc_image.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "mod_tool_disc_commands.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_wav_writer.h"
#include "qr_adpcm.h"
#include "sample_stream.h"
#include "zip_archive.h"

namespace tovik::mod_tool {

namespace fs = std::filesystem;

namespace {

// Archives are searched this many levels below a given path.
constexpr int kDeepestArchive = 4;

// A rate of 0 gives "0" instead of a division by zero. %g drops trailing zeros, so 66150 frames at
// 44100 Hz read "1.5".
std::string seconds_text(std::uint64_t frames, std::uint32_t rate) {
    const double seconds = rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%g", seconds);
    return text.data();
}

std::string slash_path(const fs::path& path) {
    std::string text = mods::utf8_from_path(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Keeps references to the options and the index stream, so both must outlive it. The filter is put
// in upper case once, but keys are searched as they stand, so a match relies on upper-case keys.
class SoundExporter {
public:
    SoundExporter(const Options& options, std::ostream& index)
        : options_(options), index_(index), match_(mods::upper_ascii(options.match)) {}

    // Judges by content, not by name: stream first, then bank, then archive. The named path is
    // depth 0. Archives at depths 0 to 3 have their members visited; at depth 4 a stream or bank
    // is still exported, but an archive there is left closed.
    void visit(const std::string& key, std::span<const std::uint8_t> bytes, int depth) {
        if (audio::is_qsn(bytes) || audio::is_vpk(bytes)) {
            export_stream(key, bytes);
            return;
        }
        if (audio::is_sblk_bank(bytes)) {
            export_bank(key, bytes);
            return;
        }
        std::vector<mods::HogMember> members;
        try {
            // A throw is the ordinary answer for data that is no archive, so it is not an error by
            // itself.
            members = mods::read_hog_index(bytes);
        } catch (const std::exception&) {
            // No sound and no container; a file named as a sound says why it
            // gave none, so a "0 sound(s)" is never unexplained.
            const std::string upper = mods::upper_ascii(key);
            // A key can end in one of these suffixes at most, so a file gives one message and one
            // count. Keys outside the filter stay silent.
            for (const char* kind : {".QSN", ".VPK", ".BNK"}) {
                if (!upper.ends_with(kind) || !selected(key)) continue;
                std::cerr << "  " << key << ": named " << (kind + 1) << " but without its header ("
                          << (std::string(kind) == ".QSN"   ? "\"QSNp\""
                              : std::string(kind) == ".VPK" ? "\" KPV\""
                                                            : "a sound bank's")
                          << "); not a sound the tool can decode; skipped\n";
                ++undecodable;
            }
            return;
        }
        if (depth >= kDeepestArchive) return;
        for (const mods::HogMember& member : members)
            visit(mods::member_path_upper(key, member.name), hog_member_bytes(bytes, member), depth + 1);
    }

    std::uint64_t written = 0;
    std::uint64_t undecodable = 0;

private:
    // The filter may match anywhere in the key, so the name of a folder or archive selects what
    // lies below it.
    bool selected(const std::string& key) const {
        return match_.empty() || key.find(match_) != std::string::npos;
    }

    // The row follows the file, so a folder that cannot be created leaves no row for a sound that
    // was not written.
    void write(const fs::path& relative, const audio::PcmClip& clip, const std::string& key,
               const std::string& format, const std::string& sounds) {
        const fs::path full = options_.out / relative;
        fs::create_directories(full.parent_path());
        write_extracted_script(full, write_wav16(clip));
        const std::uint64_t frames = clip.frames();
        index_ << key << ',' << format << ',' << clip.rate << ',' << clip.channels << ',' << frames
               << ',' << seconds_text(frames, clip.rate) << ',' << slash_path(relative) << ','
               << sounds << '\n';
        ++written;
    }

    void export_stream(const std::string& key, std::span<const std::uint8_t> bytes) {
        // Filtering before decoding spares the work, and keeps broken streams the user did not ask
        // for out of the undecodable count.
        if (!selected(key)) return;
        audio::PcmClip clip;
        try {
            clip = audio::open_sample_stream(bytes);
        } catch (const std::exception& e) {
            std::cerr << "  " << key << ": not decodable (" << e.what() << "); skipped\n";
            ++undecodable;
            return;
        }
        fs::path relative = fs::path("sounds") / disc_relative_path(key);
        // += adds to the name without replacing its extension, so a QSN and a VPK that differ only
        // there do not land on one WAV.
        relative += ".wav";
        write(relative, clip, key, audio::is_vpk(bytes) ? "VPK" : "QSN", "");
    }

    // An unreadable sample table gives up the whole bank and counts once; a bad sample costs only
    // itself. The filter is tried on the sample's key, so for a bank key B, "B/7" can pick sample
    // 7, though it also matches "B/70".
    void export_bank(const std::string& key, std::span<const std::uint8_t> bytes) {
        std::vector<audio::BankSample> samples;
        try {
            samples = audio::parse_bank_file(bytes);
        } catch (const std::exception& e) {
            std::cerr << "  " << key << ": the sample table is not readable (" << e.what()
                      << "); skipped\n";
            ++undecodable;
            return;
        }
        for (const audio::BankSample& sample : samples) {
            const std::string sample_key = key + "/" + std::to_string(sample.number);
            if (!selected(sample_key)) continue;
            audio::PcmClip clip;
            try {
                clip = extract_bank_sample(bytes, sample);
            } catch (const std::exception& e) {
                std::cerr << "  " << sample_key << ": not decodable (" << e.what() << "); skipped\n";
                ++undecodable;
                continue;
            }
            std::string names;
            // The separator goes in only once there is text before it: names "A" and "B" become "A
            // B", a single column of the row.
            for (const std::string& name : sample.names) names += (names.empty() ? "" : " ") + name;
            write(fs::path("sounds") / disc_relative_path(key) / (std::to_string(sample.number) + ".wav"),
                  clip, sample_key, sample.looping ? "BNK-loop" : "BNK", names);
        }
    }

    const Options& options_;
    std::ostream& index_;
    std::string match_;
};

}  // namespace

audio::PcmClip extract_bank_sample(std::span<const std::uint8_t> bank,
                                   const audio::BankSample& sample) {
    const audio::BankLayout layout = audio::read_bank_layout(bank);
    // Widened to 64 bits before multiplying, so a large block count cannot wrap and slip past the
    // checks. With 16-byte blocks, body offset 32 and 3 blocks give an end of 80.
    const std::uint64_t end =
        std::uint64_t{sample.body_offset} + std::uint64_t{sample.block_count} * audio::kAdpcmFrameBytes;
    if (layout.body_size < end) throw std::runtime_error("the sample runs past the bank body");
    // The check above trusts the size the bank states; this one uses the bytes really present,
    // which may be fewer in a cut-off file. Testing body_offset first keeps the subtraction from
    // wrapping below zero.
    if (layout.body_offset > bank.size() || bank.size() - layout.body_offset < end)
        throw std::runtime_error("the sample runs past the bank body");
    audio::PcmClip clip;
    clip.rate = sample.rate;
    clip.channels = 1;
    clip.loops = sample.looping;
    clip.samples.assign(std::size_t{sample.block_count} * audio::kAdpcmFrameSamples, 0);
    // Each ADPCM block is predicted from the samples decoded before it, so the history runs
    // through the whole loop and the blocks must be taken in order. It starts anew for each call,
    // so samples do not affect one another.
    audio::AdpcmHistory history;
    std::array<std::int16_t, 28> out{};
    const std::uint64_t first = layout.body_offset + sample.body_offset;
    for (std::uint32_t i = 0; i < sample.block_count; ++i) {
        // Block 2 reads the 16 bytes from first + 32 and fills samples 56 to 83. A sample of no
        // blocks skips the loop and returns an empty clip.
        audio::decode_adpcm_frames(bank.subspan(first + std::uint64_t{i} * 16, 16), history, out);
        std::copy(out.begin(), out.end(), clip.samples.begin() + std::ptrdiff_t(i) * 28);
    }
    return clip;
}

int export_sounds(const Options& options) {
    DiscSource disc = open_disc_image(options.iso);
    write_manifest_template(options.out);
    // Append mode keeps the rows of earlier runs in the same folder, so exporting a path twice
    // lists it twice.
    std::ofstream index(options.out / "sounds_index.csv", std::ios::binary | std::ios::app);
    if (!index) throw std::runtime_error("Cannot open " + mods::utf8_from_path(options.out / "sounds_index.csv"));
    // Opening has already created the file if it was absent, so file_size can read it. Size 0
    // means no run has written the column names yet.
    if (fs::file_size(options.out / "sounds_index.csv") == 0)
        index << "key,format,rate,channels,frames,seconds,file,sounds\n";
    SoundExporter exporter(options, index);
    std::uint64_t missing = 0;
    for (const std::string& path : options.paths) {
        DiscMember member;
        try {
            member = read_disc_member(disc.image, path);
        } catch (const std::exception& e) {
            std::cerr << "  " << e.what() << "; skipped\n";
            // Counts a path that could not be read; the others are still exported.
            ++missing;
            continue;
        }
        const std::string key = disc_member_name(member);
        const std::uint64_t before = exporter.written;
        exporter.visit(key, member.bytes, 0);
        std::cout << key << ": " << exporter.written - before << " sound(s)\n";
    }
    // Rows may still sit in the stream's buffer, so a full disk can show up only here. The test
    // after it has to follow the flush.
    index.flush();
    if (!index) throw std::runtime_error("Cannot write " + mods::utf8_from_path(options.out / "sounds_index.csv"));
    std::cout << "Exported " << exporter.written << " WAV(s) to "
              << fs::absolute(options.out).string() << " (" << exporter.undecodable
              << " undecodable, " << missing << " path(s) not on the disc); index sounds_index.csv\n";
    std::cout.flush();
    // A path that was read but held no sound still counts as success. An empty path list returns
    // 1, as 0 equals 0.
    return missing == options.paths.size() ? 1 : 0;
}

}  // namespace tovik::mod_tool
