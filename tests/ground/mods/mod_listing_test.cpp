// The entry listing, the resolution summary and the sound override lookup.

#include "mod_listing.h"
#include "mod_audio.h"

#include "data_overrides.h"
#include "mods_test_support.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

// A set of the named mods in resolution order; entries are added by hand.
struct HandSet {
    // Entries built from this set hold plain pointers into set.mods, so the vector must not grow
    // once mod() has been called: a reallocation would leave each of them dangling. A copy of a
    // HandSet would still point into the one it was copied from, which is why the tests pass it by
    // reference.
    ModSet set;
    explicit HandSet(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            Mod mod;
            mod.name = name;
            mod.root = "mods/" + name;
            set.mods.push_back(mod);
        }
    }
    // The index is the mod's place in resolution order: 0 is the mod that wins. It is not range
    // checked.
    const Mod* mod(std::size_t i) const { return &set.mods[i]; }
    // Nothing is resolved here: the shadowed names are taken as given, so a test states the
    // outcome of a conflict by hand. entry(1, "g.hog") of the set A, B gives the path
    // mods/B/g.hog, owned by B.
    FileEntry entry(std::size_t i, const std::string& file,
                    std::vector<std::string> shadowed = {}) const {
        return {"mods/" + set.mods[i].name + "/" + file, mod(i), std::move(shadowed)};
    }
    // The scan lines stand in for what a folder scan would have reported; without them the summary
    // can count no ignored entry.
    std::vector<std::string> summary(const std::vector<std::string>& scan = {}) const {
        return resolution_summary(set, scan).lines;
    }
};

// The entries go in with data first and files near the end, so the expected order can only come
// from list_entries itself. The wide image added last gives no row at all.
TEST(ModListing, RowsInTheOrderOfKinds) {
    HandSet h({"A", "B"});
    // The row's key is put together from the section and the name of the value: "[weapon 3]" with
    // "clip=2" is listed as "weapon 3 clip", without the value.
    h.set.data_entries.push_back(
        {parse_data_overrides(mods_test::bytes_of("[weapon 3]\nclip=2\n"), "d.ini")[0],
         "mods/A/d.ini",
         h.mod(0),
         {}});
    // The empty second field is the picture. A movie row shows one path, and with no picture to
    // show it falls back to the sound, not to the subtitles.
    h.set.movie_entries["INTRO.MVX"] = {
        "INTRO.MVX", "", "mods/A/intro.wav", "mods/A/intro.sub", h.mod(0), 1.0f, {}};
    h.set.audio_entries.push_back({"WEPS.BNK/3", "mods/A/a.wav", h.mod(0), {}});
    h.set.sound_entries["S.BNK/1"] = h.entry(1, "s.wav");
    h.set.model_entries["G.HOG/GUN"] = h.entry(0, "gun.gltf");
    // The larger hash is added first, yet its row comes second: by-hash rows run in rising order
    // of the number, written as 16 lower-case hex digits with leading zeros, so 0x1 becomes
    // 0000000000000001.
    h.set.hash_entries[0xAB] = h.entry(0, "h.png");
    h.set.hash_entries[0x1] = h.entry(1, "h1.png");
    h.set.texture_entries["G.HOG/A.TDX"] = h.entry(0, "a.png", {"B"});
    h.set.file_entries["G.HOG"] = h.entry(1, "g.hog");
    h.set.wide_entries["title"] = {"title", {"mods/A/t.png"}, h.mod(0), {}};
    std::vector<std::string> rows;
    for (const EntryRow& row : h.set.list_entries()) {
        // The first shadowed name is read only after the empty check. generic_string keeps forward
        // slashes on Windows too, so the same expected text holds on each platform.
        rows.push_back(row.kind + " " + row.key + " " + row.path.generic_string() + " " +
                       row.mod->name + (row.shadowed.empty() ? "" : " !" + row.shadowed[0]));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "files G.HOG mods/B/g.hog B",
                        "textures G.HOG/A.TDX mods/A/a.png A !B",
                        "by-hash 0000000000000001 mods/B/h1.png B",
                        "by-hash 00000000000000ab mods/A/h.png A",
                        "models G.HOG/GUN mods/A/gun.gltf A",
                        "sounds S.BNK/1 mods/B/s.wav B",
                        "audio WEPS.BNK/3 mods/A/a.wav A",
                        "movies INTRO.MVX mods/A/intro.wav A",  // no picture: the sound
                        "data weapon 3 clip mods/A/d.ini A",
                    }));
}

