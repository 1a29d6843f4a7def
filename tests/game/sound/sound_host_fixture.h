#pragma once
// A small level disc for the sound host: the sound module that binutils made,
// a SND.HOG with the four level banks (WEPS.BNK plays a sine tone), the voice
// and music HOGs with a quip and its lip-sync file, and HOGs whose layout the
// member tables and the LPD loads are tested on. The image is made by xorriso.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "binary_writer.h"
#include "bank_fixture.h"
#include "qr_adpcm.h"
#include "sound_module_fixture.h"

namespace tovik::shost_test {

// One member and where its data starts, relative to the end of the header.
struct HogMember {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
};

// A HOG of `header_size` bytes of header (offset table at 20, names after
// it) whose members lie at their offsets; `end` is the last table entry.
inline std::vector<std::uint8_t> make_sound_hog(std::uint32_t header_size,
                                                const std::vector<HogMember>& members,
                                                std::uint32_t end) {
    const auto count = static_cast<std::uint32_t>(members.size());
    const std::uint32_t names = 20 + 4 * count + 4;
    std::vector<std::uint8_t> hog(header_size);
    put_u32_at(hog, 4, count);
    put_u32_at(hog, 8, 20);
    put_u32_at(hog, 12, names);
    put_u32_at(hog, 16, header_size);
    std::size_t name_at = names;
    std::uint32_t last = end;
    for (std::uint32_t i = 0; i < count; ++i) {
        put_u32_at(hog, 20 + 4 * i, members[i].offset);
        std::memcpy(hog.data() + name_at, members[i].name.data(), members[i].name.size());
        name_at += members[i].name.size() + 1;
        last = std::max<std::uint32_t>(
            last, members[i].offset + static_cast<std::uint32_t>(members[i].bytes.size()));
    }
    put_u32_at(hog, 20 + 4 * count, end);
    hog.resize(header_size + last);
    for (const HogMember& m : members)
        std::copy(m.bytes.begin(), m.bytes.end(), hog.begin() + header_size + m.offset);
    return hog;
}

// Members one after the other, each starting on a 2048-byte boundary of the
// archive (the header is 0x800 bytes).
inline std::vector<std::uint8_t> make_aligned_hog(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    std::vector<HogMember> members;
    std::uint32_t offset = 0;
    for (const auto& [name, bytes] : files) {
        members.push_back({name, bytes, offset});
        offset += (static_cast<std::uint32_t>(bytes.size()) + 2047) / 2048 * 2048;
    }
    std::uint32_t end = 0;
    if (!files.empty())
        end = members.back().offset + static_cast<std::uint32_t>(files.back().second.size());
    return make_sound_hog(0x800, members, end);
}

// The tone of WEPS.BNK: a sine of 100 samples a period, recorded at 44.1 kHz
// (a centre note below 128 says so) with centre note 57, so the library's
// base note 60 plays it three semitones up: 441 Hz x 2^(3/12).
inline constexpr std::uint32_t kToneSamples = 28 * 600;
inline constexpr std::uint8_t kToneCentre = 57;

inline std::vector<std::uint8_t> tone_blocks() {
    std::vector<std::int16_t> pcm(kToneSamples);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 100.0)));
    return audio::encode_adpcm_blocks(pcm, false);
}

