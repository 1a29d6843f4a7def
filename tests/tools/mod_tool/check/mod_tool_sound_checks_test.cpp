// The disc sound catalogue, the audio_overrides check, the sounds/ file
// inspection and check-sounds, on an xorriso disc of streams and banks the
// sound format tests' writers write, with WAV from sox and Ogg from oggenc.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "check_fixture.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "mod_resolve.h"
#include "mod_tool_sound_checks.h"
#include "mod_tool_validate.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace mod_tool_sound_checks_test {

using namespace tovik;
using namespace tovik::mod_tool;
namespace fs = std::filesystem;
using check_test::Bytes;

// Runs the sound checks against a small disc image and a mod folder built afresh for each fixture
// test, and compares their printed reports with the expected text. The first test needs no disc:
// it pins how one sound is described. The fixture then generates the disc archives and a mod named
// snd whose files and manifest lines are meant to be accepted, refused or partly overridden. Its
// tests pass the same options to check_sounds and validate_mods, and use a build counter to show
// when the disc catalogue is made. The last two replace parts of the mod with oversized or
// overlong audio.
TEST(DiscSoundCatalogue, DescriptionsOfStreamsAndSamples) {
    struct Case {
        DiscSound sound;
        const char* text;
    };
    // Seconds are frames divided by rate, to two decimals: 33068 / 22050 gives 1.50, 56000 / 44100
    // gives 1.27, and 28 / 22050 is about 0.001, so a very short sample reads 0.00 s. The two
    // flags after the frame count mark a bank sample and a looping one. Six channels read as
    // multi-channel, not as a number.
    const std::vector<Case> cases = {
        {{"A/L.BNK/0", 22050, 1, 33068, true, true, {}}, "22050 Hz mono bank sample, looping, 1.50 s"},
        {{"A/L.BNK/1", 22050, 1, 28, true, false, {}}, "22050 Hz mono bank sample, 0.00 s"},
        {{"A/S.VPK", 44100, 2, 56000, false, false, {}}, "44100 Hz stereo stream, 1.27 s"},
        {{"A/M.VPK", 48000, 6, 96000, false, false, {}}, "48000 Hz multi-channel stream, 2.00 s"},
    };
    for (const Case& k : cases) EXPECT_EQ(describe_disc_sound(k.sound), k.text);
}