// Each case checks the whole output, so the order of the lines counts as well: ignored entries
// come before shadowed ones, and the line of totals is last. The totals say "entry" for exactly
// one and "entries" for zero or more than one.
TEST(ModListing, SummaryOfShadowedLayeredAndIgnoredEntries) {
    struct Case {
        std::string what;
        // Takes the set by reference because the entries it adds must point at the mods of that
        // very set.
        std::function<void(HandSet&)> fill;
        std::vector<std::string> scan;
        std::vector<std::string> lines;
    };
    // "Layered" counts the replaced files that something else applies over, not the entries on
    // top: two entries of B over one file of A make one line and a total of 1.
    const std::vector<Case> cases = {
        {"nothing supplied",
         [](HandSet&) {},
         {},
         {"2 enabled mod(s): 0 shadowed entries, 0 layered, 0 ignored"}},
        {"one texture of two mods",
         [](HandSet& h) { h.set.texture_entries["G.HOG/A.TDX"] = h.entry(0, "a.png", {"B"}); },
         {},
         {"shadowed: textures/G.HOG/A.TDX from A (used) over B",
          "2 enabled mod(s): 1 shadowed entry, 0 layered, 0 ignored"}},
        {"two members over a whole archive",
         [](HandSet& h) {
             // A replaces the whole archive while B supplies members of it, so both take effect
             // and neither is shadowed. M1 is the example in the message although M2 is added
             // first.
             h.set.file_entries["G.HOG"] = h.entry(0, "g.hog");
             h.set.file_entries["G.HOG/M2"] = h.entry(1, "m2");
             h.set.file_entries["G.HOG/M1"] = h.entry(1, "m1");
             // Shares the text G.HOG but goes on with a letter instead of a separator, so it is a
             // different file. Counting it would turn the 2 in the expected line into 3.
             h.set.file_entries["G.HOGX"] = h.entry(1, "other");
         },
         {},
         {"layered: files/G.HOG (A): 2 entries of B apply over A's replacement (e.g. "
          "files/G.HOG/M1)",
          "2 enabled mod(s): 0 shadowed entries, 1 layered, 0 ignored"}},
        {"textures at the key and continuing it with '.'; by-hash never",
         [](HandSet& h) {
             // The texture keys of B are compared with A's file key: the equal one and the one
             // ending in ".1" count, which makes 2, while A.TDXB merely starts with the same
             // letters. The example is the key equal to the file's own.
             h.set.file_entries["G/A.TDX"] = h.entry(0, "a.tdx");
             h.set.texture_entries["G/A.TDX"] = h.entry(1, "a.png");
             h.set.texture_entries["G/A.TDX.1"] = h.entry(1, "a.1.png");
             h.set.texture_entries["G/A.TDXB"] = h.entry(1, "b.png");
             h.set.hash_entries[7] = h.entry(1, "h.png");
         },
         {},
         {"layered: files/G/A.TDX (A): 2 entries of B apply over A's replacement (e.g. "
          "textures/G/A.TDX)",
          "2 enabled mod(s): 0 shadowed entries, 1 layered, 0 ignored"}},
        {"an audio target on another mod's sound key",
         [](HandSet& h) {
             // Neither entry carries a shadowed name here; the summary finds the clash itself by
             // comparing the audio target with the sound key. A comes first in the order, so its
             // target wins, and the line is still filed under sounds/.
             h.set.sound_entries["WEPS.BNK/12"] = h.entry(1, "12.wav");
             h.set.audio_entries.push_back({"WEPS.BNK/12", "mods/A/a.wav", h.mod(0), {}});
             // The target is only the end of this longer sound key, not equal to it, so no line is
             // expected for the pair.
             h.set.sound_entries["S/WEPS.BNK/3"] = h.entry(0, "3.wav");
             h.set.audio_entries.push_back({"WEPS.BNK/3", "mods/B/b.wav", h.mod(1), {}});
             // The reverse of the first pair: A's sounds/ file wins over B's target. The order of
             // the mods decides, not the kind of entry.
             h.set.sound_entries["X.BNK/1"] = h.entry(0, "1.wav");
             h.set.audio_entries.push_back({"X.BNK/1", "mods/B/x.wav", h.mod(1), {}});
         },
         {},
         {"shadowed: sounds/WEPS.BNK/12 from A (used) over B",
          "shadowed: sounds/X.BNK/1 from A (used) over B",
          "2 enabled mod(s): 2 shadowed entries, 0 layered, 0 ignored"}},
        {"wide images and ignored scan lines",
         [](HandSet& h) {
             // The key is written with a dot, wide.title, as in the manifest, not with a slash
             // like the other kinds. Of the two scan lines only the one about an ignored file is
             // repeated and counted; the mod's file count is passed over.
             h.set.wide_entries["title"] = {"title", {"t.png"}, h.mod(0), {"B"}};
         },
         {"A: ignored files/SYSTEM.CNF (that disc file cannot be replaced)",
          "mod A \"A\" priority 0: 1 file(s)"},
         {"ignored: A: ignored files/SYSTEM.CNF (that disc file cannot be replaced)",
          "shadowed: wide.title from A (used) over B",
          "2 enabled mod(s): 1 shadowed entry, 0 layered, 1 ignored"}},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, since fill only adds entries and those of an earlier case
        // would change the counts.
        HandSet h({"A", "B"});
        c.fill(h);
        EXPECT_EQ(h.summary(c.scan), c.lines) << c.what;
    }
}

