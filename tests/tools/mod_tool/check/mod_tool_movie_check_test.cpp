// The movie override check on an xorriso disc whose ZMOVIES.HOG holds MVX
// movies written around MPEG-2 streams that ffmpeg encodes; replacements
// from ffmpeg and sox, subtitles written as the game's .sub files.

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "mod_tool_movie_check.h"
#include "mvx_test_writer.h"
#include "mod_tool_validate.h"
#include "temp_dir.h"

namespace mod_tool_movie_check_test {

using namespace tovik;
using namespace tovik::mod_tool;
namespace fs = std::filesystem;
using check_test::Bytes;

// An MPEG-2 elementary stream of `pictures` pictures from ffmpeg.
Bytes mpeg2_stream(const std::filesystem::path& dir, const std::string& name, int pictures,
                   const std::string& rate, const std::string& aspect) {
    const auto path = dir / name;
    // The picture is always 64x48; -aspect sets just the display shape stored in the stream, so
    // "16:9" is later reported as 1.78:1 beside an unchanged size. -frames:v fixes the length
    // exactly, and -y lets ffmpeg replace a file without asking.
    disc_test::run_command("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=" +
                           rate + " -frames:v " + std::to_string(pictures) +
                           " -c:v mpeg2video -aspect " + aspect + " -f mpeg2video '" +
                           path.string() + "'");
    // The file also stays in `dir`: SetUp uses the bytes for the disc's movies and, for a mod's
    // own streams, ignores them and keeps the file.
    return disc_test::read_file(path);
}

// Wraps a video stream with a short constant sound: 4800 samples for each of two channels, 0.1 s
// at 48000 Hz. The sound is far shorter than the pictures used here, which the tests rely on being
// no reason for a warning. The same 512 goes to the header and to the blocks, so change them
// together.
Bytes mvx_of(const Bytes& video) {
    std::vector<std::int16_t> samples(2 * 4800, 100);
    Bytes audio = test::sshd_header(48000, 512);
    const Bytes blocks = test::pcm_blocks(samples, 512);
    audio.insert(audio.end(), blocks.begin(), blocks.end());
    return test::write_mvx(video, audio);
}

// Makes a disc of six movies and one mod whose seven overrides each show a different case. run()
// checks a single one; the last test sends them all through validate.
class MovieCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // ffmpeg and sox are needed as well as the disc tools, since the streams and sounds are
        // encoded anew for each test.
        if (!disc_test::iso_tools_available() || !disc_test::tool_on_path("ffmpeg") ||
            !disc_test::tool_on_path("sox")) {
            GTEST_SKIP() << "xorriso, isoinfo, ffmpeg or sox missing";
        }
        const auto work = dir.path() / "work";
        std::filesystem::create_directories(work);
        // 60 pictures at 30000/1001 a second last 2.002 s and 30 last 1.001 s, the "original 2.00
        // s" and "1.00 s" of the expected texts.
        const Bytes two_seconds = mvx_of(mpeg2_stream(work, "d60.m2v", 60, "30000/1001", "4:3"));
        const Bytes one_second = mvx_of(mpeg2_stream(work, "d30.m2v", 30, "30000/1001", "4:3"));
        // NOPE.MVX is left out of this archive on purpose: the manifest overrides it, and the
        // check must say that the disc has no such movie.
        disc = disc_test::make_iso(
            dir.path(), "mov",
            {{"ZMEDIA/ZMOVIES.HOG",
              disc_test::make_hog({{"INTRO.MVX", two_seconds}, {"OUTRO.MVX", one_second},
                                   {"CLIP.MVX", one_second}, {"BAD.MVX", one_second},
                                   {"MVXREP.MVX", two_seconds}, {"SAME.MVX", two_seconds}})}});
        mods = dir.path() / "mods";
        const auto m = mods / "mov";
        std::filesystem::create_directories(m);
        // The items of one movie are joined by '+', and the extension tells picture, sound and
        // subtitles apart. Keys are written without .MVX here but are listed with it, so tests ask
        // run() for "INTRO.MVX".
        check_test::put_text(m / "manifest.txt",
                             "name=mov\nmovie_overrides=INTRO=long.m2v+s.wav+t.sub, OUTRO=o.wav, "
                             "NOPE=long.m2v, CLIP=c.mp4, BAD=junk.m2v, MVXREP=r.mvx, "
                             "SAME=same.m2v+e.sub\n");
        // 90 pictures at 25 a second last 3.60 s, longer than the original, at another rate and
        // wider, so this one file brings out three notes.
        mpeg2_stream(m, "long.m2v", 90, "25", "16:9");
        // 66 pictures at 29.97 a second last 2.20 s, close enough to the original's 2.00 s for no
        // note.
        mpeg2_stream(m, "same.m2v", 66, "30000/1001", "4:3");
        // The raw stream is encoded in the work folder, so the mod holds just the finished MVX: 45
        // pictures, 1.50 s.
        check_test::put_file(m / "r.mvx",
                             mvx_of(mpeg2_stream(work, "r.m2v", 45, "30000/1001", "4:3")));
        // An MPEG-2 header begins with the bytes 0, 0, 1, which a run of 'x' never holds, so the
        // search for one comes to nothing.
        check_test::put_text(m / "junk.m2v", std::string(5000, 'x'));
        check_test::put_text(m / "c.mp4", "not looked at on this platform");
        // One second of mono sound under 3.60 s of picture: shorter than its movie, and in need of
        // both a new rate and a second channel. The next file is the opposite case, 3 s over a
        // movie of 1 s.
        disc_test::run_command("sox -n -r 22050 -c 1 -b 16 '" + (m / "s.wav").string() +
                               "' synth 1 sine 300");
        disc_test::run_command("sox -n -r 44100 -c 2 -b 16 '" + (m / "o.wav").string() +
                               "' synth 3 sine 300");
        // The two %FEED lines are what "2 feed(s)" counts. The e.sub below stops after its %INIT
        // part, so it has none and draws a warning.
        check_test::put_text(m / "t.sub",
                             "%INIT\nFONT=1\n%FEED ENGLISH\n00:00:10 00:01:00 PRINT CENTER\n"
                             "\"Hello\"\n%FEED FRENCH\n00:00:10 00:01:00 PRINT CENTER\n\"Salut\"\n");
        check_test::put_text(m / "e.sub", "%INIT\nFONT=1\n");
    }

    // Scans the mods anew, finds the override by kind and key and checks it against the disc. A
    // refused override leaves as an exception from check_movie_override, so a returned value means
    // that it was accepted, perhaps with warnings.
    MovieOverrideCheck run(const std::string& key) {
        const auto set = check_test::scan(mods);
        disc_test::OpenImage image(disc);
        for (const mods::EntryRow& entry : set->list_entries()) {
            if (entry.kind == "movies" && entry.key == key) {
                return check_movie_override(image.image, *set, entry);
            }
        }
        // A key the scan does not list throws its own text, so a mistyped key cannot pass for an
        // accepted override or for one of the expected refusals.
        throw std::runtime_error("no entry " + key);
    }

    test::TempDir dir;
    std::filesystem::path disc;
    std::filesystem::path mods;
};

