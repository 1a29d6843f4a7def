/*
 * Writes a small disc image into a temporary directory, lists its part archives with
 * list_npc_part_catalogues and compares the result name by name. PartsDisc makes the archives and
 * opens the image, and both catalogue tests build one of their own. The suffix test needs no disc,
 * so it runs even where the image tools are absent.
 */
#include "level_npc_parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "temp_dir.h"

namespace level_npc_parts_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::disc_test::make_hog;
using tovik::test::error_of;

// Has to stay a macro: GTEST_SKIP returns from the function it is written in, so inside a helper
// function the test would carry on and PartsDisc would try to make the image without the tools.
#define SKIP_WITHOUT_ISO_TOOLS()                                  \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

using Members = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

Members members_of(std::initializer_list<const char*> names) {
    Members members;
    for (const char* name : names) members.emplace_back(name, bytes_of(name));
    return members;
}

// The directory is declared before the image, so the image object is destroyed first, while its
// directory still exists.
struct PartsDisc {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    explicit PartsDisc(bool with_npc_textures = true) {
        std::vector<tovik::disc_test::FixtureFile> files = {
            {"GAMEDATA/COMMON/MORPH.HOG",
             make_hog(members_of({"MALE.BIN", "2HEAD_FACEA_000.SKM", "1HAND_LEFT__000.SKF"}))},
            {"GAMEDATA/COMMON/MANSKM.HOG", make_hog(members_of({"1TORS_COAT__000.SKM", "MAN.BON"}))},
            {"GAMEDATA/COMMON/MANTEX.HOG", make_hog(members_of({"1TORS_KHAKI_000.TEX"}))},
            {"GAMEDATA/TRAINING/NPCSKM.HOG",
             make_hog(members_of({"2TORS_COAT__000.SKM", "TALL.BON", "face.skm", "SHORT.BON",
                                  "2LEGS_JEANS_000.SKM", "X.SKM.OLD"}))},
        };
        if (with_npc_textures) {
            files.push_back({"GAMEDATA/TRAINING/NPCTEX.HOG",
                             make_hog(members_of({"2TORS_KHAKI_000.TEX", "2HAIR_BROWN_000.TEX"}))});
        }
        open = std::make_unique<tovik::disc_test::OpenImage>(
            tovik::disc_test::make_iso(dir.path(), "parts", files));
    }
};

TEST(LevelNpcParts, CataloguesListTheArchivesInOrderWhenTheAiIsHosted) {
    SKIP_WITHOUT_ISO_TOOLS();
    PartsDisc disc;
    const NpcPartCatalogues parts = list_npc_part_catalogues(disc.open->image, "TRAINING", true);
    const DiscPath morph = {"GAMEDATA", "COMMON", "MORPH.HOG"};
    const DiscPath skm = {"GAMEDATA", "TRAINING", "NPCSKM.HOG"};
    const DiscPath tex = {"GAMEDATA", "TRAINING", "NPCTEX.HOG"};
    // The lower-case ".skm" and a name that only contains ".SKM" are no mesh parts.
    EXPECT_EQ(parts.mesh_parts, (std::vector<ArchiveMember>{{morph, "2HEAD_FACEA_000.SKM"},
                                                            {skm, "2TORS_COAT__000.SKM"},
                                                            {skm, "2LEGS_JEANS_000.SKM"}}));
    // A set sorts its names, so SHORT.BON comes first although the archive holds TALL.BON before
    // it; the mesh and texture lists keep the archive order.
    EXPECT_EQ(parts.bone_presets, (std::set<std::string>{"SHORT.BON", "TALL.BON"}));
    EXPECT_EQ(parts.texture_parts, (std::vector<ArchiveMember>{{tex, "2TORS_KHAKI_000.TEX"},
                                                               {tex, "2HAIR_BROWN_000.TEX"}}));
    // The player's archives are listed whole: MAN.BON stands among the meshes although it has no
    // .SKM suffix.
    EXPECT_EQ(parts.player_meshes, (std::set<std::string>{"1TORS_COAT__000.SKM", "MAN.BON"}));
    EXPECT_EQ(parts.player_textures, (std::set<std::string>{"1TORS_KHAKI_000.TEX"}));
}

TEST(LevelNpcParts, WithoutHostedAiNothingIsReadAndAMissingArchiveFailsOnlyWhenHosted) {
    SKIP_WITHOUT_ISO_TOOLS();
    PartsDisc disc(false);
    const NpcPartCatalogues none = list_npc_part_catalogues(disc.open->image, "TRAINING", false);
    EXPECT_TRUE(none.mesh_parts.empty());
    EXPECT_TRUE(none.player_meshes.empty());
    // The same image was listed without error just above, so the absent archive matters only once
    // the AI is hosted.
    EXPECT_EQ(error_of([&] { list_npc_part_catalogues(disc.open->image, "TRAINING", true); }),
              "ISO file component not found: NPCTEX.HOG");
}

TEST(LevelNpcParts, SuffixesCompareByteForByte) {
    struct Case {
        const char* name;
        bool skm;
    };
    // A name equal to the suffix counts; names shorter than it, such as SKM or the empty one, must
    // give false.
    for (const Case& c : {Case{"A.SKM", true}, Case{".SKM", true}, Case{"A.skm", false},
                          Case{"SKM", false}, Case{"A.SKMX", false}, Case{"", false}}) {
        EXPECT_EQ(has_member_suffix(c.name, ".SKM"), c.skm) << c.name;
    }
}

}  // namespace
}  // namespace level_npc_parts_test
