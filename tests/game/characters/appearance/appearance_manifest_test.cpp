/*
 * Checks how character looks are found in a registry, unpacked into manifests and merged with
 * disguises. Small builders turn lists of part and texture keys into description text and pack it,
 * so the tests work on the packed form that the loader, the unpackers and the disguise merge take.
 * The registry tests follow a key through lookup and variant choice; the unpacking tests shape
 * packings that reach single checks. The disguise tests pass both looks as changeable objects
 * along with a backup, and order matters there: a merge rewrites the looks, and a restore needs
 * the look that an earlier merge saved.
 */
#include "appearance_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using test::key_at;
using test::look_description;
using test::pack_text;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The four lines stand in the order of the 16-byte names that open a packed look: bone preset at
// 0, shape at 16, hard mesh at 32, skeleton at 48. The order must hold, because the lines carry no
// label that would tell them apart.
std::vector<std::string> header(std::string bone, std::string hard = "1HARD_BOD_DEFA0",
                                std::string skeleton = "MALE.SKEL") {
    return {std::move(bone), "SHAPE_BASE", std::move(hard), std::move(skeleton)};
}

// The look goes through description text and the packer instead of being filled in byte by byte,
// so a member has the form a packed description has. An empty terminator texture leaves the look
// without one.
RegistryMember member(std::string key, const Pairs& pairs, std::string bone = "BONE_MAN",
                      std::string terminator_texture = "") {
    return {std::move(key),
            pack_text(look_description(pairs, terminator_texture, header(std::move(bone))))};
}

// Reduces a manifest to its part keys in pair order, so that one comparison shows which pairs are
// left, how many there are and where each one stands.
std::vector<std::string> part_keys(const AppearanceManifest& manifest) {
    std::vector<std::string> keys;
    for (const auto& pair : manifest.pairs) keys.push_back(pair.part.key);
    return keys;
}

// Kept apart from part_keys because a variant can change the texture of a pair whose part stays,
// as the gloves below show.
std::vector<std::string> texture_keys(const AppearanceManifest& manifest) {
    std::vector<std::string> keys;
    for (const auto& pair : manifest.pairs) keys.push_back(pair.texture.key);
    return keys;
}