// One override replaces picture, sound and subtitles, and its remarks are split: what the player
// will adapt goes to the notes, the missing sound to the warnings.
TEST_F(MovieCheck, AnMpeg2StreamLongerAndWiderWithItsOwnSoundAndSubtitles) {
    const MovieOverrideCheck check = run("INTRO.MVX");
    EXPECT_EQ(check.message,
              "picture long.m2v 64x48 25.000 fps, display 1.78:1, 90 pictures, 3.60 s (original "
              "2.00 s), sound s.wav 22050 Hz x1, 1.00 s (played at 48000 Hz stereo, volume 100%), "
              "subtitles t.sub (2 feed(s))");
    EXPECT_EQ(check.notes,
              (std::vector<std::string>{
                  "long.m2v: wider than 4:3: letterboxed in the 4:3 frame, drawn at its aspect in "
                  "the wide one",
                  "long.m2v: shown at the player's 29.97 pictures a second (25.000 fps: pictures "
                  "repeated)",
                  "the movie lasts 3.60 s against the original's 2.00 s: it ends (and the game goes "
                  "on) when its picture ends"}));
    EXPECT_EQ(check.warnings, (std::vector<std::string>{
                                  "s.wav: 1.00 s of sound under 3.60 s of picture (silence after it)"}));
    // These are the stream's stored sizes, not the 16:9 shape it is displayed in.
    EXPECT_EQ(check.width, 64);
    EXPECT_EQ(check.height, 48);
}

TEST_F(MovieCheck, SoundOnlyMvxAndSameLengthItems) {
    const MovieOverrideCheck outro = run("OUTRO.MVX");
    EXPECT_EQ(outro.message, "picture the disc's (original 1.00 s), sound o.wav 44100 Hz x2, "
                             "3.00 s (played at 48000 Hz stereo, volume 100%)");
    EXPECT_EQ(outro.warnings, (std::vector<std::string>{
                                  "o.wav: 3.00 s of sound under 1.00 s of picture (the rest is not "
                                  "played)"}));
    EXPECT_TRUE(outro.notes.empty());
    // With the disc's picture kept there is no replacement size to report, so the width is 0.
    EXPECT_EQ(outro.width, 0);

    const MovieOverrideCheck mvx = run("MVXREP.MVX");
    EXPECT_EQ(mvx.message, "picture r.mvx (MVX) 64x48, 45 pictures, 1.50 s (original 2.00 s), "
                           "sound the MVX's own");
    // The MVX is half a second shorter than the original and its sound lasts 0.1 s, yet neither is
    // remarked on: the notes and the sound warning seen for separate files do not arise for this
    // whole movie.
    EXPECT_TRUE(mvx.notes.empty());
    EXPECT_TRUE(mvx.warnings.empty());

    // 66 pictures at 29.97 against 60: 0.2 s apart, no note; a .sub without feeds.
    const MovieOverrideCheck same = run("SAME.MVX");
    EXPECT_EQ(same.message, "picture same.m2v 64x48 29.970 fps, display 1.33:1, 66 pictures, "
                            "2.20 s (original 2.00 s), sound the disc movie's, subtitles e.sub (0 "
                            "feed(s))");
    EXPECT_TRUE(same.notes.empty());
    EXPECT_EQ(same.warnings, (std::vector<std::string>{"e.sub: no subtitle feeds"}));
}

