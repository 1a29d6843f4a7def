/*
 * Checks what the disguise native does for a local and for a remote player. A local slot is passed
 * on to the local_disguise callback, while a remote one is only compared with the look it already
 * wears, ending in a printed line or an error. LanGame holds a complete working state that each
 * test bends in one place. The last tests cover the context made from a LookSession and the text
 * form of a look.
 */
#include "disguise_native.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using test::look_description;
using test::pack_text;

// Two part / texture pairs and a terminator texture. The roster block and registry member 0 are
// both packed from this text, which is what makes them the same look.
const std::string kRemoteLook = look_description(
    {{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"}, {"1TORS_JKT_BLKA0", "1TORS_JKT_BLKA0"}},
    "1STRA_BELTS");

// A LAN game with the local player in slot 0 and the remote player in slot 2;
// registry member 0 is the remote player's own look, member 1 a uniform.
struct LanGame {
    std::vector<LanHumanRosterEntry> roster;
    std::vector<RegistryMember> registry;
    DisguiseTable table;
    std::vector<std::pair<std::int32_t, std::uint32_t>> local_calls;
    std::vector<std::string> lines;
    DisguiseNativeContext context;

    // The context points at this object's own members and its callbacks capture `this`, so a
    // LanGame must stay where it was built and not be copied or moved.
    LanGame() {
        LanHumanRosterEntry remote;
        remote.figure = LanRosterFigure{"Agent Brenth", 0x03000001};
        remote.slot = 2;
        remote.object_id = 77;
        remote.block = pack_text(kRemoteLook).block;
        remote.block_arrived = 1;
        roster.push_back(remote);
        registry.push_back({"DISGUISE_A", pack_text(kRemoteLook)});
        registry.push_back(
            {"DISGUISE_B", pack_text(look_description({{"1TORS_UNI_GRNA0", "1TORS_UNI_GRNA0"}}))});
        table.count = 2;
        // An entry holds a registry index and whether it is set. The rest of the row keeps its
        // default, which is how index 3 serves as a null entry later.
        table.rows[1][0] = {0, true};
        table.rows[1][1] = {1, true};
        context.lan_game = true;
        context.local_slot = 0;
        context.roster = &roster;
        context.registry = &registry;
        context.disguise_table = &table;
        // Records the call instead of changing a look, so that a test can tell which way the
        // native went.
        context.local_disguise = [this](std::int32_t index, std::uint32_t caller) {
            local_calls.emplace_back(index, caller);
        };
        context.print = [this](std::string_view line) { lines.emplace_back(line); };
    }
};

TEST(DisguiseNative, LocalSlotsGoToTheLocalDisguise) {
    struct Case {
        bool lan;
        std::int32_t slot;
    };
    // Outside a LAN game any slot counts as local, even 2 or -7. Inside one only the context's own
    // slot does, here 0.
    for (const Case& c : {Case{false, 0}, Case{false, 2}, Case{false, -7}, Case{true, 0}}) {
        LanGame game;
        game.context.lan_game = c.lan;
        add_disguise_native(game.context, c.slot, 3, 0x2b3c4);
        ASSERT_EQ(game.local_calls.size(), 1u) << c.lan << " " << c.slot;
        // Both the disguise index and the caller's address must arrive unchanged.
        EXPECT_EQ(game.local_calls[0], (std::pair<std::int32_t, std::uint32_t>{3, 0x2b3c4}));
        EXPECT_TRUE(game.lines.empty());
    }
}

TEST(DisguiseNative, RemotePlayersWithoutWhatTheCheckNeedsAreRefused) {
    using Edit = void (*)(LanGame&);
    struct Case {
        Edit edit;
        std::int32_t slot;
        std::string error;
    };
    // The first four cases all end as "without a figure": no roster entry for slot 1, an entry
    // with no figure, an object id of 0, and an entry marked as removed. The others have a figure
    // but lack the packing, the table or a valid registry member.
    const std::vector<Case> cases = {
        {[](LanGame&) {}, 1,
         "unhosted(0x1c1e70): cMan_AddDisguise on roster player 1 without a figure"},
        {[](LanGame& g) { g.roster[0].figure.reset(); }, 2,
         "unhosted(0x1c1e70): cMan_AddDisguise on roster player 2 without a figure"},
        {[](LanGame& g) { g.roster[0].object_id = 0; }, 2,
         "unhosted(0x1c1e70): cMan_AddDisguise on roster player 2 without a figure"},
        {[](LanGame& g) { g.roster[0].removed = 1; }, 2,
         "unhosted(0x1c1e70): cMan_AddDisguise on roster player 2 without a figure"},
        {[](LanGame& g) { g.roster[0].block_arrived = 0; }, 2,
         "unhosted(0x1c1e70): cMan_AddDisguise on remote player 2 before its agent packing "
         "arrived (its figure is record 0's)"},
        {[](LanGame& g) { g.context.disguise_table = nullptr; }, 2,
         "unhosted(0x1c1e70): cMan_AddDisguise without the appearance registry"},
        {[](LanGame& g) {
             // The registry has two members, so index 5 points past its end although the entry is
             // set.
             g.table.rows[1][2] = {5, true};
         },
         2,
         "unhosted(0x1c1e70): cMan_AddDisguise: disguise table member 5 outside the appearance "
         "registry"},
    };
    for (const Case& c : cases) {
        LanGame game;
        c.edit(game);
        // Only the bad table entry sits at index 2. The other cases use index 0, which is valid,
        // so their errors come from the edit alone.
        const std::int32_t index = c.error.find("member 5") != std::string::npos ? 2 : 0;
        EXPECT_EQ(error_of([&] { add_disguise_native(game.context, c.slot, index, 0x1c1e70); }),
                  c.error);
        // A refused remote player must not fall through to the local disguise.
        EXPECT_TRUE(game.local_calls.empty());
    }
}

TEST(DisguiseNative, ARemoteLookIsOnlyCompared) {
    LanGame game;
    // The look as the remote figure wears it, used below to work out the expected texts.
    const AppearancePacking remote = make_custom_manifest(pack_text(kRemoteLook)).packing;

    // The same look: the line says so.
    add_disguise_native(game.context, 2, 0, 0x2c0924);
    ASSERT_EQ(game.lines.size(), 1u);
    EXPECT_EQ(game.lines[0],
              "cMan::AddDisguise (00391020 from 2c0924): remote player 2 (Agent Brenth) already "
              "wears DISGUISE_A (its console's 001c1e70): the look is unchanged\n");

    // An empty table entry: no disguise.
    add_disguise_native(game.context, 2, 3, 0x2c0924);
    // The lines pile up over the whole test, so a count of 2 means this call added one.
    ASSERT_EQ(game.lines.size(), 2u);
    EXPECT_EQ(game.lines[1],
              "cMan::AddDisguise (00391020 from 2c0924): remote player 2: table +f8[1][3] is null: "
              "no disguise\n");

    // A uniform would change the look: both texts in the error.
    AppearancePacking scratch = remote;
    AppearancePacking uniform = game.registry[1].packing;
    BodyBackup backup;
    read_appearance_manifest(scratch, uniform, backup);
    const std::string before = look_text(remote);
    const std::string after = look_text(scratch);
    // Guards the next check: if the two texts were equal, the uniform would change nothing and
    // there would be no error to expect.
    ASSERT_NE(before, after);
    EXPECT_EQ(error_of([&] { add_disguise_native(game.context, 2, 1, 0x2c0924); }),
              "unhosted(0x2c0924): cMan_AddDisguise changes remote player 2's look (table word "
              "DISGUISE_B): " +
                  before + " -> " + after + "; rebuilding another console's figure is not hosted");
    // The refusal comes as an error only, with no line printed and no local call.
    EXPECT_EQ(game.lines.size(), 2u);
    EXPECT_TRUE(game.local_calls.empty());
    // The received block is untouched.
    EXPECT_EQ(game.roster[0].block, pack_text(kRemoteLook).block);
}

TEST(DisguiseNative, TheLookSessionsContext) {
    LookSession session;
    const std::vector<LanHumanRosterEntry> roster;
    // The session has no disguise table yet, so the context gets a null pointer for it.
    DisguiseNativeContext context = disguise_native_context(session, false, 0, &roster);
    EXPECT_EQ(context.registry, &session.registry);
    EXPECT_EQ(context.disguise_table, nullptr);
    EXPECT_EQ(context.roster, &roster);
    // The local slot reaches the session's disguise operation.
    EXPECT_EQ(error_of([&] { add_disguise_native(context, 5, 1, 0x2c0924); }),
              "unhosted(0x2c0924): cMan_AddDisguise 00391020 without the appearance registry "
              "(00407830's packings; --mission-scripts)");
    session.disguise_table = DisguiseTable{};
    // The context has to be made again, since the first one keeps the null pointer it was given.
    // The new one points into the session, which must outlive it.
    context = disguise_native_context(session, true, 1, &roster);
    EXPECT_EQ(context.disguise_table, &*session.disguise_table);
    EXPECT_TRUE(context.lan_game);
    EXPECT_EQ(context.local_slot, 1);
}

TEST(LookText, NamesEveryKeyOfTheLook) {
    // Four base names come first, split by bars, then each part/texture pair with a space after
    // it, then a bar and the terminator texture. The space after the last pair stays in front of
    // the bar.
    EXPECT_EQ(look_text(pack_text(kRemoteLook)),
              "BONE_MAN|SHAPE_BASE|1HARD_BOD_DEFA0|MALE.SKEL|1HAIR_SHT_BRNA0/1HAIR_SHT_BRNA0 "
              "1TORS_JKT_BLKA0/1TORS_JKT_BLKA0 |1STRA_BELTS");
    // Without a terminator texture nothing follows the last bar.
    EXPECT_EQ(look_text(pack_text(look_description({{"1TORS_UNI_GRNA0", "1TORS_UNI_GRNA0"}}))),
              "BONE_MAN|SHAPE_BASE|1HARD_BOD_DEFA0|MALE.SKEL|1TORS_UNI_GRNA0/1TORS_UNI_GRNA0 |");
}

}  // namespace
}  // namespace tovik