TEST(AppearanceRegistry, LookupAndVariants) {
    // The first three keys begin with AGENT and form one run with positions 0, 1 and 2; OTHER is a
    // run of its own.
    const std::vector<RegistryMember> registry = {
        member("AGENT",
               {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}, {"1GLOV_LTH_BLKA0", "1GLOV_LTH2BLKA0"}}),
        member("AGENTB",
               {{"1HAIR_LNG_BLNA0", "1HAIR_LNG5BLNA0"}, {"1BOOT_LTH_BLKA0", "1BOOT_LTH_BLKA0"}},
               "BONE_B", "1STRA_BELTS"),
        member("AGENTC", {{"1HAIR_BLA_XXXA0", "1HAIR_SHT_REDA0"}}, "BONE_C"),
        member("OTHER", {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}}),
    };

    // The key is cut at its '.' and folded to upper case; a member whose key
    // merely begins with it is not found by it.
    const AppearanceManifest plain =
        load_appearance_manifest("Agent.skl", -1, registry.data(), registry.size());
    EXPECT_EQ(plain.key, "AGENT");
    // Variant -1 asks for the look alone, so none is recorded although the run has three members.
    EXPECT_EQ(plain.variant, std::nullopt);
    EXPECT_EQ(part_keys(plain), (std::vector<std::string>{"1HAIR_SHT_BRNA0", "1GLOV_LTH_BLKA0"}));
    // File i is the key with its last digit set to i and .SKM added: 1HAIR_SHT_BRNA0 gives
    // 1HAIR_SHT_BRNA1.SKM at index 1.
    EXPECT_EQ(plain.pairs[0].part.files[1], "1HAIR_SHT_BRNA1.SKM");
    EXPECT_EQ(plain.hard_mesh.files[0], "1HARD_BOD_DEFA0.SKM");
    EXPECT_EQ(plain.skeleton_code, std::optional<std::uint8_t>(2));
    // The tone is the tenth character of a texture key. The hair texture has '_' there, so the '2'
    // comes from the gloves' 1GLOV_LTH2BLKA0.
    EXPECT_EQ(plain.tone, '2');
    EXPECT_EQ(
        error_of([&] { load_appearance_manifest("AGEN", 0, registry.data(), registry.size()); }),
        "Character appearance: manifest AGEN is not in the mission registry (COMMON/SKL.HOG "
        "fallback not supported)");
    // No member has this key either, yet the message is about its length: that check comes before
    // a missing member is reported.
    EXPECT_EQ(error_of([&] {
                  load_appearance_manifest(std::string(31, 'A'), 0, registry.data(),
                                           registry.size());
              }),
              "Character appearance: registry key of 31 or more characters is unterminated");

    // Variant 4 of a run of three members is the second: its bone preset, its
    // hair over the look's, its boots appended, its terminator texture, and
    // its tone on every toned texture the look keeps.
    const AppearanceManifest second =
        load_appearance_manifest("AGENT", 4, registry.data(), registry.size());
    // The variant number is taken modulo the length of the run: 4 % 3 = 1, which is AGENTB.
    EXPECT_EQ(second.variant, std::optional<std::uint64_t>(1));
    EXPECT_EQ(second.bone_preset, "BONE_B");
    // A replaced pair keeps its place and an added one goes to the end, so the hair stays first
    // and the boots come last.
    EXPECT_EQ(part_keys(second),
              (std::vector<std::string>{"1HAIR_LNG_BLNA0", "1GLOV_LTH_BLKA0", "1BOOT_LTH_BLKA0"}));
    // The tone 5 comes from AGENTB's hair texture. It turns LTH2 into LTH5 on the gloves, while
    // the boots have '_' in that place and stay untoned.
    EXPECT_EQ(texture_keys(second),
              (std::vector<std::string>{"1HAIR_LNG5BLNA0", "1GLOV_LTH5BLKA0", "1BOOT_LTH_BLKA0"}));
    // An ASSERT rather than an EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(second.terminator_texture.has_value());
    EXPECT_EQ(second.terminator_texture->key, "1STRA_BELTS");

    // The third member's hair key is blank: it replaces the look's, and blank
    // pairs are not removed on this path.
    const AppearanceManifest third =
        load_appearance_manifest("AGENT", 2, registry.data(), registry.size());
    EXPECT_EQ(third.variant, std::optional<std::uint64_t>(2));
    EXPECT_EQ(third.bone_preset, "BONE_C");
    // AGENTC brings hair and nothing else, so the gloves still come from the look.
    EXPECT_EQ(part_keys(third), (std::vector<std::string>{"1HAIR_BLA_XXXA0", "1GLOV_LTH_BLKA0"}));
    EXPECT_TRUE(third.pairs[0].part.blank);

    // A pair the look itself has blanked stays as it is under a variant.
    std::vector<RegistryMember> blanked = registry;
    // AGENTB keeps its own hair pair in this copy, so 1HAIR_LNG_BLNA0 would show up here if a
    // variant could replace a blanked pair.
    blanked[0] = member("AGENT", {{"1HAIR_BLA_XXXA0", "1HAIR_SHT_BRNA0"}});
    const AppearanceManifest kept =
        load_appearance_manifest("AGENT", 1, blanked.data(), blanked.size());
    EXPECT_EQ(part_keys(kept), (std::vector<std::string>{"1HAIR_BLA_XXXA0", "1BOOT_LTH_BLKA0"}));
    // The hair texture stays along with the blank part: neither AGENTB's key nor its tone 5
    // reaches this pair.
    EXPECT_EQ(texture_keys(kept), (std::vector<std::string>{"1HAIR_SHT_BRNA0", "1BOOT_LTH_BLKA0"}));

    // A single matching member has no variant.
    const AppearanceManifest other =
        load_appearance_manifest("OTHER", 7, registry.data(), registry.size());
    // The 7 is dropped rather than reduced to position 0, which keeps "no variant" distinct from
    // "variant 0".
    EXPECT_EQ(other.variant, std::nullopt);
}