// A bank file with its sample data as body.
inline std::vector<std::uint8_t> bank_with_body(snd743::bankfix::BankSpec spec,
                                                const std::vector<std::uint8_t>& body) {
    spec.sample_bytes = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> file = snd743::bankfix::make_bank(spec);
    put_u32_at(file, 20, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline std::vector<std::uint8_t> tone_bank() {
    using namespace snd743::bankfix;
    BankSpec spec;
    spec.name = "WEPS";
    SoundSpec sound;
    sound.name = "TONE";
    sound.grains = {{0, kToneGrain, 0}, {0, kEndGrain, 0}};
    spec.sounds = {sound};
    ToneSpec tone;
    tone.center = kToneCentre;
    spec.tones = {tone};
    return bank_with_body(spec, tone_blocks());
}

inline std::vector<std::uint8_t> quiet_bank(const std::string& name, std::size_t sounds,
                                            std::uint32_t body_size) {
    using namespace snd743::bankfix;
    BankSpec spec;
    spec.name = name;
    for (std::size_t i = 0; i < sounds; ++i) {
        SoundSpec sound;
        sound.name = name + std::to_string(i);
        sound.grains = {{0, kEndGrain, 0}};
        spec.sounds.push_back(sound);
    }
    return bank_with_body(spec, std::vector<std::uint8_t>(body_size, 0));
}

// SHELL.BNK: three quiet sounds whose 16 bytes of user data are the words
// 100 x sound + 1 to 100 x sound + 4.
inline std::vector<std::uint8_t> shell_bank() {
    std::vector<std::uint8_t> file = quiet_bank("SHELL", 3, 0x200);
    const std::uint32_t head_size = static_cast<std::uint32_t>(file[12] | file[13] << 8);
    std::vector<std::uint8_t> user(16 * 3);
    for (std::uint32_t sound = 0; sound < 3; ++sound)
        for (std::uint32_t word = 0; word < 4; ++word)
            put_u32_at(user, 16 * sound + 4 * word, 100 * sound + word + 1);
    file.insert(file.begin() + 24 + head_size, user.begin(), user.end());
    put_u32_at(file, 12, head_size + 48);
    put_u32_at(file, 16, 24 + head_size + 48);
    file[24 + 9] |= 2;  // the head has user data
    put_u32_at(file, 24 + 60, head_size);
    return file;
}

inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return bytes;
}

// A QSN stream of the samples (whole blocks of 28).
inline std::vector<std::uint8_t> qsn_file(const std::vector<std::int16_t>& pcm, bool looping,
                                          std::uint32_t rate = 22050) {
    const std::vector<std::uint8_t> data = audio::encode_adpcm_blocks(pcm, looping);
    std::vector<std::uint8_t> file(48, 0);
    const auto put_be = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    file[0] = 'Q';
    file[1] = 'S';
    file[2] = 'N';
    file[3] = 'p';
    put_be(4, 3);
    put_be(12, static_cast<std::uint32_t>(data.size()));
    put_be(16, rate);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A QSN stream of `blocks` ADPCM blocks of a quiet ramp at `rate` Hz.
inline std::vector<std::uint8_t> qsn_stream(std::size_t blocks, bool looping,
                                            std::uint32_t rate = 22050) {
    std::vector<std::int16_t> pcm(28 * blocks);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i % 64 * 16);
    return qsn_file(pcm, looping, rate);
}

// A stereo VPK stream of 40 frames a channel at 22,050 Hz in chunks of 512
// bytes: every sample of channel 0 decodes to 4096, of channel 1 to -4096.
inline std::vector<std::uint8_t> vpk_stream() {
    constexpr std::uint32_t kDataSize = 40 * 16, kChunk = 512, kBlock = kChunk / 2;
    const std::uint32_t chunks = (kDataSize + kBlock - 1) / kBlock;
    std::vector<std::uint8_t> file(32 + std::size_t{chunks} * kChunk, 0);
    const auto put_le = [&](std::size_t at, std::uint32_t v) { put_u32_at(file, at, v); };
    file[0] = ' ';
    file[1] = 'K';
    file[2] = 'P';
    file[3] = 'V';
    put_le(4, kDataSize);
    put_le(8, 32);
    put_le(12, kChunk);
    put_le(16, 22050);
    put_le(20, 2);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t byte = 0; byte < kDataSize; byte += 16) {
            const std::size_t at =
                32 + std::size_t{byte / kBlock} * kChunk + c * kBlock + byte % kBlock;
            const std::uint8_t nibble = c == 0 ? 0x11 : 0xff;
            std::fill(file.begin() + static_cast<std::ptrdiff_t>(at + 2),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 16), nibble);
        }
    return file;
}

// A sine of `period` samples a period over `blocks` ADPCM blocks.
inline std::vector<std::uint8_t> sine_blocks(std::size_t blocks, double period, bool looping) {
    std::vector<std::int16_t> pcm(28 * blocks);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(
            std::lround(8000.0 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period)));
    return audio::encode_adpcm_blocks(pcm, looping);
}

// A sine sample: its blocks, whether it loops, the names of the sounds
// playing it.
struct SharedSample {
    std::size_t blocks;
    bool looping;
    std::vector<std::string> sounds;
};

// A sample's ADPCM blocks and the names of the sounds that play it.
struct SampleBlocks {
    std::vector<std::uint8_t> blocks;
    std::vector<std::string> sounds;
};

// `spec` and its `body` with the samples appended, each sound of a sample
// playing it through a tone of its own at 22,050 Hz (centre note 72): the
// library moves a tone's sample address once for every grain that names it,
// so banks never share tones between sounds.
inline std::vector<std::uint8_t> sample_blocks_bank(snd743::bankfix::BankSpec spec,
                                                    std::vector<std::uint8_t> body,
                                                    const std::vector<SampleBlocks>& samples) {
    using namespace snd743::bankfix;
    for (const SampleBlocks& sample : samples) {
        for (const std::string& sound_name : sample.sounds) {
            ToneSpec tone;
            tone.center = 72;
            tone.sample = static_cast<std::uint32_t>(body.size());
            SoundSpec sound;
            sound.name = sound_name;
            sound.grains = {{static_cast<std::uint32_t>(20 * spec.tones.size()), kToneGrain, 0},
                            {0, kEndGrain, 0}};
            spec.tones.push_back(tone);
            spec.sounds.push_back(sound);
        }
        body.insert(body.end(), sample.blocks.begin(), sample.blocks.end());
    }
    return bank_with_body(spec, body);
}