// Each test gets its own disc and mods folder, so a test may add files or rewrite the manifest
// without touching the others. The expected texts below depend on the exact names, rates and
// lengths set here.
class SoundChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once and gtest then leaves the test body out, so no test
        // meets an unset disc path.
        if (!disc_test::iso_tools_available() || !disc_test::tool_on_path("sox") ||
            !disc_test::tool_on_path("oggenc")) {
            GTEST_SKIP() << "xorriso, isoinfo, sox or oggenc missing";
        }
        const auto files = dir.path() / "sound";
        std::filesystem::create_directories(files);
        // The script writes the stream and bank files that file() reads back for the image, so it
        // has to finish before make_iso is called.
        disc_test::run_command(std::string("/usr/bin/python3 '") + TOVIK_CHECK_TEST_SOURCE_DIR +
                               "/sound_disc_files.py' '" + files.string() + "'");
        const auto file = [&](const char* name) { return disc_test::read_file(files / name); };
        using disc_test::make_hog;
        // The same bank sits in two levels, so a name such as WEPS.BNK/0 can mean two disc sounds.
        // SHOT.qsn is stored with a lower-case ending but is expected as SHOT.QSN in the reports.
        // JUNK.BNK is 64 equal bytes and MINSK's SNDQSN.HOG 30 equal bytes: neither is a real
        // container, and the catalogue has to pass over both without failing.
        disc = disc_test::make_iso(
            dir.path(), "snd",
            {{"ZMEDIA/MUSIC.HOG", make_hog({{"TRACK1.VPK", file("TRACK1.VPK")}})},
             {"GAMEDATA/TOKYO/SND.HOG",
              make_hog({{"WEPS.BNK", file("WEPS.BNK")}, {"SHOT.qsn", file("SHOT.qsn")},
                        {"SHORT.QSN", file("SHORT.QSN")}, {"JUNK.BNK", Bytes(64, 3)}})},
             {"GAMEDATA/MINSK/SND.HOG", make_hog({{"WEPS.BNK", file("WEPS.BNK")}})},
             {"GAMEDATA/MINSK/SNDQSN.HOG", Bytes(30, 1)},
             {"ZMEDIA/EXTRA.HOG", make_hog({{"E.QSN", file("SHOT.qsn")}})}});
        mods = dir.path() / "mods";
        const auto m = mods / "snd";
        // The five overrides cover different ways to name a sound: a bank sound's name (THIRD), a
        // bank and sample number without the archive, a name that is not on the disc, a full disc
        // path, and a bare stream name. The 150 percent volume applies to the whole mod, so it
        // turns up in each accepted line.
        check_test::put_text(m / "manifest.txt",
                             "name=snd\naudio_volume=150\naudio_overrides=THIRD=a.wav, "
                             "WEPS.BNK/0=b.ogg, NOPE=a.wav, ZMEDIA/EXTRA.HOG/E.QSN=a.wav, "
                             "SHOT.QSN=a.wav\n");
        sox(m / "a.wav", "-r 44100 -c 2", "0.5");
        sox(m / "b.wav", "-r 32000 -c 1", "0.25");
        // Encodes b.wav, which must exist by now; it serves as the encoder's input and is removed
        // afterwards, leaving b.ogg as the file the manifest names.
        disc_test::run_command("oggenc -Q -o '" + (m / "b.ogg").string() + "' '" +
                               (m / "b.wav").string() + "'");
        std::filesystem::remove(m / "b.wav");
        const auto s = m / "sounds";
        // One second replaces a stream of about 0.01 s at another rate, so the report has to
        // mention both the resampling to 22050 Hz and the cut. The SHOT.QSN override names this
        // same sound and loses to this file.
        sox(s / "GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.wav", "-r 8000 -c 1", "1");
        // Two channels go into a mono bank sample, so accepting this file includes a downmix. It
        // also takes TOKYO's sample 0 away from the WEPS.BNK/0 override, leaving that override
        // just the MINSK copy.
        sox(s / "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0.wav", "-r 22050 -c 2", "0.1");
        std::filesystem::create_directories(s / "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK");
        // Sample 1 is the looping one, and its replacement keeps its own length instead of being
        // cut. The input is a.wav, so that file must have been made first; the 0.50 s and 44100 Hz
        // x2 in the report come from it.
        disc_test::run_command("oggenc -Q -o '" + (s / "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1.ogg").string() +
                               "' '" + (m / "a.wav").string() + "'");
        // The bank holds samples 0 to 2, so 7 is out of range.
        sox(s / "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/7.wav", "-r 22050 -c 1", "0.1");
        // FIRST is a real sound name in this bank, but a sounds/ file has to give the sample
        // number; names work in audio_overrides, as THIRD does.
        sox(s / "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/FIRST.wav", "-r 22050 -c 1", "0.1");
        sox(s / "GAMEDATA/TOKYO/SND.HOG/JUNK.BNK/0.wav", "-r 22050 -c 1", "0.1");
        // The disc does hold this stream, so the refusal must come from the file's content, whose
        // first bytes are neither a WAV nor an Ogg header.
        check_test::put_text(s / "ZMEDIA/MUSIC.HOG/TRACK1.VPK.wav", "RIFX not a sound");
    }

    // Writes a 16-bit, 440 Hz sine of the given length, using sox's null input. The format string
    // is placed before the output path, so its rate and channel options describe the file written.
    // Missing parent folders are created, which lets SetUp name deep sounds/ paths directly.
    static void sox(const std::filesystem::path& path, const std::string& format,
                    const std::string& seconds) {
        std::filesystem::create_directories(path.parent_path());
        disc_test::run_command("sox -n " + format + " -b 16 '" + path.string() +
                               "' synth " + seconds + " sine 440");
    }

    // 1801 s of silence at 1000 Hz mono, as sox writes it (sox's synth of
    // that length takes seconds).
    static void half_an_hour_and_a_second(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        // The null input never ends, so trim sets the length. At 1000 Hz, one channel and 16 bits
        // the samples take about 3.6 MB, far under the size cap, so a refusal of this file can
        // only be about its length.
        disc_test::run_command("sox -n -r 1000 -c 1 -b 16 '" + path.string() + "' trim 0 1801");
    }

    Options options(const std::string& match = "") const {
        Options o;
        o.command = "check-sounds";
        o.iso = disc;
        o.mods = mods;
        // The folder "none" is never created, so the run finds no settings file and cannot pick up
        // the settings of the machine it runs on.
        o.settings = dir.path() / "none" / "settings.txt";
        o.match = match;
        return o;
    }

    test::TempDir dir;
    // Both paths are filled in by SetUp after the tool check; a skipped test leaves them empty.
    std::filesystem::path disc;
    std::filesystem::path mods;
};