TEST(AppearanceRegistry, BlankPairsAndThePlayerLook) {
    const std::vector<RegistryMember> registry = {
        member("NPC",
               {{"1HAT-_BLA_XXXA0", "1HAT-_CAP_BLKA0"}, {"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}}),
        member("PC_MALE",
               {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}, {"1TORS_JKT_BLKA0", "1TORS_JKT_BLKA0"}},
               "BONE_MAN", "1STRA_BELTS"),
    };
    const AppearanceManifest npc =
        load_appearance_manifest("NPC", -1, registry.data(), registry.size());
    // The blank hat is packed as pair 0, so removing it also moves the hair up from pair 1.
    EXPECT_EQ(part_keys(npc), (std::vector<std::string>{"1HAIR_SHT_BRNA0"}));

    // The player's look keeps no pairs: the terminator and sentinel pairs take
    // pairs 0 and 1, with the terminator texture.
    const AppearanceManifest player =
        load_appearance_manifest("pc_male.skl", 0, registry.data(), registry.size());
    // The packed look has two pairs, hair and jacket; both are gone after loading.
    EXPECT_TRUE(player.pairs.empty());
    ASSERT_TRUE(player.terminator_texture.has_value());
    EXPECT_EQ(player.terminator_texture->key, "1STRA_BELTS");
    // The count is read from the packing itself, which shows that the pairs were removed there and
    // not just left out of the list.
    EXPECT_EQ(manifest_pair_count(player.packing), 0u);
}

TEST(AppearanceManifests, UnpackingChecksTheTable) {
    // A female look without a hard mesh key gets the default one of her sex.
    const AppearancePacking female = pack_text(look_description(
        {{"2HAIR_SHT_BRNA0", "2HAIR_SHT_BRNA0"}}, "", header("BONE_W", "NONE", "FEMALE.SKEL")));
    const AppearanceManifest custom = make_custom_manifest(female);
    EXPECT_EQ(custom.key, "CUSTOM");
    // The sex marker, 2 for female, leads the default key as it does the other keys of this look.
    EXPECT_EQ(custom.hard_mesh.key, "2HARD_DEF_DEFA0");
    EXPECT_EQ(custom.hard_mesh.files[1], "2HARD_DEF_DEFA1.SKM");
    EXPECT_EQ(custom.skeleton_code, std::optional<std::uint8_t>(1));
    EXPECT_EQ(custom.terminator_texture, std::nullopt);
    // Unpacking by parts never substitutes the hard mesh.
    EXPECT_EQ(unpack_manifest_parts("FIGURE", female).hard_mesh.key, "NONE");

    // The packer takes a part with an empty texture; packing happens outside error_of, so the
    // refusal can only come from unpacking.
    AppearancePacking no_texture = pack_text(look_description({{"1HAIR_SHT_BRNA0", ""}}));
    EXPECT_EQ(error_of([&] { unpack_manifest_parts("X", no_texture); }),
              "Character appearance: a part has no texture slot");

    // Starting from a block of zeros lets the test place names one at a time, in combinations
    // chosen slot by slot.
    AppearancePacking raw = packing_of_raw_block(AppearanceBlock{});
    write_manifest_name(raw, 48, key_of_name("MALE.SKEL"));
    write_manifest_name(raw, pair_part_offset(0), key_of_name("1HAIR_SHT_BRNA0"));
    write_manifest_name(raw, pair_texture_offset(0), key_of_name("1HAIR_SHT_BRNA0"));
    // Pair 1 has a texture but no part. The missing part ends the list, and the texture becomes
    // the terminator texture.
    write_manifest_name(raw, pair_texture_offset(1), key_of_name("1STRA_BELTS"));
    EXPECT_EQ(make_custom_manifest(raw).terminator_texture->key, "1STRA_BELTS");
    // Pair 2 lies behind the terminator, so a texture there has no pair to belong to and unpacking
    // fails.
    write_manifest_name(raw, pair_texture_offset(2), key_of_name("1STRA_MORES"));
    EXPECT_EQ(error_of([&] { make_custom_manifest(raw); }),
              "Character appearance: textures continue past the terminator pair");

    // The packer accepts a look ended by one empty line; its reader does not.
    const std::string one_line =
        test::description_of({"B", "SHAPE_BASE", "1HARD_BOD_DEFA0", "MALE.SKEL", ""});
    EXPECT_EQ(error_of([&] { unpack_manifest_parts("X", pack_text(one_line)); }),
              "Character appearance: reads a manifest byte the packer did not write");
}

TEST(AppearanceDisguises, TableRows) {
    const AppearancePacking female =
        pack_text(look_description({{"2HAIR_SHT_BRNA0", "2HAIR_SHT_BRNA0"}}));
    const AppearancePacking male =
        pack_text(look_description({{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}}));
    // Names and packings run in parallel. GUARD sits between the disguises so that member indexes
    // and columns differ, and DISGUIS lacks the last letter of the prefix.
    const std::vector<std::string> keys = {"DISGUISE_A", "GUARD",      "DISGUISE_B", "DISGUISE_C",
                                           "DISGUISE_D", "DISGUISE_E", "DISGUISE_M", "DISGUIS"};
    const std::vector<AppearancePacking> packings = {female, female, female, female,
                                                     female, female, male,   male};
    const DisguiseTable table = build_disguise_table(keys, packings);
    // DISGUISE_A to DISGUISE_E and DISGUISE_M make six.
    EXPECT_EQ(table.count, 6);
    // Five female disguises meet four columns: DISGUISE_E, member 5, is counted above but gets no
    // entry.
    const std::uint64_t female_members[] = {0, 2, 3, 4};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(table.entry(0, column), (DisguiseEntry{female_members[column], true}));
        EXPECT_EQ(table.entry(1, column), (DisguiseEntry{6, true}));  // one member fills its row
    }
    EXPECT_EQ(error_of([&] { table.entry(2, 0); }),
              "Character appearance: the disguise table read for 004067e0 kind 2 (+118.., past "
              "g_AgentPartCache +f8 / "
              "+108)");
    EXPECT_EQ(error_of([&] { table.entry(0, 4); }),
              "Character appearance: the disguise table read outside the four entries of a row");
    EXPECT_EQ(error_of([&] { build_disguise_table(keys, {female}); }),
              "Character appearance: 00407830: member names and packings differ in count");
    // With no disguise among the members, an entry keeps its default value instead of failing.
    EXPECT_EQ(build_disguise_table({"GUARD"}, {male}).entry(1, 3), DisguiseEntry{});
}

// Each instance packs its looks anew. A merge rewrites the wearer and the keys of the disguise, so
// a test that needs an unused disguise makes another instance.
struct DisguiseLooks {
    AppearancePacking wearer = pack_text(look_description({{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"},
                                                           {"1TORS_JKT_BLKA0", "1TORS_JKT_BLKA0"},
                                                           {"1LEGS_PNT_BLKA0", "1LEGS_PNT_BLKA0"}},
                                                          "1STRA_BELTS"));
    // Keys of the other sex; gloves and a hat the wearer lacks.
    AppearancePacking disguise =
        pack_text(look_description({{"2TORS_UNI_GRNA0", "2TORS_UNI_GRNA0"},
                                    {"2GLOV_LTH_BLKA0", "2GLOV_LTH_BLKA0"},
                                    {"2HAT-_CAP_BLKA0", "2HAT-_CAP_BLKA0"}},
                                   "", header("BONE_W", "2HARD_GRD_DEFA0", "FEMALE.SKEL")));
};

TEST(AppearanceDisguises, MergeOverTheWearer) {
    DisguiseLooks looks;
    BodyBackup backup;
    const AppearanceReading reading =
        read_appearance_manifest(looks.wearer, looks.disguise, backup);

    EXPECT_TRUE(reading.backup_made);
    // Two names are listed: the hair part restyled for the hat, and the disguise's hard mesh with
    // its marker turned from 2 to 1. The uniform, gloves and hat are not, though the wearer lacked
    // them too.
    EXPECT_EQ(reading.introduced_names,
              (std::vector<std::string>{"1HAIR_SHT_HAT-", "1HARD_GRD_DEFA0"}));
    // The uniform replaces the jacket, and the gloves and hat are added: 3 + 2 = 5.
    EXPECT_EQ(reading.pair_count, 5u);
    // The hard mesh leads the part files, hence six names for five pairs.
    std::vector<std::string> parts;
    for (const auto& files : reading.part_files) parts.push_back(files.key);
    EXPECT_EQ(parts,
              (std::vector<std::string>{"1HARD_GRD_DEFA0", "1HAIR_SHT_HAT-", "1TORS_UNI_GRNA0",
                                        "1LEGS_PNT_BLKA0", "1GLOV_LTH_BLKA0", "1HAT-_CAP_BLKA0"}));
    // Six names again, but here the five pair textures are followed by the terminator texture. The
    // hair keeps its texture although its part key changed.
    std::vector<std::string> textures;
    for (const auto& files : reading.texture_files) textures.push_back(files.key);
    EXPECT_EQ(textures,
              (std::vector<std::string>{"1HAIR_SHT_BRNA0", "1TORS_UNI_GRNA0", "1LEGS_PNT_BLKA0",
                                        "1GLOV_LTH_BLKA0", "1HAT-_CAP_BLKA0", "1STRA_BELTS"}));
    // The disguise stays rewritten for the wearer's sex.
    EXPECT_EQ(key_at(looks.disguise, pair_part_offset(0)), "1TORS_UNI_GRNA0");
    EXPECT_EQ(key_at(looks.disguise, 32), "1HARD_GRD_DEFA0");
    EXPECT_EQ(reading.backup_part_names,
              (std::vector<std::string>{"1HAIR_SHT_BRNA0", "1TORS_JKT_BLKA0", "1LEGS_PNT_BLKA0"}));
    EXPECT_EQ(reading.backup_texture_names,
              (std::vector<std::string>{"1HAIR_SHT_BRNA0", "1TORS_JKT_BLKA0", "1LEGS_PNT_BLKA0",
                                        "1STRA_BELTS"}));
    // The reading leaves nothing saved in the backup, so the restore has no look to put back and
    // returns false, even though backup_made is true.
    EXPECT_EQ(backup.saved, 0);
    EXPECT_FALSE(restore_body_backup(looks.wearer, backup));
}

TEST(AppearanceDisguises, MergeThenRestoreGivesTheLookBack) {
    DisguiseLooks looks;
    const AppearancePacking original = looks.wearer;
    BodyBackup backup;
    EXPECT_TRUE(apply_disguise_manifest(looks.wearer, looks.disguise, backup).backup_made);
    // Without this check, the comparison after the restore would also hold for a merge that
    // changed nothing.
    EXPECT_NE(looks.wearer.block, original.block);
    // A second disguise is applied to the look saved before the first.
    DisguiseLooks again;
    const DisguiseMerge second = apply_disguise_manifest(looks.wearer, again.disguise, backup);
    // No new backup is made, so the saved look is still the undisguised one and a single restore
    // goes back past both merges.
    EXPECT_FALSE(second.backup_made);
    EXPECT_EQ(manifest_pair_count(looks.wearer), 5u);
    EXPECT_TRUE(restore_body_backup(looks.wearer, backup));
    EXPECT_EQ(looks.wearer.block, original.block);
    // The record of written bytes must come back too, since reading a manifest fails on a byte
    // that is not marked as written.
    EXPECT_EQ(looks.wearer.written, original.written);
}

TEST(AppearanceDisguises, HairUnderHats) {
    struct Case {
        const char* what;
        Pairs wearer;
        Pairs disguise;
        const char* hair;  // the wearer's hair key after the merge
    };
    // A hat changes the end of the hair key and leaves its form: 1HAIR_SHT_BRNA0 becomes
    // 1HAIR_SHT_HAT-, with SHT kept. Taking a hat off gives 1HAIR_SHT_HAIR and not the earlier
    // BRNA.
    const Case cases[] = {
        {"a hat over bare hair",
         {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}},
         {{"1HAT-_CAP_BLKA0", "1HAT-_CAP_BLKA0"}},
         "1HAIR_SHT_HAT-"},
        {"a blank hat over bare hair",
         {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}},
         {{"1HAT-_BLA_XXXA0", "1HAT-_X"}},
         "1HAIR_SHT_BRNA0"},
        {"a blank hat off a hat",
         {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}, {"1HAT-_CAP_BLKA0", "1HAT-_CAP_BLKA0"}},
         {{"1HAT-_BLA_XXXA0", "1HAT-_X"}},
         "1HAIR_SHT_HAIR"},
        {"the disguise's own hair",
         {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}},
         {{"1HAIR_LNG_REDA0", "1HAIR_LNG_REDA0"}},
         "1HAIR_LNG_REDA0"},
    };
    for (const auto& c : cases) {
        AppearancePacking wearer = pack_text(look_description(c.wearer));
        AppearancePacking disguise = pack_text(look_description(c.disguise));
        BodyBackup backup;
        apply_disguise_manifest(wearer, disguise, backup);
        // The hair pair is searched for by name, so the check does not depend on where the merge
        // puts it. The slot is a signed number and needs the cast.
        EXPECT_EQ(
            key_at(wearer,
                   pair_part_offset(static_cast<std::size_t>(find_manifest_slot(wearer, "HAIR_")))),
            c.hair)
            << c.what;
    }
}

}  // namespace
}  // namespace tovik