// A score of 2 means the target is the whole key or an end of it that starts after a "/"; 1 means
// it is a sample name, alone or behind its bank; 0 is no match. "BNK/12" scores 0 because it
// starts in the middle of WEPS.BNK.
TEST(ModAudio, TargetsScoreByKeyKeyEndAndSampleName) {
    // Names in mixed case match upper-case targets, so it is the name that is converted and not
    // the target. They must match whole: "HOT" does not match "Shot".
    const std::vector<std::string> names = {"gun_fire", "Shot"};
    struct Case {
        std::string target;
        std::string key;
        int score;
    };
    const std::vector<Case> cases = {
        {"SOUND/WEPS.BNK/12", "SOUND/WEPS.BNK/12", 2},
        {"WEPS.BNK/12", "SOUND/WEPS.BNK/12", 2},
        {"12", "SOUND/WEPS.BNK/12", 2},
        {"BNK/12", "SOUND/WEPS.BNK/12", 0},
        {"", "SOUND/WEPS.BNK/12", 0},
        {"WEPS.BNK/GUN_FIRE", "SOUND/WEPS.BNK/12", 1},
        {"SHOT", "SOUND/WEPS.BNK/12", 1},
        {"HOT", "SOUND/WEPS.BNK/12", 0},
        {"shot", "SOUND/WEPS.BNK/12", 0},  // targets are upper case
        {"SHOT", "12", 0},                 // a key without "/" has no names
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_audio_target(c.target, c.key, names), c.score) << c.target;
    }
    // The same target scores 1 above; without sample names there is nothing left for it to match.
    EXPECT_EQ(match_audio_target("SHOT", "SOUND/WEPS.BNK/12", {}), 0);
    EXPECT_EQ(platform_name(), "pc");
}

// The choice is made in steps: first the order of the mods, then a sounds/ file before targets,
// then the higher score, then the longer target. The blocks below check one step each.
TEST(ModAudio, TheFirstModToSupplyASoundWins) {
    const std::string key = "SOUND/WEPS.BNK/12";
    const std::vector<std::string> names = {"SHOT"};
    // Flattens a result into "mod source path" so that one comparison covers who won, through
    // which entry and with which file.
    const auto source = [&](const HandSet& h) {
        const auto found = find_audio_override(h.set, key, names);
        return found ? found->mod->name + " " + found->source + " " + found->path.generic_string()
                     : std::string("none");
    };
    {
        // A's target beats B's sounds/ file, and the reverse.
        HandSet h({"A", "B"});
        // B's file has the exact key and A's target is just the bare number, but A is earlier in
        // the order, so how closely an entry fits does not come into it.
        h.set.sound_entries[key] = h.entry(1, "12.wav");
        h.set.audio_entries.push_back({"12", "mods/A/a.wav", h.mod(0), {}});
        EXPECT_EQ(source(h), "A audio_overrides 12 mods/A/a.wav");
        HandSet r({"A", "B"});
        r.set.sound_entries[key] = r.entry(0, "12.wav");
        r.set.audio_entries.push_back({"12", "mods/B/a.wav", r.mod(1), {}});
        EXPECT_EQ(source(r), "A sounds/SOUND/WEPS.BNK/12 mods/A/12.wav");
    }
    {
        // One mod: its sounds/ file before its own targets.
        HandSet h({"A"});
        h.set.sound_entries[key] = h.entry(0, "12.wav");
        h.set.audio_entries.push_back({"12", "mods/A/a.wav", h.mod(0), {}});
        EXPECT_EQ(source(h), "A sounds/SOUND/WEPS.BNK/12 mods/A/12.wav");
    }
    {
        // Within one mod: a number beats a name, a longer target a shorter.
        HandSet h({"A"});
        // The weakest target is added first and the winner third, so the position in the list does
        // not explain the result. "WEPS.BNK/12" and "12" both score 2 and the longer one is taken;
        // "BNK/12" is longer than "12" but scores 0.
        h.set.audio_entries.push_back({"SHOT", "mods/A/name.wav", h.mod(0), {}});
        h.set.audio_entries.push_back({"12", "mods/A/bare.wav", h.mod(0), {}});
        h.set.audio_entries.push_back({"WEPS.BNK/12", "mods/A/long.wav", h.mod(0), {}});
        h.set.audio_entries.push_back({"BNK/12", "mods/A/never.wav", h.mod(0), {}});
        EXPECT_EQ(source(h), "A audio_overrides WEPS.BNK/12 mods/A/long.wav");
        // Leaves only SHOT, which shows that a score of 1 is enough when nothing scores higher.
        h.set.audio_entries.erase(h.set.audio_entries.begin() + 1, h.set.audio_entries.end());
        EXPECT_EQ(source(h), "A audio_overrides SHOT mods/A/name.wav");
    }
    {
        // No targets: a key without a sounds/ entry answers nothing.
        HandSet h({"A"});
        EXPECT_EQ(source(h), "none");
        h.set.sound_entries[key] = h.entry(0, "12.wav");
        // The volume is a percent stored under the mod's name and comes back as a factor: 250
        // becomes 2.5. That value is exact in binary, so a plain float comparison holds.
        h.set.volumes["A"] = 250;
        const auto found = find_audio_override(h.set, key, names);
        // Stops the test here on an empty result, before the line below reads through it.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->volume, 2.5f);
    }
}

}  // namespace
}  // namespace tovik::mods
