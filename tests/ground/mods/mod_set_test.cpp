// The Mod set's keys and lookups, its publication and the mods log.

#include "mod_set.h"
#include "mod_texture_hook.h"
#include "tdx_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovik::mods {
namespace {

// Path keys are upper case with '/' between the parts, and a member of an archive is addressed as
// if the archive were a folder.
TEST(ModKeys, UpperCaseJoinAndMembers) {
    EXPECT_EQ(join_path_upper({"GameData", "common", "Weapons.wdb"}),
              "GAMEDATA/COMMON/WEAPONS.WDB");
    EXPECT_EQ(join_path_upper({}), "");
    EXPECT_EQ(join_path_upper({"caf\xC3\xA9", "x"}), "CAF\xC3\xA9/X");  // non-ASCII bytes stay
    EXPECT_EQ(member_path_upper("GAMEDATA/COMMON/SKL.HOG", "dorn_combat.skl"),
              "GAMEDATA/COMMON/SKL.HOG/DORN_COMBAT.SKL");
    EXPECT_EQ(member_key({"GameData", "m01", "NpcSkm.hog"}, "2hair_bob___000.skm"),
              "GAMEDATA/M01/NPCSKM.HOG/2HAIR_BOB___000.SKM");
    // With no directory parts the separator stays, so the key begins with '/'. It therefore
    // differs from the plain name X.SKM.
    EXPECT_EQ(member_key({}, "x.skm"), "/X.SKM");
    // The characters next to the letter ranges must stay as they are: '`' lies just before 'a',
    // '{' just after 'z', and '@' and '[' around the capitals. The high byte must not be changed
    // by a locale's idea of case.
    EXPECT_EQ(upper_ascii("aZz{`@\xE4"), "AZZ{`@\xE4");
    EXPECT_EQ(lower_ascii("AZz[@\xC4"), "azz[@\xC4");
    EXPECT_EQ(forward_slashes("a\\b/c\\"), "a/b/c/");
}

// A set with one mod and entries of the kinds named.
std::shared_ptr<ModSet> make_set(const std::string& kinds, std::int32_t manifest_volume = 100) {
    // Each letter in kinds adds one entry: f a file, h a texture by hash, s a sound, m a movie, d
    // a data field. The mod itself is added in every case, so make_set("") has a mod that supplies
    // nothing.
    auto set = std::make_shared<ModSet>();
    Mod mod;
    mod.name = "Alpha";
    mod.root = "mods/Alpha";
    mod.manifest.name = "Alpha mod";
    mod.manifest.audio_volume = manifest_volume;
    set->mods.push_back(mod);
    // The entries point into set->mods, so the mod must be in place before this address is taken.
    // Adding another mod later could move the vector's storage and leave the pointers dangling.
    const Mod* owner = &set->mods.front();
    if (kinds.find('f') != std::string::npos) {
        set->file_entries["GAMEDATA/COMMON/SKL.HOG/A.SKL"] =
            FileEntry{"mods/Alpha/files/a.skl", owner, {}};
        // The parents are filled by hand to agree with the entry above: has_files_below answers
        // for folders listed here, without the file's own path.
        set->file_parents = {"GAMEDATA", "GAMEDATA/COMMON", "GAMEDATA/COMMON/SKL.HOG"};
    }
    if (kinds.find('h') != std::string::npos) {
        set->hash_entries[0x1234] = HashEntry{"mods/Alpha/textures/by-hash/1234.png", owner, {}};
    }
    if (kinds.find('s') != std::string::npos) {
        set->sound_entries["WEPS.BNK/3"] = FileEntry{"mods/Alpha/sounds/weps.bnk/3.wav", owner, {}};
    }
    if (kinds.find('m') != std::string::npos) {
        MovieEntry movie;
        movie.name = "INTRO.MVX";
        movie.picture = "mods/Alpha/intro.mp4";
        movie.mod = owner;
        set->movie_entries["INTRO.MVX"] = movie;
    }
    if (kinds.find('d') != std::string::npos) {
        DataFieldEntry data;
        data.field.table = "npc";
        data.mod = owner;
        set->data_entries.push_back(data);
        // An override has two sides: the field entry, and the path of the disc file it concerns,
        // which data_applies is asked about.
        set->data_files.insert("GAMEDATA/COMMON/WEAPONS.WDB");
    }
    return set;
}

TEST(ModSetLookups, FilesParentsModelsAndHashes) {
    auto set = make_set("fh");
    // The model and the texture parent are added by hand, as make_set has no letters for them.
    set->model_entries["CHARS/DORN"] =
        FileEntry{"mods/Alpha/models/chars/dorn.glb", &set->mods[0], {}};
    set->texture_parents.insert("GAMEDATA/COMMON");
    const ModSet& s = *set;
    const auto file = s.find_file(std::string_view("GAMEDATA/COMMON/SKL.HOG/A.SKL"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, std::filesystem::path("mods/Alpha/files/a.skl"));
    EXPECT_EQ(file->mod, &s.mods[0]);
    // find_file compares the key as given and does not raise its case, so callers have to pass an
    // upper-case key.
    EXPECT_FALSE(s.find_file("gamedata/common/skl.hog/a.skl").has_value());  // keys are upper case
    EXPECT_TRUE(s.has_files_below("GAMEDATA/COMMON/SKL.HOG"));
    EXPECT_FALSE(s.has_files_below("GAMEDATA/COMMON/SKL.HOG/A.SKL"));
    EXPECT_TRUE(s.covers_path("GAMEDATA/COMMON"));
    // GAMEDATA is among the file parents, yet it is not covered: file parents do not count for
    // covers_path. The answer for GAMEDATA/COMMON comes from the texture parent added above.
    EXPECT_FALSE(s.covers_path("GAMEDATA"));
    EXPECT_TRUE(s.find_model("CHARS/DORN").has_value());
    // A model key has to match as a whole; the folder part CHARS does not find it.
    EXPECT_FALSE(s.find_model("CHARS").has_value());
    EXPECT_EQ(s.hash_entry(0x1234)->path,
              std::filesystem::path("mods/Alpha/textures/by-hash/1234.png"));
    EXPECT_FALSE(s.hash_entry(0x1235).has_value());
    EXPECT_FALSE(s.texture_entry("A").has_value());
    EXPECT_EQ(s.wide_entry("title"), nullptr);
}

TEST(ModSetLookups, MoviesAndVolumes) {
    EXPECT_FALSE(make_set("f")->find_movie("INTRO.MVX").has_value());
    auto set = make_set("m", 150);
    // Unlike find_file, find_movie accepts a name in lower case. The name in the result is the
    // entry's own, INTRO.MVX.
    const auto movie = set->find_movie("intro.mvx");
    ASSERT_TRUE(movie.has_value());
    EXPECT_EQ(movie->name, "INTRO.MVX");
    EXPECT_EQ(movie->picture, std::filesystem::path("mods/Alpha/intro.mp4"));
    // The percentage becomes a factor: the manifest's 150 gives 1.5.
    EXPECT_FLOAT_EQ(movie->volume, 1.5f);
    EXPECT_EQ(set->volume_percent(set->mods[0]), 150u);
    // The settings' volumes are keyed by the upper-cased mod name. Whether a key is present is
    // what counts, so 0 means silence and does not fall back to the manifest's 150.
    set->volumes["ALPHA"] = 0;  // the settings win, even with 0
    EXPECT_EQ(set->volume_percent(set->mods[0]), 0u);
    EXPECT_FLOAT_EQ(set->find_movie("INTRO.MVX")->volume, 0.0f);
}

TEST(ModSetLookups, DataOverridesApply) {
    ModSet none;
    // The switch for all levels has no effect by itself: without a data entry there is nothing to
    // apply.
    none.data_all_levels = true;
    EXPECT_FALSE(none.data_applies("GAMEDATA/TOKYO/DATA.POP"));  // no data entries at all
    auto set = make_set("d");
    EXPECT_TRUE(set->data_applies("GAMEDATA/COMMON/WEAPONS.WDB"));
    EXPECT_FALSE(set->data_applies("GAMEDATA/TOKYO/DATA.POP"));
    // With the switch on, DATA.POP counts in a folder directly below GAMEDATA. One level deeper,
    // or under another top folder, it does not.
    set->data_all_levels = true;
    EXPECT_TRUE(set->data_applies("GAMEDATA/TOKYO/DATA.POP"));
    EXPECT_FALSE(set->data_applies("GAMEDATA/TOKYO/SUB/DATA.POP"));
    EXPECT_FALSE(set->data_applies("OTHER/TOKYO/DATA.POP"));
}

// A set counts as empty when its mods supply nothing, however many mods it lists. One entry of any
// kind tried here is enough to make it non-empty.
TEST(ModSetLookups, EmptinessIgnoresTheModsThemselves) {
    EXPECT_TRUE(ModSet{}.is_empty());
    EXPECT_TRUE(make_set("")->is_empty());
    for (const char* kinds : {"f", "h", "s", "m", "d"}) {
        EXPECT_FALSE(make_set(kinds)->is_empty()) << kinds;
    }
}

// Records what the install does to the decoder's hook.
std::vector<TextureDecodeHook> hook_calls;
// A plain function has no fixture to write to, which is why the list it fills lies at namespace
// scope and is cleared in SetUp.
void record_hook(TextureDecodeHook hook) {
    hook_calls.push_back(hook);
}

class ModSetInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the recorder is put in place, so that each test counts its own calls and
        // none left from the test before.
        hook_calls.clear();
        set_texture_hook_switch(&record_hook);
    }
    void TearDown() override {
        // The recorder goes first, so that whatever the closing install does to the hook reaches
        // the decoder itself. The other way round it would end in hook_calls.
        set_texture_hook_switch(nullptr);
        install_mod_set(nullptr);
    }
    std::vector<std::string> lines;
    // The returned function holds this fixture's address, so it must not be called once the
    // fixture is gone.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST_F(ModSetInstall, GenerationPointerAndRetiredSets) {
    // The generation belongs to the process and earlier tests have raised it, so the checks are
    // relative to this value.
    const std::uint64_t before = mod_set_generation();
    auto first = make_set("s");
    const ModSet* first_raw = first.get();
    install_mod_set(first, sink());
    EXPECT_EQ(active_mod_set(), first_raw);
    EXPECT_EQ(mod_set_generation(), before + 1);
    // After this the test holds no reference of its own; reading through the pointer relies on the
    // one that install_mod_set keeps.
    first.reset();  // the publication keeps it