// Three reasons to refuse, found in different places: the key is not on the disc, the file's
// content is no MPEG-2 stream, and the file's type has no decoder. error_of hands back the
// exception's text, so the wording is part of the test.
TEST_F(MovieCheck, Refusals) {
    EXPECT_EQ(test::error_of([&] { run("NOPE.MVX"); }),
              "ZMEDIA/ZMOVIES.HOG has no movie NOPE.MVX (tovik_movie --list names them); it is "
              "never played");
    // BAD.MVX itself is a good movie on the disc; the refusal is about the replacement alone.
    EXPECT_EQ(test::error_of([&] { run("BAD.MVX"); }),
              "junk.m2v: no MPEG-2 sequence header in the stream's first MiB");
    // No platform movie decoder on this platform: the refusal the game's
    // player gives.
    EXPECT_EQ(test::error_of([&] { run("CLIP.MVX"); }),
              "c.mp4: this platform has no .mp4 movie decoder (research/MODDING.md \"Platform "
              "movie decoders\")");
}

// What run() throws as an exception becomes an ERROR line here, and the remaining movies are still
// checked.
TEST_F(MovieCheck, ValidatePrintsMovieLinesWarningsAndNotes) {
    Options o;
    o.command = "validate";
    o.iso = disc;
    o.mods = mods;
    o.settings = dir.path() / "none.txt";
    std::ostringstream out;
    // The three refusals make the result 1; the warnings and notes would leave it at 0.
    EXPECT_EQ(validate_mods(o, out), 1);
    // Movies come in key order, not in the manifest's, and each is followed by its warnings and
    // then its notes. The errors are BAD, CLIP and NOPE, the warnings one each for INTRO, OUTRO
    // and SAME, and the three notes all belong to INTRO. The "7 movie(s)" counts the refused ones
    // too.
    EXPECT_EQ(out.str(),
              "Mods folder " + fs::absolute(o.mods).string() + ": 1 enabled mod(s)\n"
              "  mod mov \"mov\" priority 0: 7 file(s)\n"
              "Checking 7 entries against the disc\n"
              "  ERROR: movie_overrides BAD.MVX <- mov: refused (junk.m2v: no MPEG-2 sequence header in the stream's first MiB); the disc's movie plays\n"
              "  ERROR: movie_overrides CLIP.MVX <- mov: refused (c.mp4: this platform has no .mp4 movie decoder (research/MODDING.md \"Platform movie decoders\")); the disc's movie plays\n"
              "  movie_overrides INTRO.MVX <- mov: picture long.m2v 64x48 25.000 fps, display 1.78:1, 90 pictures, 3.60 s (original 2.00 s), sound s.wav 22050 Hz x1, 1.00 s (played at 48000 Hz stereo, volume 100%), subtitles t.sub (2 feed(s))\n"
              "  warning: movie_overrides INTRO.MVX <- mov: s.wav: 1.00 s of sound under 3.60 s of picture (silence after it)\n"
              "  note: movie_overrides INTRO.MVX <- mov: long.m2v: wider than 4:3: letterboxed in the 4:3 frame, drawn at its aspect in the wide one\n"
              "  note: movie_overrides INTRO.MVX <- mov: long.m2v: shown at the player's 29.97 pictures a second (25.000 fps: pictures repeated)\n"
              "  note: movie_overrides INTRO.MVX <- mov: the movie lasts 3.60 s against the original's 2.00 s: it ends (and the game goes on) when its picture ends\n"
              "  movie_overrides MVXREP.MVX <- mov: picture r.mvx (MVX) 64x48, 45 pictures, 1.50 s (original 2.00 s), sound the MVX's own\n"
              "  ERROR: movie_overrides NOPE.MVX <- mov: refused (ZMEDIA/ZMOVIES.HOG has no movie NOPE.MVX (tovik_movie --list names them); it is never played); the disc's movie plays\n"
              "  movie_overrides OUTRO.MVX <- mov: picture the disc's (original 1.00 s), sound o.wav 44100 Hz x2, 3.00 s (played at 48000 Hz stereo, volume 100%)\n"
              "  warning: movie_overrides OUTRO.MVX <- mov: o.wav: 3.00 s of sound under 1.00 s of picture (the rest is not played)\n"
              "  movie_overrides SAME.MVX <- mov: picture same.m2v 64x48 29.970 fps, display 1.33:1, 66 pictures, 2.20 s (original 2.00 s), sound the disc movie's, subtitles e.sub (0 feed(s))\n"
              "  warning: movie_overrides SAME.MVX <- mov: e.sub: no subtitle feeds\n"
              "Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the CPU), 0 sound(s), 7 movie(s), 0 file(s), 0 data field(s)\n"
              "validate: 3 error(s), 3 warning(s), 3 note(s)\n");
}

}  // namespace mod_tool_movie_check_test
