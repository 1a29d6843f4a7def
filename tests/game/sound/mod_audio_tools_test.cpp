// Mod audio made by the real tools: mods folders holding folder mods and
// Info-ZIP archives, with WAV files from sox and Ogg Vorbis files from
// oggenc, scanned by the mods service and installed, replace samples of the
// level disc's banks and its 48 kHz streams. What the host installs and
// plays is compared with the numpy model of the conversion and the ADPCM
// re-encoding (make_mod_audio_fixtures.py).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "mod_audio_fixtures.h"
#include "mod_scan.h"
#include "sound_host_disc.h"
#include "sound_library_keys.h"

#ifdef TOVIK_HAVE_MOD_AUDIO_FIXTURES

namespace tovik::sound_host_cases {
namespace {

namespace lib = sound_library;
namespace fixtures = mod_audio_fixtures;
using shost_test::hex;

constexpr const char* kShared = "GAMEDATA/TEST/ARMS.HOG/SHARED.BNK";
constexpr const char* kWeps = "GAMEDATA/TEST/ARMS.HOG/WEPS.BNK";
constexpr const char* kStreams = "GAMEDATA/TEST/MODSTRM.HOG";
constexpr const char* kLog = "Mods (port-only): sound ";

// The power of `frequency` Hz in the left channel of 48 kHz stereo frames
// (Goertzel), relative to the window's length.
double tone_power(const std::vector<std::int16_t>& out, std::size_t first, std::size_t count,
                  double frequency) {
    const double w = 2 * std::numbers::pi * frequency / 48000.0;
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double s = out[2 * i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(count);
}

class ModAudioTools : public shost_test::SoundHostDisc {
protected:
    void TearDown() override { mods::install_mod_set(nullptr); }

    // Writes the scenario's mod folders and archives into a mods folder,
    // scans it and installs the set; the mods log's lines are kept.
    void install(const std::string& scenario) {
        const std::filesystem::path folder = mods_dir_.path() / scenario;
        for (std::size_t i = 0; i < fixtures::kBlobCount; ++i) {
            const std::string name = fixtures::kBlobs[i].name;
            if (!name.starts_with(scenario + "/")) continue;
            disc_test::write_file(folder / name.substr(scenario.size() + 1), fixtures::blob(name));
        }
        std::vector<std::string> scan_log;
        std::unique_ptr<mods::ModSet> set = mods::scan_mods(folder, scan_log, {});
        ASSERT_NE(set, nullptr);
        ASSERT_FALSE(set->is_empty()) << ::testing::PrintToString(scan_log);
        auto lines = log_;
        mods::install_mod_set(std::shared_ptr<mods::ModSet>(std::move(set)),
                              [lines](const std::string& line) { lines->push_back(line); });
    }

    GameSoundHog table(const std::string& hog) {
        GameSoundHog request;
        request.path = hog;
        return host_->hog_member_table(request);
    }
    // Loads member `index` of ARMS.HOG (0: SHARED.BNK, 1: WEPS.BNK) and
    // returns the sound-RAM address of its body.
    std::uint32_t load(std::size_t index) {
        const GameSoundHog arms = table("GAMEDATA\\TEST\\ARMS.HOG");
        head_ = host_->call_sound_library(
            lib::kLoadBank, {arms.first_sector, arms.header_size + arms.member_offsets.at(index)});
        return host_->sample_regions().at(head_).address;
    }
    // The blocks installed over sample `number` of SHARED.BNK, or empty.
    std::vector<std::uint8_t> overlay(std::uint32_t address, std::size_t number) {
        const audio::BankSample sample =
            audio::parse_bank_file(shost_test::shared_bank()).at(number);
        const auto& overlays = host_->voices().overlays();
        const auto found = overlays.find(address + sample.body_offset);
        return found == overlays.end() ? std::vector<std::uint8_t>() : *found->second;
    }
    // Plays sound `name` of the bank last loaded at its own note and renders
    // half a second; `speed_` is the sounding voice's playback rate over the
    // 22,050 Hz of SHARED.BNK's samples (its pitch register: 4096 plays
    // 48 kHz).
    std::vector<std::int16_t> play(const char* name) {
        attach_manager();
        manager_->initialize();
        std::vector<std::uint32_t> args = {head_, head_};
        char padded[16] = {};
        std::snprintf(padded, sizeof padded, "%s", name);
        for (int i = 0; i < 4; ++i) {
            std::uint32_t word = 0;
            for (int b = 0; b < 4; ++b)
                word |= std::uint32_t{static_cast<std::uint8_t>(padded[4 * i + b])} << (8 * b);
            args.push_back(word);
        }
        for (const std::uint32_t w : {1024u, 0u, 0u, 0u, 7u}) args.push_back(w);
        host_->call_sound_library(lib::kPlay, args);
        host_->call_sound_library(lib::kSync, {});
        std::vector<std::int16_t> out;
        host_->render(480, out);
        speed_ = 0;
        for (std::size_t core = 0; core < 2; ++core)
            for (std::size_t v = 0; v < audio::NlarVoices::kVoicesPerCore; ++v)
                if (host_->voices().voice(core, v).phase != 0)
                    speed_ = host_->voices().voice(core, v).pitch * 48000.0 / 4096 / 22050;
        host_->render(23520, out);
        return out;
    }
    // The host's line on the replaced samples of the last load.
    std::string bank_line() {
        for (const std::string& line : messages())
            if (line.starts_with("bank ")) return line;
        return {};
    }
    std::uint32_t stream_sector(std::size_t member) {
        return sector_of(kStreams) + 1 + static_cast<std::uint32_t>(member);
    }

    disc_test::TempDir mods_dir_;
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::uint32_t head_ = 0;
    double speed_ = 0;
};

TEST_F(ModAudioTools, SamplesFromAFolderAndAnArchiveEqualTheModel) {
    install("replace");
    const std::uint32_t address = load(0);
    // BANG's sample through the archive's manifest, cut to the disc's 100
    // blocks; LOOP's keeps the file's length; sample 2 from the folder at 50%,
    // padded to 20 blocks.
    EXPECT_EQ(overlay(address, 0), fixtures::blob("model/bang100.adpcm"));
    EXPECT_EQ(overlay(address, 1), fixtures::blob("model/loop.adpcm"));
    EXPECT_EQ(overlay(address, 2), fixtures::blob("model/click50.adpcm"));
    const std::string shared = kLog + std::string(kShared);
    const std::string loose = " refused (the bank has 3 samples, numbered from 0); not played";
    EXPECT_EQ(*log_,
              (std::vector<std::string>{
                  shared + "/1234567 <- DIRMOD (1234567.wav)" + loose,
                  shared + "/3 <- DIRMOD (3.wav)" + loose,
                  shared + "/0 <- ZIPMOD (bang.wav, audio_overrides SHARED.BNK/BANG): 44100 Hz "
                           "x2 0.20 s -> bank sample 22050 Hz x1 0.13 s, 100 ADPCM blocks (the "
                           "original's length); the sample is shared: BOOM play it too",
                  shared + "/1 <- ZIPMOD (loop.wav, audio_overrides SHARED.BNK/LOOP): 32000 Hz "
                           "x1 0.25 s -> bank sample 22050 Hz x1 0.25 s, 197 ADPCM blocks (a "
                           "looping sample: its own length, looped whole)",
                  shared + "/2 <- DIRMOD (2.wav, volume 50%): 44100 Hz x1 0.01 s -> bank "
                           "sample 22050 Hz x1 0.03 s, 20 ADPCM blocks (the original's length)",
              }));
    EXPECT_EQ(bank_line(), "bank " + std::string(kShared) +
                               ": 3 of 3 samples replaced by mods (port-only, sound RAM 0x" +
                               hex(address) + ")");
    // The replacements play at the rate they were converted to: BOOM the
    // file's 300 and 450 Hz, LOOP its 500 Hz, not the disc's 220.5 Hz.
    const struct {
        const char* sound;
        std::vector<double> heard;
    } plays[] = {{"BOOM", {300, 450}}, {"LOOP", {500}}};
    for (const auto& p : plays) {
        SCOPED_TRACE(p.sound);
        const std::vector<std::int16_t> out = play(p.sound);
        EXPECT_NEAR(speed_, 1.0, 0.001);
        for (const double hertz : p.heard)
            EXPECT_GT(tone_power(out, 480, 9600, hertz), 100 * tone_power(out, 480, 9600, 220.5));
    }
}

TEST_F(ModAudioTools, ATargetPastTheFortySamplesIsReportedOnce) {
    install("replace");
    const std::uint32_t first = load(1);
    load(1);
    EXPECT_EQ(*log_, std::vector<std::string>{kLog + std::string(kWeps) +
                                              " <- ZIPMOD (click.wav, audio_overrides WEPS.BNK/"
                                              "99): no sample of this bank is numbered or played "
                                              "by that name; nothing replaced in it"});
    EXPECT_TRUE(host_->voices().overlays().empty());
    EXPECT_NE(first, 0u);
}

TEST_F(ModAudioTools, TheModsVolumeScalesTheSample) {
    const struct {
        const char* scenario;
        const char* model;
        const char* label;
    } cases[] = {
        {"volume50", "model/bang50.adpcm", "/0 <- HALF (0.wav, volume 50%)"},
        {"volume400", "model/bang400.adpcm",
         "/0 <- LOUD (bang.wav, audio_overrides SHARED.BNK/0, volume 400%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        SetUp();
        log_->clear();
        install(c.scenario);
        const std::uint32_t address = load(0);
        EXPECT_EQ(overlay(address, 0), fixtures::blob(c.model));
        // Through its number, not a sound's name: no shared clause.
        EXPECT_EQ(*log_, std::vector<std::string>{
                             kLog + std::string(kShared) + c.label +
                             ": 44100 Hz x2 0.20 s -> bank sample 22050 Hz x1 0.13 s, 100 "
                             "ADPCM blocks (the original's length)"});
        TearDown();
    }
}

TEST_F(ModAudioTools, StreamsFromTheArchiveEqualTheModel) {
    // Installed before the streams' HOG is read, the replacements are
    // decoded at load; installed after, they are decoded as they play.
    const std::string music_line = kLog + std::string(kStreams) +
                                   "/MUSIC.QSN <- ZIPMOD (theme.ogg, audio_overrides MUSIC.QSN): ";
    const std::string speech_line =
        kLog + std::string(kStreams) + "/SPEECH.QSN <- ZIPMOD (SPEECH.QSN.wav): ";
    const struct {
        bool preloaded;
        std::vector<std::string> lines;
    } cases[] = {
        {true,
         {music_line + "decoded at load -> 48000 Hz x1 0.50 s (a looping stream: its own length)",
          speech_line + "decoded at load -> 48000 Hz x1 0.06 s (the original's length)"}},
        {false,
         {music_line + "44100 Hz x2 0.50 s -> 48000 Hz x1 0.50 s (a looping stream: its own "
                       "length)",
          speech_line + "22050 Hz x1 0.10 s -> 48000 Hz x1 0.06 s (the original's length)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preloaded);
        SetUp();
        log_->clear();
        if (c.preloaded) install("replace");
        table("GAMEDATA\\TEST\\MODSTRM.HOG");
        if (c.preloaded) {
            EXPECT_EQ(messages().back(),
                      "GAMEDATA\\TEST\\MODSTRM.HOG: 2 mod stream(s) decoding at load");
            for (const char* member : {"MUSIC.QSN", "SPEECH.QSN"})
                host_->preloaded_streams().at(std::string(kStreams) + "/" + member).result.wait();
        } else {
            install("replace");
        }
        // The music loops over the Ogg file's own length; the speech is cut
        // to the disc's 2800 frames.
        host_->call_sound_library(lib::kStreamStart,
                                  {stream_sector(0), 0, 0, 0, 1024, 0, 3, 0, 0, 4, 1});
        host_->call_sound_library(lib::kStreamStart,
                                  {stream_sector(1), 0, 0, 0, 1024, 0, 3, 0, 0, 0, 2});
        const auto& streams = host_->host_streams();
        ASSERT_EQ(streams.size(), 2u);
        const audio::PcmClip& music = *streams.at(1).clip;
        const audio::PcmClip& speech = *streams.at(2).clip;
        EXPECT_EQ(*log_, c.lines);
        // Rendered: both clips summed at the streams' one gain (a centred
        // mono stream at full volume reaches each side at half), the music
        // looping past its end.
        std::vector<std::int16_t> out;
        host_->render(30000, out);
        EXPECT_EQ(speech.samples, fixtures::model_pcm("model/speech.pcm"));
        EXPECT_FALSE(speech.loops);
        const std::vector<std::int16_t> theme = fixtures::model_pcm("model/theme.pcm");
        ASSERT_EQ(music.samples.size(), theme.size());
        EXPECT_TRUE(music.loops);
        int worst = 0;
        for (std::size_t i = 0; i < theme.size(); ++i)
            worst = std::max(worst, std::abs(music.samples[i] - theme[i]));
        EXPECT_LE(worst, 4);  // our Vorbis decoder beside libvorbis
        const auto model = [&](std::size_t i) {
            double sum = music.samples[i % music.samples.size()];
            if (i < speech.samples.size()) sum += speech.samples[i];
            return sum;
        };
        double dot = 0, norm = 0;
        for (std::size_t i = 0; i < 30000; ++i) {
            dot += model(i) * out[2 * i];
            norm += model(i) * model(i);
        }
        const double gain = dot / norm;
        EXPECT_NEAR(gain, 0.5, 0.001);
        double rendered_worst = 0;
        for (std::size_t i = 0; i < 30000; ++i)
            for (int side = 0; side < 2; ++side)
                rendered_worst =
                    std::max(rendered_worst, std::abs(out[2 * i + side] - model(i) * gain));
        EXPECT_LE(rendered_worst, 1.0);
        // The mixer outlives the host: its sources go with the streams.
        host_->call_sound_library(lib::kReleaseStreams, {});
        TearDown();
    }
}

TEST_F(ModAudioTools, DamagedFilesBringTheDiscsSoundBackWithOneLine) {
    install("damaged");
    const std::uint32_t address = load(0);
    EXPECT_TRUE(overlay(address, 1).empty());
    load(0);
    EXPECT_TRUE(host_->voices().overlays().empty());
    const std::vector<std::int16_t> out = play("LOOP");
    EXPECT_NEAR(speed_, 1.0, 0.001);
    EXPECT_GT(tone_power(out, 480, 9600, 220.5), 100 * tone_power(out, 480, 9600, 500));
    // Streams: the preloads fail without a word; the first start logs the
    // refusal and plays the disc's stream, the second says nothing.
    table("GAMEDATA\\TEST\\MODSTRM.HOG");
    for (const char* member : {"MUSIC.QSN", "SPEECH.QSN"})
        host_->preloaded_streams().at(std::string(kStreams) + "/" + member).result.wait();
    for (int round = 0; round < 2; ++round) {
        const auto music = host_->clip(stream_sector(0), true);
        const auto speech = host_->clip(stream_sector(1), false);
        EXPECT_EQ(music->rate, 48000u);
        EXPECT_EQ(music->frames(), 28u * 50);
        EXPECT_EQ(speech->frames(), 28u * 100);
    }
    EXPECT_EQ(*log_, (std::vector<std::string>{
                         kLog + std::string(kShared) +
                             "/1 <- BROKEN (bad.ogg, audio_overrides SHARED.BNK/LOOP) refused "
                             "(Ogg: page CRC mismatch at byte 0); the disc's sample is played",
                         kLog + std::string(kStreams) +
                             "/MUSIC.QSN <- BROKEN (bad.ogg, audio_overrides MUSIC.QSN) refused "
                             "(Ogg: page CRC mismatch at byte 0); the disc's stream is played",
                         kLog + std::string(kStreams) +
                             "/SPEECH.QSN <- BROKEN (SPEECH.QSN.wav) refused (WAV: unsupported "
                             "sample format 85 / 16 bit); the disc's stream is played",
                     }));
}

}  // namespace
}  // namespace tovik::sound_host_cases

#endif  // TOVIK_HAVE_MOD_AUDIO_FIXTURES