TEST_F(SoundChecks, CatalogueHoldsStreamsAndSamplesOfTheScannedArchives) {
    disc_test::OpenImage image(disc);
    // EXTRA.HOG is passed by name and its stream is expected in the result. NONE.HOG is not on the
    // disc and must add no row and raise no error.
    const std::vector<DiscSound> catalogue =
        build_sound_catalogue(image.image, {"ZMEDIA/EXTRA.HOG", "ZMEDIA/MUSIC.HOG", "ZMEDIA/NONE.HOG"});
    std::vector<std::string> lines;
    for (const DiscSound& s : catalogue) {
        std::string names;
        for (const std::string& n : s.sounds) names += " " + n;
        lines.push_back(s.key + " " + describe_disc_sound(s) + names);
    }
    // MINSK comes before TOKYO and GAMEDATA before ZMEDIA. Inside TOKYO's archive the bank
    // precedes SHOT.QSN, which is the archive's member order and not the alphabetical one.
    // SHORT.QSN, JUNK.BNK and SNDQSN.HOG give no rows. Sample 0 carries two names because two bank
    // sounds play it.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0 44100 Hz mono bank sample, 0.00 s FIRST #4",
                         "GAMEDATA/MINSK/SND.HOG/WEPS.BNK/1 48000 Hz mono bank sample, looping, 0.00 s SIXTEEN_CHARS_AB",
                         "GAMEDATA/MINSK/SND.HOG/WEPS.BNK/2 96000 Hz mono bank sample, 0.00 s THIRD",
                         "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0 44100 Hz mono bank sample, 0.00 s FIRST #4",
                         "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1 48000 Hz mono bank sample, looping, 0.00 s SIXTEEN_CHARS_AB",
                         "GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2 96000 Hz mono bank sample, 0.00 s THIRD",
                         "GAMEDATA/TOKYO/SND.HOG/SHOT.QSN 22050 Hz mono stream, 0.01 s",
                         "ZMEDIA/EXTRA.HOG/E.QSN 22050 Hz mono stream, 0.01 s",
                         "ZMEDIA/MUSIC.HOG/TRACK1.VPK 44100 Hz stereo stream, 1.27 s"}));
    // 84 frames at 44100 Hz last about 0.002 s and print as 0.00 s, so the text above could not
    // reveal a wrong count; the number is compared directly.
    EXPECT_EQ(catalogue[0].frames, 84u);
    EXPECT_EQ(catalogue.back().frames, 56000u);
    EXPECT_EQ(catalogue.back().channels, 2u);
}

