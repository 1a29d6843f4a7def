// manifest.txt: every refusal's message and the edge cases of its grammar.

#include "mod_manifest.h"
#include "error_text.h"
#include "mods_test_support.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

using mods_test::bytes_of;
using test::error_of;

// A refused manifest leaves this as an exception, which the tests turn into its message with
// error_of.
Manifest parse(std::string_view text) {
    return parse_manifest(bytes_of(text));
}

// One manifest with each key in an unusual but valid spelling: mixed case, backslashes, spare
// commas and slashes, a plus sign. The checks below show what is normalised and what is kept as
// written.
TEST(ModManifest, ReadsEveryKey) {
    const Manifest m = parse(
        "# a comment\n"
        "Name = My  Mod = best # ever\n"
        "version=1.2\n"
        "author=Me\n"
        "description=Text\n"
        "game_version=us\n"
        "PRIORITY=+7\n"
        "enabled=YES\n"
        "audio_volume=400\n"
        "platform=Windows\n"
        "notes.Credits=Thanks to all\n"
        "wide.Title=images\\title.png, ,images/title2.DDS,\n"
        "overrides=gamedata\\common\\, textures/*\n"
        "audio_overrides=/weps.bnk/3/=sounds\\shot.wav\n"
        "audio_overrides=DOOR_OPEN=sounds/door.ogg\n"
        "movie_overrides=intro=movies/intro.mp4+movies/intro.wav+movies/intro.sub, "
        "end.mvx=end.m2v\n"
        "data_overrides=data/weapons.ini,data/Weapons.ini\n"
        "unknown=kept out\n"
        "notes.=no rule\n");
    // Only the first "=" divides key and value, and "#" starts a comment only at the head of a
    // line, so both stay in the name, as does the double space.
    EXPECT_EQ(m.name, "My  Mod = best # ever");
    EXPECT_EQ(m.version, "1.2");
    EXPECT_EQ(m.author, "Me");
    EXPECT_EQ(m.description, "Text");
    EXPECT_EQ(m.game_version, "us");
    EXPECT_EQ(m.priority, 7);
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.audio_volume, 400);
    EXPECT_EQ(m.platform, "windows");
    // Note keys are stored in lower case while the text keeps its case. "notes." without a name
    // and the unknown key are accepted and leave nothing behind.
    EXPECT_EQ(m.notes, (std::map<std::string, std::string>{{"credits", "Thanks to all"}}));
    // Blank items between commas are skipped, so four pieces give two images. Backslashes become
    // slashes, but the case of a file name is kept, since it can matter on disk.
    EXPECT_EQ(m.wide, (std::map<std::string, std::vector<std::string>>{
                          {"title", {"images/title.png", "images/title2.DDS"}}}));
    // Patterns describe disc keys, not files of the mod, so they are put in upper case, and a
    // slash at the end is cut.
    EXPECT_EQ(m.overrides, (std::vector<std::string>{"GAMEDATA/COMMON", "TEXTURES/*"}));
    // This key may be repeated, and its items add up in the order given. The target is stored in
    // upper case without its outer slashes; the file keeps its case.
    EXPECT_EQ(m.audio_overrides,
              (std::vector<std::pair<std::string, std::string>>{{"WEPS.BNK/3", "sounds/shot.wav"},
                                                                {"DOOR_OPEN", "sounds/door.ogg"}}));
    // A movie name without an extension gets .MVX, so "intro" and "end.mvx" end up in the same
    // form. The files joined by "+" are told apart by their extensions, and a part that is not
    // given stays empty.
    EXPECT_EQ(m.movie_overrides,
              (std::vector<MovieOverride>{
                  {"INTRO.MVX", "movies/intro.mp4", "movies/intro.wav", "movies/intro.sub"},
                  {"END.MVX", "end.m2v", "", ""}}));
    // File names are compared with their case, so these two count as different files and not as a
    // repeat.
    EXPECT_EQ(m.data_overrides, (std::vector<std::string>{"data/weapons.ini", "data/Weapons.ini"}));
}

// A name alone is a complete manifest: such a mod is on, with priority 0 and volume 100.
TEST(ModManifest, Defaults) {
    const Manifest m = parse("name=x");
    EXPECT_EQ(m.priority, 0);
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.audio_volume, 100);
    EXPECT_TRUE(m.overrides.empty());
    EXPECT_EQ(parse("name=x\nenabled=No").enabled, false);
    // The lowest 32-bit value is still accepted; the first one above the highest, 2147483648, is
    // refused further down.
    EXPECT_EQ(parse("name=x\npriority=-2147483648").priority, INT32_MIN);
    EXPECT_EQ(parse("name=x\npriority=007").priority, 7);
    // Zero is a real setting, silence, and must not be mistaken for a missing value and replaced
    // by 100.
    EXPECT_EQ(parse("name=x\naudio_volume=0").audio_volume, 0);
}