    // This raw pointer stands for a reader that fetched the set just before a change. Replaced
    // sets must stay alive for it, or the reads below would touch freed memory.
    const ModSet* kept = active_mod_set();
    install_mod_set(make_set("m"), sink());
    EXPECT_NE(active_mod_set(), kept);
    EXPECT_EQ(mod_set_generation(), before + 2);
    // A pointer taken before the install still reads its old set.
    EXPECT_EQ(kept->sound_entries.count("WEPS.BNK/3"), 1u);
    EXPECT_EQ(kept->mods[0].name, "Alpha");

    // The generation rises here too, although no set is published, so code that compares
    // generations notices that the mods have gone.
    install_mod_set(make_set(""), sink());  // supplies nothing: none is published
    EXPECT_EQ(active_mod_set(), nullptr);
    EXPECT_EQ(mod_set_generation(), before + 3);
}

TEST_F(ModSetInstall, TextureHookFollowsTheSet) {
    // Sounds and a movie need no texture hook. The install still makes one call with null, which
    // removes a hook that an earlier set may have left.
    install_mod_set(make_set("sm"), sink());
    EXPECT_EQ(hook_calls, (std::vector<TextureDecodeHook>{nullptr}));  // removed, not set
    hook_calls.clear();
    install_mod_set(make_set("h"), sink());
    // The hook is taken off first and set again afterwards, so even a change from one set with
    // textures to another passes through a moment without a hook.
    EXPECT_EQ(hook_calls, (std::vector<TextureDecodeHook>{nullptr, &replace_texture}));
    EXPECT_TRUE(lines.empty());
    hook_calls.clear();
    install_mod_set(make_set(""), sink());
    EXPECT_EQ(hook_calls, (std::vector<TextureDecodeHook>{nullptr}));
}