TEST_F(SoundChecks, CheckSoundsJudgesEveryReplacementAndBuildsTheCatalogueOnce) {
    std::ostringstream out;
    // The counter is not reset between tests in one process, so the tests compare it with its
    // value from just before the call.
    const std::uint64_t builds = sound_catalogue_builds();
    // One refused entry is enough for a return value of 1, even with others accepted.
    EXPECT_EQ(check_sounds(options(), out), 1);
    EXPECT_EQ(sound_catalogue_builds(), builds + 1);
    const std::string t = "GAMEDATA/TOKYO/SND.HOG/";
    // The seven sounds/ files come first, sorted by key, then the five overrides in manifest
    // order. Named counts the disc sounds an override matches, supplied those it really replaces:
    // WEPS.BNK/0 matches both levels, but TOKYO's copy comes from the sounds/ file, so 2 named and
    // 1 supplied. An override left with 0 supplied still counts as accepted. The shared notes
    // appear because FIRST and #4 play the same sample, while THIRD has its sample to itself.
    // Refused are JUNK.BNK/0, 7, FIRST, TRACK1.VPK and NOPE, which makes 5 of 12.
    EXPECT_EQ(out.str(),
              "refused: " + t + "JUNK.BNK/0 <- snd (0.wav): the disc's " + t +
                  "JUNK.BNK is not a sound bank\n"
                  "accepted: " + t + "SHOT.QSN <- snd (SHOT.QSN.wav): 8000 Hz x1, 1.00 s -> the "
                  "original's 22050 Hz x1; 1.00 s against the original's 0.01 s (a stream the game "
                  "does not loop is cut / padded to the original's length); volume 150%\n"
                  "accepted: " + t + "WEPS.BNK/0 <- snd (0.wav): 22050 Hz x2, 0.10 s -> bank sample "
                  "0 at 44100 Hz mono; 0.00 s against the original's 0.00 s (cut / padded to the "
                  "original's length); sounds: FIRST #4; volume 150%\n"
                  "accepted: " + t + "WEPS.BNK/1 <- snd (1.ogg): 44100 Hz x2, 0.50 s -> bank sample "
                  "1 at 48000 Hz mono; 0.50 s against the original's 0.00 s (a looping sample: its "
                  "own length, looped whole); sounds: SIXTEEN_CHARS_AB; volume 150%\n"
                  "refused: " + t + "WEPS.BNK/7 <- snd (7.wav): the disc's " + t +
                  "WEPS.BNK has 3 samples, numbered from 0 (7 is not one)\n"
                  "refused: " + t + "WEPS.BNK/FIRST <- snd (FIRST.wav): the disc's " + t +
                  "WEPS.BNK has 3 samples, numbered from 0 (FIRST is not one)\n"
                  "refused: ZMEDIA/MUSIC.HOG/TRACK1.VPK <- snd (TRACK1.VPK.wav): not a WAV or Ogg "
                  "Vorbis file\n"
                  "accepted: audio_overrides THIRD <- snd (a.wav): 44100 Hz x2, 0.50 s, volume 150% "
                  "-> 2 disc sound(s) named, 2 supplied: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/2 (96000 Hz "
                  "mono bank sample, 0.00 s); " + t + "WEPS.BNK/2 (96000 Hz mono bank sample, 0.00 s) "
                  "(fitted to 96000 Hz x1)\n"
                  "accepted: audio_overrides WEPS.BNK/0 <- snd (b.ogg): 32000 Hz x1, 0.25 s, volume "
                  "150% -> 2 disc sound(s) named, 1 supplied: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0 "
                  "(44100 Hz mono bank sample, 0.00 s) (fitted to 44100 Hz x1)\n"
                  "  note: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0: the sample is shared: FIRST, #4 play "
                  "it too (replaced for them as well)\n"
                  "  note: " + t + "WEPS.BNK/0: the sample is shared: FIRST, #4 play it too "
                  "(replaced for them as well)\n"
                  "  note: 1 named sound(s) come from snd's sounds/" + t + "WEPS.BNK/0 instead: " +
                  t + "WEPS.BNK/0\n"
                  "refused: audio_overrides NOPE <- snd (a.wav): names no sound on the disc (no QSN "
                  "/ VPK member, bank sample or bank sound of that name in the music, SNDQSN and "
                  "level SND HOGs)\n"
                  "accepted: audio_overrides ZMEDIA/EXTRA.HOG/E.QSN <- snd (a.wav): 44100 Hz x2, "
                  "0.50 s, volume 150% -> 1 disc sound(s) named, 1 supplied: ZMEDIA/EXTRA.HOG/E.QSN "
                  "(22050 Hz mono stream, 0.01 s) (fitted to 22050 Hz x1)\n"
                  "accepted: audio_overrides SHOT.QSN <- snd (a.wav): 44100 Hz x2, 0.50 s, volume "
                  "150% -> 1 disc sound(s) named, 0 supplied (fitted to 22050 Hz x1)\n"
                  "  note: 1 named sound(s) come from snd's sounds/" + t + "SHOT.QSN instead: " + t +
                  "SHOT.QSN\n"
                  "12 sound(s): 7 accepted, 5 refused\n");
}