// A file saved by a Windows editor must give the same manifest and the same line numbers in its
// errors as a plain one.
TEST(ModManifest, ByteOrderMarkAndCrlfReadTheSame) {
    const std::string plain = "name=A\n\nversion=2\naudio_overrides=W.BNK/1=a.wav\n";
    std::string marked = "\xEF\xBB\xBF";
    // Turns each line feed into the CRLF pair behind the mark, so the two texts differ in nothing
    // else.
    for (const char c : plain) {
        marked += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(parse(plain), parse(marked));
    // The text has four lines, one of them blank, so the added one is number 5: blank lines are
    // counted, and CRLF does not count twice.
    EXPECT_EQ(error_of([&] { parse(plain + "junk\n"); }), "manifest line 5: expected key=value");
    EXPECT_EQ(error_of([&] { parse(marked + "junk\r\n"); }), "manifest line 5: expected key=value");
    // A mark on line 1 alone is cut; the line is then blank.
    EXPECT_EQ(parse("\xEF\xBB\xBF\nname=b").name, "b");
}

// Complete messages are compared, so changing a word in the parser means changing it here. Line
// numbers start at 1. A missing name has no line number, because it is known only once the whole
// text has been read; an empty "name=" ends in the same message.
TEST(ModManifest, Refusals) {
    struct Case {
        const char* text;
        // Messages quote override targets and patterns in their normalised upper-case form, "A//B"
        // for "a//b", but file names as they were written.
        const char* error;
    };
    // Repeats are found after normalising: "Foo" repeats "foo" even though the key is unknown, and
    // "intro" on a later line repeats INTRO.MVX. A list of nothing but commas or slashes is empty,
    // not valid. audio_volume refuses the plus sign that priority takes. A bare number is refused
    // as an audio target because it would reach that sample in every bank. For movies the type
    // check goes by extension, and a second file of the same type is an error, not a replacement.
    const Case cases[] = {
        {"", "manifest has no name"},
        {"# only a comment\n", "manifest has no name"},
        {"name=\n", "manifest has no name"},
        {"name=a\nplain line", "manifest line 2: expected key=value"},
        {"name=a\n =x", "manifest line 2: empty key"},
        {"name=a\nNAME=b", "manifest line 2: repeated key 'name'"},
        {"name=a\nfoo=1\n\nFoo=2", "manifest line 4: repeated key 'foo'"},
        {"name=a\ndata_overrides=a.ini\ndata_overrides=b.ini",
         "manifest line 3: repeated key 'data_overrides'"},
        {"name=a\npriority=", "manifest line 2: priority must be an integer"},
        {"name=a\npriority=+", "manifest line 2: priority must be an integer"},
        {"name=a\npriority=1.5", "manifest line 2: priority must be an integer"},
        {"name=a\npriority=0x10", "manifest line 2: priority must be an integer"},
        {"name=a\npriority=2147483648", "manifest line 2: priority must be an integer"},
        {"name=a\naudio_volume=401", "manifest line 2: audio_volume is a percent, 0..400"},
        {"name=a\naudio_volume=+40", "manifest line 2: audio_volume is a percent, 0..400"},
        {"name=a\naudio_volume=", "manifest line 2: audio_volume is a percent, 0..400"},
        {"name=a\nenabled=on", "manifest line 2: enabled must be 0 or 1"},
        {"name=a\noverrides=a/*/b",
         "manifest line 2: overrides patterns take '*' only at the end ('A/*/B')"},
        {"name=a\noverrides=a**",
         "manifest line 2: overrides patterns take '*' only at the end ('A**')"},
        {"name=a\noverrides=,, ,", "manifest line 2: overrides is empty"},
        {"name=a\noverrides=/", "manifest line 2: overrides is empty"},
        {"name=a\nwide.Title=t.jpg",
         "manifest line 2: wide.title images are .png or .dds ('t.jpg')"},
        {"name=a\nwide.t=/t.png",
         "manifest line 2: wide.t images are paths inside the mod's folder ('/t.png')"},
        {"name=a\nwide.t=c:t.png",
         "manifest line 2: wide.t images are paths inside the mod's folder ('c:t.png')"},
        {"name=a\nwide.t=a/../t.png",
         "manifest line 2: wide.t images are paths inside the mod's folder ('a/../t.png')"},
        {"name=a\nwide.t=,", "manifest line 2: wide.t is empty"},
        {"name=a\naudio_overrides=x.wav",
         "manifest line 2: audio_overrides items are <target>=<file> ('x.wav')"},
        {"name=a\naudio_overrides=a//b=x.wav",
         "manifest line 2: audio_overrides target 'A//B' is not a sound key, bank sound or key "
         "end"},
        {"name=a\naudio_overrides=a*=x.wav",
         "manifest line 2: audio_overrides target 'A*' is not a sound key, bank sound or key end"},
        {"name=a\naudio_overrides= =x.wav",
         "manifest line 2: audio_overrides target '' is not a sound key, bank sound or key end"},
        {"name=a\naudio_overrides=12=x.wav",
         "manifest line 2: audio_overrides target '12' is a bare sample number (every bank's); "
         "name the bank: "
         "WEPS.BNK/12"},
        {"name=a\naudio_overrides=W.BNK/1=x.mp3",
         "manifest line 2: audio_overrides files are .wav or .ogg ('x.mp3')"},
        {"name=a\naudio_overrides=W.BNK/1=../x.wav",
         "manifest line 2: audio_overrides files are paths inside the mod's folder ('../x.wav')"},
        {"name=a\naudio_overrides=,", "manifest line 2: audio_overrides is empty"},
        {"name=a\nmovie_overrides=intro",
         "manifest line 2: movie_overrides items are <MOVIE>=<file>[+<file>...] ('intro')"},
        {"name=a\nmovie_overrides=a.b.mvx=x.mp4",
         "manifest line 2: movie_overrides target 'A.B.MVX' is not a movie name (INTRO or "
         "INTRO.MVX)"},
        {"name=a\nmovie_overrides=intro.mp4=x.mp4",
         "manifest line 2: movie_overrides target 'INTRO.MP4' is not a movie name (INTRO or "
         "INTRO.MVX)"},
        {"name=a\nmovie_overrides=a/b=x.mp4",
         "manifest line 2: movie_overrides target 'A/B.MVX' is not a movie name (INTRO or "
         "INTRO.MVX)"},
        {"name=a\nmovie_overrides=INTRO.MVX=x.mp4\nmovie_overrides=intro=y.mp4",
         "manifest line 3: movie_overrides INTRO.MVX is given twice"},
        {"name=a\nmovie_overrides=intro=x.avi",
         "manifest line 2: movie_overrides files are .m2v / .mpv / .mvx / .mp4 / .m4v / .mov "
         "(picture), .wav / "
         ".ogg (sound) or .sub ('x.avi')"},
        {"name=a\nmovie_overrides=intro=C:/x.mp4",
         "manifest line 2: movie_overrides files are paths inside the mod's folder ('C:/x.mp4')"},
        {"name=a\nmovie_overrides=intro=x.mp4+y.mov",
         "manifest line 2: movie_overrides INTRO.MVX has two pictures"},
        {"name=a\nmovie_overrides=intro=x.wav+y.ogg",
         "manifest line 2: movie_overrides INTRO.MVX has two sounds"},
        {"name=a\nmovie_overrides=intro=x.sub+y.sub",
         "manifest line 2: movie_overrides INTRO.MVX has two subtitle files"},
        {"name=a\nmovie_overrides=intro=+ +",
         "manifest line 2: movie_overrides INTRO.MVX names no file"},
        {"name=a\nmovie_overrides=", "manifest line 2: movie_overrides is empty"},
        {"name=a\ndata_overrides=a.txt",
         "manifest line 2: data_overrides files are .ini ('a.txt')"},
        {"name=a\ndata_overrides=./a.ini",
         "manifest line 2: data_overrides files are paths inside the mod's folder ('./a.ini')"},
        {"name=a\ndata_overrides=a.ini, a.ini",
         "manifest line 2: data_overrides a.ini is given twice"},
        {"name=a\ndata_overrides=,", "manifest line 2: data_overrides is empty"},
    };
    for (const Case& c : cases) {
        // Adds the manifest's text to a failure report; several cases share one message, so the
        // message alone would not tell which failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of([&] { parse(c.text); }), c.error);
    }
}

// The check goes by the text alone and looks at no disk: the path is split at "/", and no part may
// be empty, "." or "..".
TEST(ModManifest, PathsInsideTheMod) {
    // Dots are refused only as a whole part, so "..a" and ".b" are ordinary names.
    for (const char* good : {"a", "a/b.png", "a b/c", "..a/b", "a/.b"}) {
        EXPECT_TRUE(is_path_inside_mod(good)) << good;
    }
    // "a/.." is refused although it would end up in the mod's folder again, since nothing is
    // resolved. A colon is refused in any part, which covers drive letters such as "c:a".
    for (const char* bad : {"", "/a", "a//b", "a/", "./a", "a/..", "c:a", "a/b:c"}) {
        EXPECT_FALSE(is_path_inside_mod(bad)) << bad;
    }
}

}  // namespace
}  // namespace tovik::mods