TEST_F(ModSetInstall, WithoutAnotherSwitchTheDecodersOwnHookFollowsTheSet) {
    // Undoes what SetUp did: with no switch given, installs act on the decoder's own hook.
    // Clearing that hook next gives the test a known start.
    set_texture_hook_switch(nullptr);
    set_texture_decoded_hook(nullptr);
    install_mod_set(make_set("h"), sink());
    EXPECT_EQ(texture_decoded_hook(), &replace_texture);
    install_mod_set(make_set("s"), sink());
    EXPECT_EQ(texture_decoded_hook(), nullptr);
}

TEST_F(ModSetInstall, LogOncePerSetAndNothingWithoutOne) {
    install_mod_set(nullptr, sink());
    // Without a published set the line is lost, even though a sink was given.
    mods_log("dropped");
    install_mod_set(make_set("s"), sink());
    mods_log("one");
    mods_log("one");
    mods_log("two");
    // Repeated texts are remembered per installed set. The second "one" above is suppressed, while
    // the one after this install is written again, although both sets have the same content.
    install_mod_set(make_set("s"), sink());
    mods_log("one");
    EXPECT_EQ(lines, (std::vector<std::string>{"Mods (port-only): one", "Mods (port-only): two",
                                               "Mods (port-only): one"}));
}