TEST_F(SoundChecks, MatchInLowerCaseAndNoCatalogueWithoutAudioEntries) {
    std::ostringstream out;
    const std::uint64_t builds = sound_catalogue_builds();
    // The filter ignores case and looks at the entry's own key: the SHOT.QSN override resolves to
    // this very stream, but its key lacks the tokyo part, so one entry remains.
    EXPECT_EQ(check_sounds(options("tokyo/snd.hog/shot"), out), 0);
    // A sounds/ file already gives its full disc path and needs no name lookup, so the catalogue
    // must not be built for it.
    EXPECT_EQ(sound_catalogue_builds(), builds);
    EXPECT_EQ(out.str().substr(0, 9), "accepted:");
    EXPECT_TRUE(out.str().ends_with("\n1 sound(s): 1 accepted, 0 refused\n")) << out.str();

    std::ostringstream none;
    // A filter that matches nothing is no failure: the summary line is still printed and the
    // result is 0.
    EXPECT_EQ(check_sounds(options("nothing at all"), none), 0);
    EXPECT_EQ(none.str(), "0 sound(s): 0 accepted, 0 refused\n");
}

TEST_F(SoundChecks, ValidatePrintsAudioLinesAndRefusalsWithOneCatalogue) {
    Options o = options();
    o.command = "validate";
    std::ostringstream out;
    const std::uint64_t builds = sound_catalogue_builds();
    EXPECT_EQ(validate_mods(o, out), 1);
    EXPECT_EQ(sound_catalogue_builds(), builds + 1);
    // Unlike check-sounds, validate prints no line for an accepted sounds/ file, so SHOT.QSN,
    // WEPS.BNK/0 and WEPS.BNK/1 are missing here although they count among the 12. The fully
    // displaced SHOT.QSN override becomes the one warning. The four notes are two for the shared
    // sample, one per level, and two for sounds that the mod's own sounds/ files supply.
    EXPECT_EQ(out.str(),
              "Mods folder " + fs::absolute(o.mods).string() + ": 1 enabled mod(s)\n"
              "  mod snd \"snd\" priority 0: 12 file(s)\n"
              "  snd: audio volume 150% (audio_volume=)\n"
              "Checking 12 entries against the disc\n"
              "  ERROR: sounds/GAMEDATA/TOKYO/SND.HOG/JUNK.BNK/0 <- snd: refused (the disc's GAMEDATA/TOKYO/SND.HOG/JUNK.BNK is not a sound bank)\n"
              "  ERROR: sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/7 <- snd: refused (the disc's GAMEDATA/TOKYO/SND.HOG/WEPS.BNK has 3 samples, numbered from 0 (7 is not one))\n"
              "  ERROR: sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/FIRST <- snd: refused (the disc's GAMEDATA/TOKYO/SND.HOG/WEPS.BNK has 3 samples, numbered from 0 (FIRST is not one))\n"
              "  ERROR: sounds/ZMEDIA/MUSIC.HOG/TRACK1.VPK <- snd: refused (not a WAV or Ogg Vorbis file)\n"
              "  audio_overrides THIRD <- snd: 44100 Hz x2, 0.50 s, volume 150% -> 2 disc sound(s) named, 2 supplied: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/2 (96000 Hz mono bank sample, 0.00 s); GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2 (96000 Hz mono bank sample, 0.00 s) (fitted to 96000 Hz x1)\n"
              "  audio_overrides WEPS.BNK/0 <- snd: 32000 Hz x1, 0.25 s, volume 150% -> 2 disc sound(s) named, 1 supplied: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0 (44100 Hz mono bank sample, 0.00 s) (fitted to 44100 Hz x1)\n"
              "  note: audio_overrides WEPS.BNK/0 <- snd: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0: the sample is shared: FIRST, #4 play it too (replaced for them as well)\n"
              "  note: audio_overrides WEPS.BNK/0 <- snd: GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0: the sample is shared: FIRST, #4 play it too (replaced for them as well)\n"
              "  note: audio_overrides WEPS.BNK/0 <- snd: 1 named sound(s) come from snd's sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0 instead: GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0\n"
              "  ERROR: audio_overrides NOPE <- snd: refused (names no sound on the disc (no QSN / VPK member, bank sample or bank sound of that name in the music, SNDQSN and level SND HOGs))\n"
              "  audio_overrides ZMEDIA/EXTRA.HOG/E.QSN <- snd: 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 1 supplied: ZMEDIA/EXTRA.HOG/E.QSN (22050 Hz mono stream, 0.01 s) (fitted to 22050 Hz x1)\n"
              "  audio_overrides SHOT.QSN <- snd: 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 0 supplied (fitted to 22050 Hz x1)\n"
              "  warning: audio_overrides SHOT.QSN <- snd: unused, every sound it names comes from another entry\n"
              "  note: audio_overrides SHOT.QSN <- snd: 1 named sound(s) come from snd's sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN instead: GAMEDATA/TOKYO/SND.HOG/SHOT.QSN\n"
              "Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the CPU), 12 sound(s), 0 movie(s), 0 file(s), 0 data field(s)\n"
              "validate: 5 error(s), 1 warning(s), 4 note(s)\n");
}

