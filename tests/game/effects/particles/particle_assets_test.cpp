/*
 * Checks how PAR definitions get from an archive into a ParticleAssetLibrary, from there into a
 * ParticleWorld, and how a ParticleObject runs one of them. The library tests serve generated
 * texts through a reader that logs its calls, then compare handles, which count up in load order.
 * A world is built from the library's definition pointers, so the loading comes first and the
 * library has to outlive the world. The object tests skip the library: a hand-filled definition
 * goes straight into a world, and an object has to be made present before it has an instance to
 * update.
 */
#include "particle_assets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "par_text_fixture.h"
#include "particle_fixtures.h"

namespace particle_assets_test {

using namespace tovik;
using namespace tovik::particle;
using tovik::test::error_of;
using tovik::test::minimal_par_text;
namespace f = par_field;

std::string upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// An archive of PAR texts that counts its reads; like the level's archive it
// ignores case (children are named by their lower-case keys).
struct Archive {
    std::map<std::string, std::string> files;
    // A name is logged before the lookup, so a request for a file that isn't there counts too.
    std::vector<std::string> reads;
    // The returned function holds this pointer, so the Archive must stay in place for as long as a
    // library may read through it.
    ParticleAssetLibrary::Reader reader() {
        return [this](const std::string& name) -> std::optional<std::string> {
            reads.push_back(name);
            // Rebuilt on each read, so files added after reader() was called are found. Names that
            // differ only in case fall on one key, and the later in map order wins.
            std::map<std::string, std::string> by_upper;
            for (const auto& [file, text] : files) by_upper[upper(file)] = text;
            const auto it = by_upper.find(upper(name));
            if (it == by_upper.end()) return std::nullopt;
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

// The search for ".par" is case-sensitive and takes it at any place in the name: "x.parx" and
// "a.par.b" hold it and stay as they are, while "Spark.PAR" and "par" don't and get it appended.
TEST(ParticleAssetNames, ParExtensionIsAddedUnlessTheNameCarriesOne) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"RainTokyo", "RainTokyo.par"}, {"x.parx", "x.parx"},  {".par", ".par"}, {"par", "par.par"},
        {"Spark.PAR", "Spark.PAR.par"}, {"a.par.b", "a.par.b"}};
    for (const Case& c : cases) EXPECT_EQ(with_par_extension(c.name), c.file) << c.name;
}

TEST(ParticleAssetLibrary, LoadsOnceFindsByNameLineAndKeepsBuiltins) {
    Archive archive;
    archive.files["RainTokyo.par"] = minimal_par_text("RainTokyo");
    // Folder and extension of the name line are dropped and the rest is lower-cased, giving
    // "fire"; that is why this line still matches Fire.par.
    archive.files["Fire.par"] = minimal_par_text("C:\\FX\\Fire.big", {"Spark", "Missing"});
    archive.files["Spark.par"] = minimal_par_text("Spark", {"Ember"});
    archive.files["Ember.par"] = minimal_par_text("ember");
    archive.files["Odd.par"] = minimal_par_text("Other");
    ParticleAssetLibrary library(archive.reader());

    EXPECT_EQ(library.load_asset("RainTokyo"), 0);
    // A slot reads 0 both when its effect is handle 0 and when it was never loaded; only a failed
    // load turns it to -1, as slot 3 shows below.
    EXPECT_EQ(library.builtin(), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(library.load_asset("RainTokyo"), 0);
    EXPECT_EQ(archive.reads, (std::vector<std::string>{"RainTokyo.par"}));
    EXPECT_EQ(library.load_asset("RainLorelei.par"), -1);
    EXPECT_EQ(library.builtin()[3], -1);

    // Children and children of children load before the parent answers; a
    // missing child leaves the parent loaded.
    EXPECT_EQ(library.load_asset("Fire"), 1);
    // Handles follow load order: Fire took 1 before its children, Spark 2, and Ember 3 as the
    // child of Spark. "Missing" took none, so the size is 4.
    EXPECT_EQ(library.find("Spark.par"), 2);
    EXPECT_EQ(library.find("Ember.par"), 3);
    EXPECT_EQ(library.size(), 4u);
    EXPECT_EQ(definition_name(library.definition(1)), "fire");
    EXPECT_EQ(library.textures()[1], "Smoke.tdx");

    // A name line that differs from its file name never matches: every
    // request reads and appends the file again.
    EXPECT_EQ(library.load_asset("Odd"), -1);
    EXPECT_EQ(library.load_asset("Odd"), -1);
    EXPECT_EQ(library.size(), 6u);
    const auto list = library.definition_list();
    ASSERT_EQ(list.size(), 6u);
    // The list points at the library's own records in handle order, so an index into it is a
    // handle.
    EXPECT_EQ(list[2], &library.definition(2));

    ParticleAssetLibrary unhosted;
    EXPECT_EQ(error_of([&] { unhosted.load_asset("x"); }),
              "ParticleAssetLibrary: the host has no reader service (the level's PAR archive).");
}

TEST(ParticleAssetLibrary, BuiltinHandlesReachTheWorld) {
    Archive archive;
    for (const char* name : {"ShatterWindow", "SnowBelarus2", "RainTokyo", "RainLorelei"})
        archive.files[std::string(name) + ".par"] = minimal_par_text(name);
    ParticleAssetLibrary library(archive.reader());
    library.load_asset("RainLorelei");
    library.load_asset("SnowBelarus2");
    library.load_asset("ShatterWindow");
    // ShatterWindow was loaded third and gets 2, SnowBelarus2 second and gets 1. The two zeros
    // differ in cause: RainTokyo was never loaded, while RainLorelei really is handle 0.
    EXPECT_EQ(library.builtin(), (std::array<std::int32_t, 4>{2, 1, 0, 0}));
    ParticleWorld world(library.definition_list());
    apply_builtin_handles(world, library.builtin());
    EXPECT_EQ(world.shatter_definition, 2);
    // The first slot goes to the shatter field and the other three, in order, to the weather
    // array.
    EXPECT_EQ(world.weather_definitions, (std::array<std::int32_t, 3>{1, 0, 0}));
}

// A loaded definition's name key ends at its zero byte, whatever its fresh
// record held behind it, so the world finds a loaded child by the name its
// parent gives it, a short name as a full sixteen; a name no definition has
// stays unfound.
TEST(ParticleAssetLibrary, TheWorldFindsALoadedChildByItsParentsName) {
    Archive archive;
    archive.files["Window.par"] = minimal_par_text("Window", {"Spark", "SixteenLettersXY", "Gone"});
    archive.files["Spark.par"] = minimal_par_text("Spark");
    archive.files["SixteenLettersXY.par"] = minimal_par_text("SixteenLettersXY");
    ParticleAssetLibrary library(archive.reader());
    ASSERT_EQ(library.load_asset("Window"), 0);
    ASSERT_EQ(library.size(), 3u);
    ParticleWorld world(library.definition_list());
    const ParticleDefinition& window = library.definition(0);
    // Entries lie kChildSize bytes apart, and the lookup is handed the start of one.
    // "SixteenLettersXY" fills its key, which leaves no room there for a closing zero.
    const auto child = [&window](std::size_t i) {
        return window.bytes.data() + f::kChildren + f::kChildSize * i;
    };
    EXPECT_EQ(find_definition_by_name(world, child(0)), 1u);
    EXPECT_EQ(find_definition_by_name(world, child(1)), 2u);
    EXPECT_EQ(find_definition_by_name(world, child(2)), 0xffffffffu);
}

// One type-1 effect that lives half a second.
struct Scene {
    // Declared before world, which is constructed from its address.
    ParticleDefinition d;
    ParticleWorld world{{&d}};
    Scene() {
        d.put<std::uint8_t>(f::kEmitterType, 1);
        d.put<std::int32_t>(f::kRepeatCount, 1);
        d.put<float>(f::kType1Lifetime, 0.5f);
        d.put<float>(f::kType1Lifetime + 4, 0.25f);
        d.put<std::uint32_t>(f::kType1Integer, 2);
        d.put<float>(f::kLowCorner, -1.0f);
        d.put<float>(f::kLowCorner + 4, -2.0f);
        d.put<float>(f::kLowCorner + 12, 1.0f);
        d.put<float>(f::kHighCorner, 3.0f);
        d.put<float>(f::kHighCorner + 4, 4.0f);
        d.put<float>(f::kHighCorner + 12, 1.0f);
    }
};

TEST(ParticleObject, PresenceBuildsTheInstanceAtTheObjectsAge) {
    Scene scene;
    // -1 is what a failed load returns. Such an object can still be present, but it has no
    // instance and so no bounds.
    ParticleObject missing(-1, 7);
    missing.present_on(scene.world, nullptr);
    EXPECT_TRUE(missing.present);
    EXPECT_FALSE(missing.instance);
    EXPECT_FALSE(missing.bounds());

    ParticleObject object(0, 7);
    object.age = 0.25f;
    object.present_on(scene.world, nullptr);
    ASSERT_TRUE(object.instance);
    EXPECT_EQ(object.instance->time, 0.25f);
    const EffectInstance* first = object.instance.get();
    object.present_on(scene.world, nullptr);
    EXPECT_EQ(object.instance.get(), first);
    // Clears the object's age as well as the instance's time; with the age left at 0.25 a later
    // present_on would start there again.
    object.reset(scene.world, nullptr);
    ASSERT_TRUE(object.instance);
    EXPECT_EQ(object.instance->time, 0.0f);
    EXPECT_EQ(object.age, 0.0f);
    object.present_off();
    EXPECT_FALSE(object.present);
    EXPECT_FALSE(object.instance);
}

TEST(ParticleObject, BoundsFollowTheWorldAndItsScale) {
    Scene scene;
    ParticleObject object(0);
    object.present_on(scene.world, nullptr);
    const EffectBounds world_box = effect_bounds(*object.instance);
    const auto same = object.bounds();
    ASSERT_TRUE(same);
    EXPECT_EQ(same->min, world_box.min);
    EXPECT_EQ(same->max, world_box.max);
    object.scale = 2.0f;
    const auto scaled = object.bounds();
    const EffectBounds expected = scale_effect_bounds(world_box, 2.0f);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->min, expected.min);
    EXPECT_EQ(scaled->max, expected.max);
    EXPECT_NE(scaled->max, same->max);
}

TEST(ParticleObject, ARunOutTypeE7ObjectIsReleasedForGood) {
    Scene scene;
    // The type is the upper half of the id, 0x00E7 here; the lower half is the same 5 as in the
    // second object below.
    ParticleObject object(0, 0x00E70005u);
    std::vector<std::pair<std::uint32_t, bool>> changes;
    object.on_change = [&](std::uint32_t id, bool on) { changes.emplace_back(id, on); };
    object.present_on(scene.world, nullptr);
    const QuadMatrix at = tovik::test::placed_at(1, 2, 3);
    int frames = 0;
    // The limit makes an effect that never runs out fail the test instead of hanging it: 1000
    // steps of 0.1 s are 100 s, against a lifetime of half a second.
    while (object.instance && object.instance->live_count != 0 && frames < 1000) {
        object.update(scene.world, &at, 0.1f, std::nullopt);
        ++frames;
    }
    ASSERT_LT(frames, 1000);
    // The update that ends the last particle leaves the object enabled; it takes one more to turn
    // it off and release it.
    EXPECT_TRUE(object.enabled);
    object.update(scene.world, &at, 0.1f, std::nullopt);
    EXPECT_FALSE(object.enabled);
    EXPECT_TRUE(object.released);
    EXPECT_FALSE(object.instance);
    EXPECT_EQ(changes, (std::vector<std::pair<std::uint32_t, bool>>{{0x00E70005u, false}}));
    std::vector<ParticleBatch> batches;
    EXPECT_EQ(error_of([&] { object.update(scene.world, &at, 0.1f, std::nullopt); }),
              "particle asset: unhosted the update of an unregistered (released type-e7) asset "
              "(0040c9a0)");
    EXPECT_EQ(error_of([&] { object.draw(scene.world, 2, batches); }),
              "particle asset: unhosted the draw of an unregistered (released type-e7) asset "
              "(0040c9a0)");

    // Another type stays registered, only turned off.
    ParticleObject placed(0, 0x00120005u);
    placed.present_on(scene.world, nullptr);
    // The <= gives one update more than the run-out took, the one that turns the object off.
    for (int i = 0; i <= frames; ++i) placed.update(scene.world, &at, 0.1f, std::nullopt);
    EXPECT_FALSE(placed.enabled);
    EXPECT_FALSE(placed.released);
    EXPECT_TRUE(placed.instance);
}

TEST(ParticleObject, AShardHitNeedsTheShardHandleAndAReportedFrame) {
    Scene scene;
    // Id 3 isn't of type e7, so the instance is still there after it has run out and can be given
    // a hit by hand.
    ParticleObject window(0, 3);
    window.present_on(scene.world, nullptr);
    // The instance has run out, so the update leaves the hit the world set.
    while (window.instance->live_count != 0) window.update(scene.world, nullptr, 0.1f, 0);
    window.instance->hit = 1;
    window.instance->hit_point = {4, 5, 6, 1};
    EXPECT_EQ(error_of([&] { window.update(scene.world, nullptr, 0.0f, std::nullopt); }),
              "particle asset: unhosted the effect table entry 9 (00236f20) of a shard-hit "
              "message (001c57e0)");
    scene.world.frame = 8;
    // The window's definition is 0, so shard handle 0 matches and the hit point comes back; handle
    // 9 doesn't match and gives nothing.
    EXPECT_EQ(window.update(scene.world, nullptr, 0.0f, 0), (Quad{4, 5, 6, 1}));
    EXPECT_EQ(window.update(scene.world, nullptr, 0.0f, 9), std::nullopt);
    scene.world.frame = 9;
    EXPECT_EQ(window.update(scene.world, nullptr, 0.0f, 0), std::nullopt);
}

}  // namespace particle_assets_test