TEST_F(ModSetInstall, EightReadersWhileSetsAreInstalled) {
    constexpr int readers = 8;
    std::atomic<bool> stop{false};
    std::atomic<long> lookups{0};
    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::condition_variable started_cv;
    int started = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&] {
            {
                std::lock_guard hold(mutex);
                // Counted under the mutex that the waiting thread holds while it tests its
                // predicate, so no reader's start can be missed.
                ++started;
            }
            started_cv.notify_one();
            std::vector<const ModSet*> kept;
            while (!stop.load()) {
                const ModSet* set = active_mod_set();
                // Until the first install below there is no set to read, so the reader tries again
                // and counts no lookup.
                if (set == nullptr) {
                    continue;
                }
                // The limit keeps memory bounded while the loop spins. The same set may be stored
                // several times.
                if (kept.size() < 64) {
                    kept.push_back(set);
                }
                const auto file = set->find_file("GAMEDATA/COMMON/SKL.HOG/A.SKL");
                // The entry has to point at the mod of the very set it was found in. A reader that
                // saw parts of two sets would fail here.
                if (!file || file->mod != &set->mods[0] ||
                    !set->has_files_below("GAMEDATA/COMMON")) {
                    ++wrong;
                }
                // Relaxed order is enough, as this is a mere count and no other data is read on
                // the strength of it.
                lookups.fetch_add(1, std::memory_order_relaxed);
            }
            // By now many of these sets have been replaced, some long ago, and each must still be
            // readable.
            for (const ModSet* old : kept) {  // every kept pointer still reads
                if (!old->find_file("GAMEDATA/COMMON/SKL.HOG/A.SKL")) {
                    ++wrong;
                }
            }
        });
    }
    {
        std::unique_lock hold(mutex);
        // The predicate makes the wait correct even if all eight readers have notified before it
        // begins.
        started_cv.wait(hold, [&] { return started == readers; });
    }
    // A loaded machine can run all 200 installs before a reader is scheduled,
    // so installing goes on until the readers have really raced with it.
    for (int i = 0; i < 200 || lookups.load() < 1000; ++i) {
        install_mod_set(make_set("f"), sink());
    }
    stop.store(true);
    for (auto& thread : threads) {
        // The threads use this function's locals by reference, so they must end before it returns.
        // After the joins the count of wrong reads is final.
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
}

}  // namespace
}  // namespace tovik::mods
