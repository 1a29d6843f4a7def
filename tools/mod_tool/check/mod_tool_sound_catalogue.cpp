/*
 * Lists the sounds found in a set of disc archives, giving each a key, rate, channel count and
 * length without decoding any audio. build_sound_catalogue gathers the archive paths and passes
 * each member to add_member, which adds one entry for a stream, one per sample for a bank and none
 * for other members. Archives and members that cannot be read are skipped, so the result holds
 * whatever could be understood. describe_disc_sound turns an entry into a line of text.
 */
#include "mod_tool_sound_catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "sample_stream.h"
#include "sound_bank.h"

namespace tovik::mod_tool {

namespace {

constexpr std::uint64_t kStreamHeaderBytes = 48;
// 64 MiB. A bank is read whole, so a larger one is passed over without an error.
constexpr std::uint64_t kLargestBank = 67108864;
constexpr std::uint64_t kAdpcmBlockSamples = 28;

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Throws when a read or a parse fails, and the caller then drops just this member. Entries are
// added only after parsing has succeeded, so a failure leaves none behind.
void add_member(DiscImage& image, const HogEntry& member, const std::string& archive_key,
                std::vector<DiscSound>& out) {
    const std::string name = mods::upper_ascii(member.name);
    const std::string key = mods::member_path_upper(archive_key, member.name);
    if (ends_with(name, ".QSN") || ends_with(name, ".VPK")) {
        Extent head = member.extent;
        // The header is all that is needed, so a long stream costs one small read. The minimum
        // keeps a member shorter than 48 bytes from reading into what follows it.
        head.size = std::min(head.size, kStreamHeaderBytes);
        const std::vector<std::uint8_t> bytes = image.read(head);
        DiscSound sound;
        sound.key = key;
        std::uint64_t data_size = 0;
        // The name only selects candidates; the bytes decide the format, so a VPK stream named
        // .QSN is still read as VPK. Bytes that are neither add nothing.
        if (audio::is_vpk(bytes)) {
            const audio::VpkHeader header = audio::read_vpk_header(bytes);
            sound.rate = header.rate;
            sound.channels = header.channels;
            data_size = header.data_size;
        } else if (audio::is_qsn(bytes)) {
            const audio::QsnHeader header = audio::read_qsn_header(bytes);
            sound.rate = header.rate;
            sound.channels = 1;
            data_size = header.data_size;
        } else {
            return;
        }
        // ADPCM packs 28 samples into each 16-byte block. Dividing first drops a partial block:
        // 1000 bytes make 62 blocks, or 1736 frames.
        sound.frames = data_size / 16 * kAdpcmBlockSamples;
        out.push_back(std::move(sound));
    } else if (ends_with(name, ".BNK") && member.extent.size <= kLargestBank) {
        const std::vector<std::uint8_t> bytes = image.read(member.extent);
        if (!audio::is_sblk_bank(bytes)) return;
        for (const audio::BankSample& sample : audio::parse_bank_file(bytes)) {
            DiscSound sound;
            // The sample's number is appended to the bank's key, which tells apart the samples of
            // one bank.
            sound.key = key + "/" + std::to_string(sample.number);
            sound.rate = sample.rate;
            sound.channels = 1;
            sound.frames = std::uint64_t{sample.block_count} * kAdpcmBlockSamples;
            sound.bank_sample = true;
            sound.looping = sample.looping;
            sound.sounds = sample.names;
            out.push_back(std::move(sound));
        }
    }
}

// Counts calls to build_sound_catalogue, raised at the start of each. It is atomic so that builds
// on several threads are all counted.
std::atomic<std::uint64_t> catalogue_builds{0};

}  // namespace

std::uint64_t sound_catalogue_builds() {
    return catalogue_builds.load();
}

std::vector<DiscSound> build_sound_catalogue(DiscImage& image,
                                             const std::set<std::string>& extra_archives) {
    ++catalogue_builds;
    // A set, so an extra archive spelled just like a standard one is visited once. It also fixes
    // the order of the catalogue, by archive path and then by member order.
    std::set<std::string> archives = extra_archives;
    archives.insert("ZMEDIA/MUSIC.HOG");
    archives.insert("ZMEDIA/SNDQSN.HOG");
    for (const std::string_view level : level_folders) {
        for (const std::string_view name : {"SND.HOG", "SNDQSN.HOG"}) {
            archives.insert("GAMEDATA/" + std::string(level) + "/" + std::string(name));
        }
    }
    std::vector<DiscSound> catalogue;
    for (const std::string& path : archives) {
        std::vector<std::string> components;
        std::vector<HogEntry> members;
        try {
            components = split_disc_path(path);
            members = image.hog_entries(components);
        } catch (const std::exception&) {
            continue;  // a level without this archive
        }
        const std::string archive_key = mods::join_path_upper(components);
        for (const HogEntry& member : members) {
            // Caught per member, so one bad member does not cost the rest of its archive.
            try {
                add_member(image, member, archive_key, catalogue);
            } catch (const std::exception&) {
                // A member the decoders refuse names no sound.
            }
        }
    }
    return catalogue;
}

std::string describe_disc_sound(const DiscSound& sound) {
    const char* channels = sound.channels == 1   ? "mono"
                           : sound.channels == 2 ? "stereo"
                                                 : "multi-channel";
    const char* kind = !sound.bank_sample ? " stream"
                       : sound.looping    ? " bank sample, looping"
                                          : " bank sample";
    // A rate of zero gives 0.00 s instead of a division by zero. As an example, 96000 frames at
    // 48000 Hz in a stereo stream read "48000 Hz stereo stream, 2.00 s".
    const double seconds =
        sound.rate == 0 ? 0.0 : static_cast<double>(sound.frames) / static_cast<double>(sound.rate);
    char text[128];
    std::snprintf(text, sizeof text, "%u Hz %s%s, %.2f s", sound.rate, channels, kind, seconds);
    return text;
}

}  // namespace tovik::mod_tool