// check-sounds holds a sounds/ file to what the game reads: at most the
// game's 1 GiB for a sound, and half an hour for a looping sample's
// replacement (the game converts and holds a looping one whole). Both are
// refused with the game's own reasons instead of accepted.
TEST_F(SoundChecks, ASoundsFileTheGameRefusesForItsSizeOrItsLoopIsRefused) {
    // SetUp puts no sounds/ files under MINSK, so the filter below selects just the two written
    // here. The overrides that reach MINSK sounds are left out, as their keys do not contain the
    // word.
    const fs::path bank = mods / "snd/sounds/GAMEDATA/MINSK/SND.HOG/WEPS.BNK";
    // This call comes first because it also creates the folder; the ofstream below would not, and
    // 0.wav would silently fail to open.
    half_an_hour_and_a_second(bank / "1.wav");
    {
        // A sparse file one byte past the cap: its size alone refuses it.
        std::ofstream big(bank / "0.wav", std::ios::binary);
        // Seeking to offset 1073741824 and writing one byte gives a size of 1073741825. The inner
        // block closes the stream, so the full size is on disk before the check looks at it.
        big.seekp(static_cast<std::streamoff>(mods::kModAudioCap));
        big.put(0);
    }
    std::ostringstream out;
    EXPECT_EQ(check_sounds(options("MINSK"), out), 1);
    // The big file holds nothing but zeros and is no WAV either, yet the size is the reason given,
    // so the size test must come before the format test. The order of the two lines follows the
    // sample numbers.
    EXPECT_EQ(
        out.str(),
        "refused: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/0 <- snd (0.wav): Mod file too large: " +
            (bank / "0.wav").string() +
            " (1073741825 bytes, more than the 1073741824 its use reads)\n"
            "refused: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/1 <- snd (1.wav): the file lasts 1801.00 s, "
            "longer than the 1800 s a looping sound may last\n"
            "2 sound(s): 0 accepted, 2 refused\n");
}

// The same long file named by an audio_overrides line for the looping
// sample's name: the game plays the disc's sample, so it is not counted as
// supplied, and a note says why.
TEST_F(SoundChecks, AnOverrideTooLongForTheLoopingSampleItNamesIsNotCountedAsSupplied) {
    // Replaces SetUp's manifest, dropping its overrides and its volume, which is why the expected
    // line says 100%.
    check_test::put_text(mods / "snd/manifest.txt",
                         "name=snd\naudio_overrides=SIXTEEN_CHARS_AB=long.wav\n");
    half_an_hour_and_a_second(mods / "snd/long.wav");
    std::ostringstream out;
    check_sounds(options("SIXTEEN"), out);
    // The name stands for sample 1 in both levels, and neither is supplied: TOKYO's already has
    // SetUp's 1.ogg under sounds/, which goes before an override, and MINSK's loops and so refuses
    // 1801 s. The entry itself remains accepted, since the file is readable and the name exists.
    EXPECT_NE(
        out.str().find(
            "accepted: audio_overrides SIXTEEN_CHARS_AB <- snd (long.wav): 1000 Hz x1, 1801.00 s, "
            "volume 100% -> 2 disc sound(s) named, 0 supplied"),
        std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(
                  "  note: GAMEDATA/MINSK/SND.HOG/WEPS.BNK/1: refused by the game for this looping "
                  "sample (the file lasts 1801.00 s, longer than the 1800 s a looping sound may "
                  "last); the disc's sample plays\n"),
              std::string::npos)
        << out.str();
}

}  // namespace mod_tool_sound_checks_test