// A bank whose samples are played by the named sounds; each sample is a
// sine of 100 samples a period.
inline std::vector<std::uint8_t> named_sample_bank(const std::string& name,
                                                   const std::vector<SharedSample>& samples) {
    snd743::bankfix::BankSpec spec;
    spec.name = name;
    std::vector<SampleBlocks> blocks;
    for (const SharedSample& sample : samples)
        blocks.push_back({sine_blocks(sample.blocks, 100.0, sample.looping), sample.sounds});
    return sample_blocks_bank(spec, {}, blocks);
}

// SHARED.BNK: sample 0 played by BANG and BOOM, 1 a looping one (LOOP), 2
// a short one (CLICK).
inline std::vector<std::uint8_t> shared_bank() {
    return named_sample_bank(
        "SHARED", {{100, false, {"BANG", "BOOM"}}, {50, true, {"LOOP"}}, {20, false, {"CLICK"}}});
}

// A WEPS.BNK of 40 samples of 10 blocks, sound Sn playing sample n.
inline std::vector<std::uint8_t> forty_sample_bank() {
    std::vector<SharedSample> samples;
    for (int i = 0; i < 40; ++i) samples.push_back({10, false, {"S" + std::to_string(i)}});
    return named_sample_bank("WEPS", samples);
}

// The files of the level disc "TEST".
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sound_disc_files() {
    const test::ModuleFixture& module = test::kModuleFixtures[0];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    files.emplace_back("KMX/743NOMID.KMX",
                       std::vector<std::uint8_t>(module.bytes, module.bytes + module.size));
    files.emplace_back("GAMEDATA/TEST/SND.HOG",
                       make_aligned_hog({{"WEPS.BNK", tone_bank()},
                                         {"ENVIRON.BNK", quiet_bank("ENV", 2, 0x100)},
                                         {"VOX.BNK", quiet_bank("VOX", 1, 0x40)},
                                         {"SHELL.BNK", shell_bank()}}));
    files.emplace_back(
        "GAMEDATA/TEST/SNDQSN.HOG",
        make_aligned_hog({{"HELLO.QSN", pattern(0x300, 1)}, {"HELLO.LPD", pattern(0x123, 9)}}));
    files.emplace_back("GAMEDATA/TEST/STREAMS.HOG",
                       make_aligned_hog({{"SONG.QSN", qsn_stream(100, true)},
                                         {"LINE.QSN", qsn_stream(100, false)},
                                         {"A.QSN", qsn_stream(10, false)},
                                         {"B.QSN", qsn_stream(10, false)},
                                         {"C.QSN", qsn_stream(10, false)},
                                         {"VOICE.VPK", vpk_stream()}}));
    // Banks and 48 kHz streams that the mod audio tests replace.
    files.emplace_back(
        "GAMEDATA/TEST/ARMS.HOG",
        make_aligned_hog({{"SHARED.BNK", shared_bank()}, {"WEPS.BNK", forty_sample_bank()}}));
    files.emplace_back("GAMEDATA/TEST/MODSTRM.HOG",
                       make_aligned_hog({{"MUSIC.QSN", qsn_stream(50, true, 48000)},
                                         {"SPEECH.QSN", qsn_stream(100, false, 48000)}}));
    files.emplace_back("ZMEDIA/SNDQSN.HOG", make_aligned_hog({{"COMMON.QSN", pattern(0x100, 3)}}));
    files.emplace_back("ZMEDIA/MUSIC.HOG", make_aligned_hog({{"THEME.QSN", pattern(0x100, 4)}}));
    // Member tables: members 0 and 2 start on sector boundaries, member 1 not.
    files.emplace_back("GAMEDATA/TEST/ALIGN.HOG",
                       make_sound_hog(0x800,
                                      {{"A.LPD", pattern(0x100, 5), 0},
                                       {"B.LPD", pattern(0x700, 6), 0x100},
                                       {"C.LPD", pattern(0x80, 7), 0x800}},
                                      0x880));
    // Member 1 ends before it starts.
    files.emplace_back("GAMEDATA/TEST/BROKEN.HOG",
                       make_sound_hog(0x800,
                                      {{"GOOD.LPD", pattern(0x40, 8), 0},
                                       {"BAD.LPD", {}, 0x40},
                                       {"LAST.LPD", pattern(0x20, 2), 0x20}},
                                      0x60));
    // A bank whose head does not fit the library's memory.
    std::vector<std::uint8_t> huge(24, 0);
    put_u32_at(huge, 0, 3);
    put_u32_at(huge, 4, 2);
    put_u32_at(huge, 8, 24);
    put_u32_at(huge, 12, 0x50001);
    put_u32_at(huge, 16, 24);
    put_u32_at(huge, 20, 0x7fffffff);
    files.emplace_back("GAMEDATA/TEST/HUGE.BNK", huge);
    return files;
}

}  // namespace tovik::shost_test
