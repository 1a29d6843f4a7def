/*
 * Switches the bodies of the player and of NPCs to a costume and back, and checks the queue that
 * leads there. A queue call finds the target and the costume, sends a LAN message where there is a
 * key, and adds a BodyRequest; run_body_requests later works through the list and empties it.
 * Results are read from the session inside LookLevel: the appearance packing, the character's
 * parts, the backup, the models handed to combat, and the printed line. Printed text gathers until
 * take_printed, so tests drain it before the step they check.
 */
#include "body_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_text.h"
#include "look_fixtures.h"

namespace tovik {
namespace {

using look_test::kCostumeActor;
using look_test::kCostumeId;
using look_test::LookLevel;
using look_test::RecordingHitModels;
using test::error_of;

// The guard has two numbers. Requests find it by actor index 9, while scripts and the printed
// lines name it by costume id 11.
constexpr std::uint64_t kGuardActor = 9;
constexpr std::uint32_t kGuardCostume = 11;

// Adds the guard to the session's figures and returns a shared pointer to the same object, so a
// test can change it or read it after a switch.
std::shared_ptr<PlayFigure> add_guard(LookLevel& level) {
    auto guard = std::make_shared<PlayFigure>();
    const AppearanceManifest manifest = load_appearance_manifest(
        "DISGUISE_GUARD", -1, level.session.registry.data(), level.session.registry.size());
    guard->figure = level.build_figure(manifest, "Guard");
    guard->costume_id = kGuardCostume;
    guard->actor_index = kGuardActor;
    // The switch compares this with the shape table of the new packing and refuses a change. With
    // 0 here instead of 1 the switches in these tests would fail, which one test uses on purpose.
    guard->shape_table = 1;
    level.session.figures.push_back(guard);
    // Discards what the building of the figure printed, so that the next take_printed returns only
    // the output of the switch.
    level.take_printed();
    return guard;
}

TEST(SwitchPlayerBody, SwitchSwitchRestoreGivesBackTheFirstBody) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    RecordingHitModels combat;
    level.session.combat = &combat;
    // A copy taken before any switch, to compare with the body that the restore gives back.
    const AppearancePacking first = level.player_cache.manifest.packing;

    // Both switches print this same line apart from one note. The {} marks its place and is
    // replaced by the lambda below: the first switch notes that a backup was saved, the second has
    // nothing to note.
    const std::string switched =
        "game::SwitchBodies (001b3b60 -> 00390fc0, 0038c920): the player's 3 parts, hard mesh "
        "1HARD_BOD_DEFA0{}; cache lookups; 1HEAD_FAC_PLAI0.SKM/1HEAD_FAC_PLAI0.TDX "
        "1SHIR_COS_REDD0.SKM/1SHIR_COS_REDD0.TDX 1LEGS_JEA_BLUE0.SKM/1LEGS_JEA_BLUE0.TDX\n";
    auto with = [&switched](const std::string& note) {
        std::string line = switched;
        line.replace(line.find("{}"), 2, note);
        return line;
    };
    // The fields are restore, costume, actor key and has_key. Without a key the request is for the
    // player.
    const BodyRequest to_costume{0, kCostumeId, 0, 0};
    switch_player_body(level.session, to_costume);
    EXPECT_EQ(level.take_printed(), with(", backup +2c14 saved"));
    const AppearancePacking dressed = level.player_cache.manifest.packing;
    EXPECT_NE(dressed, first);
    EXPECT_EQ(level.session.player.body_state, 1);
    EXPECT_EQ(level.session.player.character->parts()[1].name, "1SHIR_COS_REDD0.SKM");
    EXPECT_FALSE(level.session.player.wears_disguise);
    ASSERT_EQ(combat.replaced.size(), 1u);
    // Combat keys the player as 0 and an NPC by its actor index.
    EXPECT_EQ(combat.replaced[0].first, 0u);
    // Combat holds pointers into the character's parts, so after a switch they must lead to the
    // new meshes and not to those of the body just taken off.
    EXPECT_EQ(combat.replaced[0].second.at(1).lod0,
              &level.session.player.character->parts()[1].mesh);

    // The second switch starts from the saved body, not from the costume.
    std::vector<BodyRequest> queue{to_costume, BodyRequest{1, 0, 0, 0}};
    switch_player_body(level.session, queue[0]);
    EXPECT_EQ(level.take_printed(), with(""));
    // Had the second switch begun from the costume and saved that, the restore below could not
    // give back the first body. The equal packing shows that the start was the saved one.
    EXPECT_EQ(level.player_cache.manifest.packing, dressed);

    // Goes through the queue runner this time. It empties the vector it is given, so the restore
    // gets a list of its own.
    std::vector<BodyRequest> restore{queue[1]};
    run_body_requests(level.session, restore);
    EXPECT_EQ(level.take_printed(),
              "game::RestoreBody (001b3b60 -> 00391210, 0038c920): the player's 3 parts, hard "
              "mesh 1HARD_BOD_DEFA0; cache lookups; 1HEAD_FAC_PLAI0.SKM/1HEAD_FAC_PLAI0.TDX "
              "1SHIR_TEE_BLUE0.SKM/1SHIR_TEE_BLUE0.TDX 1LEGS_JEA_BLUE0.SKM/"
              "1LEGS_JEA_BLUE0.TDX\n");
    EXPECT_EQ(level.player_cache.manifest.packing.block, first.block);
    EXPECT_EQ(level.player_cache.manifest.packing.written, first.written);
    // The state was 1 after the switch and is 2 after a restore; a player whose body was not
    // touched has 0. The backup is used up, so a second restore would have nothing to give back.
    EXPECT_EQ(level.session.player.body_state, 2);
    EXPECT_EQ(level.session.player.body_backup.saved, 0);
}

TEST(SwitchPlayerBody, RestoreWithoutBackupDoesNothing) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    const AppearancePacking first = level.player_cache.manifest.packing;
    switch_player_body(level.session, BodyRequest{1, 0, 0, 0});
    EXPECT_EQ(level.take_printed(),
              "game::RestoreBody: no backup (+2c14 = 0), 00391210 does nothing\n");
    EXPECT_EQ(level.player_cache.manifest.packing, first);
    EXPECT_EQ(level.session.player.body_state, 0);
    EXPECT_FALSE(level.session.player.look_changed);
    // Nothing to give back needs no look to start from: a player whose parts
    // are not its record's look (which a switch refuses) still plays on.
    level.session.player_sources.cache->computed = false;
    level.session.player_sources.registry = nullptr;
    switch_player_body(level.session, BodyRequest{1, 0, 0, 0});
    EXPECT_EQ(level.take_printed(),
              "game::RestoreBody: no backup (+2c14 = 0), 00391210 does nothing\n");
    EXPECT_NE(error_of([&] { switch_player_body(level.session, BodyRequest{0, kCostumeId, 0, 0}); }),
              "");
}

TEST(SwitchNpcBody, SwitchAndRestoreAnNpc) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    auto guard = add_guard(level);
    // Makes the optional hold a value, as for a guard already known to combat, so the test can
    // check that the switch fills it with the new parts.
    guard->combat_parts.emplace();
    RecordingHitModels combat;
    level.session.combat = &combat;
    const AppearancePacking first = guard->figure.appearance;
    // Any content will do: the check below is that the list is empty once the parts it was made
    // for are replaced.
    guard->part_sort_classes = {1};

    // Both requests name the guard and run in order, so the restore finds the backup that the
    // switch before it saved. The two printed lines and the two entries in combat.replaced show
    // the same order.
    std::vector<BodyRequest> queue{{0, kCostumeId, kGuardActor, 1}, {1, 0, kGuardActor, 1}};
    run_body_requests(level.session, queue);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(level.take_printed(),
              "game::SwitchBodies (001b469c -> 00390fc0, 0038c920): NPC Guard (11) wears costume "
              "NPC 7's body: 1 parts, hard mesh 1HARD_BOD_DEFA0, base shape off, backup +2c14 "
              "saved; cache lookups 1HARD_BOD_DEFA0; 1SHIR_COS_REDD0.SKM/1SHIR_COS_REDD0.TDX\n"
              "game::RestoreBody (001b46cc -> 00391210, 0038c920): NPC Guard (11) restores its "
              "body: 1 parts, hard mesh 1HARD_VES_GUAR0, base shape off; cache lookups; "
              "1SHIR_UNI_GUAR0.SKM/1SHIR_UNI_GUAR0.TDX\n");
    EXPECT_EQ(guard->figure.appearance.block, first.block);
    EXPECT_EQ(guard->figure.appearance.written, first.written);
    EXPECT_EQ(guard->restored, 1);
    EXPECT_EQ(guard->body_backup.saved, 0);
    EXPECT_TRUE(guard->part_sort_classes.empty());
    EXPECT_EQ(guard->figure.character->parts().at(0).name, "1SHIR_UNI_GUAR0.SKM");
    ASSERT_EQ(combat.replaced.size(), 2u);
    EXPECT_EQ(combat.replaced[1].first, kGuardActor);
    ASSERT_TRUE(guard->combat_parts);
    EXPECT_EQ(guard->combat_parts->at(0).lod0, &guard->figure.character->parts()[0].mesh);
    // The player's flag is set although only an NPC changed its body.
    EXPECT_TRUE(level.session.player.look_changed);
}

TEST(SwitchNpcBody, GoneNpcsAndRestoresWithoutBackupAreIgnored) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    auto guard = add_guard(level);
    const AppearancePacking first = guard->figure.appearance;
    struct Case {
        const char* name;
        BodyRequest request;
        bool deleted;
    };
    for (const Case& c : {Case{"deleted", {0, kCostumeId, kGuardActor, 1}, true},
                          Case{"unknown actor", {0, kCostumeId, 77, 1}, false},
                          Case{"restore without backup", {1, 0, kGuardActor, 1}, false}}) {
        SCOPED_TRACE(c.name);
        // All cases share one level, so the deleted list is reset each time. Sharing works because
        // each case must leave the guard and the flag as they were.
        level.deleted_actors.clear();
        if (c.deleted) level.deleted_actors.push_back(kGuardActor);
        switch_npc_body(level.session, c.request);
        // An NPC restore without a backup prints nothing, unlike the player's, which prints a line
        // saying so.
        EXPECT_EQ(level.take_printed(), "");
        EXPECT_EQ(guard->figure.appearance, first);
        EXPECT_EQ(guard->body_backup.saved, 0);
        EXPECT_FALSE(level.session.player.look_changed);
    }
}

TEST(SwitchNpcBody, ShapeTableChangeIsRefused) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    auto guard = add_guard(level);
    // Undoes the 1 from add_guard, so the figure and its packing disagree and the switch must stop
    // with an error.
    guard->shape_table = 0;
    EXPECT_EQ(error_of([&] {
                  switch_npc_body(level.session, BodyRequest{0, kCostumeId, kGuardActor, 1});
              }),
              "0038c920: NPC Guard's packing changed its shape table (its morph curves are kept; "
              "not hosted)");
}

// Collects LAN messages as text, in order. The callbacks keep a pointer to this object, so it has
// to outlive the BodyNativeLan it returns.
struct LanRecord {
    std::vector<std::string> sent;
    BodyNativeLan lan() {
        BodyNativeLan lan;
        lan.lan_key_of_actor = [](std::uint64_t actor) {
            // Key 0 means that the actor cannot be reached over LAN; actor 12 plays that part. The
            // others get 256 plus their index: 30 becomes 286, 33 becomes 289 and 9 becomes 265.
            return actor == 12 ? 0u : 0x100u + static_cast<std::uint32_t>(actor);
        };
        lan.send_body_native = [this](std::uint32_t key, std::uint32_t id, int n) {
            sent.push_back("restore " + std::to_string(key) + " " + std::to_string(id) + " " +
                           std::to_string(n));
        };
        lan.send_body_native_figure = [this](std::uint32_t key, std::uint32_t id,
                                             std::uint32_t costume, int n) {
            sent.push_back("switch " + std::to_string(key) + " " + std::to_string(id) + " " +
                           std::to_string(costume) + " " + std::to_string(n));
        };
        return lan;
    }
};

TEST(QueueGobjBodyRequest, TargetsInOrderAndTheLanMessage) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    add_guard(level);
    level.session.script_npcs[12] = ScriptNpcBinding{0, {20, 21}, {0, 0}};
    // Id 40 belongs to this script NPC and to the human as well. The first row must pick human 30
    // and not actor 14, which shows that humans are looked up first.
    level.session.script_npcs[14] = ScriptNpcBinding{0, {40, 41}, {0, 1}};
    struct Case {
        const char* name;
        bool restore;
        std::uint32_t id;
        std::vector<BodyTargetHuman> humans;
        std::uint64_t key;
        std::vector<std::string> sent;
    };
    const std::vector<BodyTargetHuman> human{{true, 30, 40, 0}};
    const Case cases[] = {
        {"remote human first", false, 40, human, 30, {"switch 286 40 7 1"}},
        {"a removed human is passed over",
         true,
         40,
         {{true, 31, 40, 1}, {false, 32, 40, 0}, {true, 33, 40, 0}},
         33,
         {"restore 289 40 1"}},
        {"bound script NPC, no LAN key", false, 20, human, 12, {}},
        {"NPC figure by its costume id",
         true,
         kGuardCostume,
         human,
         kGuardActor,
         {"restore 265 11 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanRecord record;
        std::vector<BodyRequest> requests;
        BodyNativeTargets targets{c.humans, record.lan(), &requests};
        EXPECT_TRUE(queue_gobj_body_request(level.session, targets, c.restore, c.id, kCostumeId));
        EXPECT_EQ(record.sent, c.sent);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].restore, c.restore ? 1 : 0);
        // The costume is stored for a restore too, although the restore message leaves it out.
        EXPECT_EQ(requests[0].costume, kCostumeId);
        EXPECT_EQ(requests[0].actor_key, c.key);
        EXPECT_EQ(requests[0].has_key, 1);
    }
}

TEST(QueueGobjBodyRequest, RefusedBeforeSendingOrQueueing) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    add_guard(level);
    struct Case {
        const char* name;
        std::uint32_t id;
        std::uint32_t costume;
        void (*prepare)(LookLevel&);
        const char* error;
    };
    const Case cases[] = {
        {"no figure at all", 1234, kCostumeId, [](LookLevel&) {},
         "001b3b60: body native on live GOBJ 1234 without a figure"},
        {"its figure is a script NPC's actor", kGuardCostume, kCostumeId,
         [](LookLevel& l) {
             // Actor 9 is bound to ids 99 and 98 here. Id 11 matches neither, and a figure that
             // belongs to a script NPC is not found through its costume id either.
             l.session.script_npcs[kGuardActor] = {1, {99, 98}, {0, 0}};
         },
         "001b3b60: body native on live GOBJ 11 without a figure"},
        {"its actor is deleted", kGuardCostume, kCostumeId,
         [](LookLevel& l) { l.deleted_actors = {kGuardActor}; },
         "001b3b60: body native on live GOBJ 11 without a figure"},
        {"unknown costume", kGuardCostume, 8, [](LookLevel&) {},
         "001b3b60: costume NPC 8 has no live GOBJ +a0 packing"},
        {"costume NPC deleted", kGuardCostume, kCostumeId,
         [](LookLevel& l) { l.deleted_actors = {kCostumeActor}; },
         "001b3b60: costume NPC 7 has no live GOBJ +a0 packing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The level is shared, so each case first clears what the one before it prepared.
        level.session.script_npcs.clear();
        level.deleted_actors.clear();
        c.prepare(level);
        LanRecord record;
        std::vector<BodyRequest> requests;
        BodyNativeTargets targets{{}, record.lan(), &requests};
        EXPECT_EQ(error_of([&] {
                      queue_gobj_body_request(level.session, targets, false, c.id, c.costume);
                  }),
                  c.error);
        // Target and costume are both checked before anything happens; otherwise other machines
        // could be told of a switch that is not carried out here.
        EXPECT_TRUE(record.sent.empty());
        EXPECT_TRUE(requests.empty());
    }
}

TEST(QueuePlayerBodyRequest, LocalKeyAsTargetAndId) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    // In decimal this is 50331649, the number in the messages below. It stands there twice, as the
    // key and as the id.
    constexpr std::uint32_t kLocal = 0x03000001;
    struct Case {
        const char* name;
        bool lan;
        bool restore;
        std::vector<std::string> sent;
    };
    for (const Case& c : {Case{"LAN switch", true, false, {"switch 50331649 50331649 7 1"}},
                          Case{"LAN restore", true, true, {"restore 50331649 50331649 1"}},
                          Case{"alone", false, false, {}}}) {
        SCOPED_TRACE(c.name);
        LanRecord record;
        std::vector<BodyRequest> requests;
        // An empty BodyNativeLan has no callbacks to call. The request is queued all the same, so
        // playing alone needs no separate path.
        BodyNativeTargets targets{{}, c.lan ? record.lan() : BodyNativeLan{}, &requests};
        EXPECT_TRUE(
            queue_player_body_request(level.session, targets, c.restore, kCostumeId, kLocal));
        EXPECT_EQ(record.sent, c.sent);
        ASSERT_EQ(requests.size(), 1u);
        // No key marks the player as the target, so the local key appears in the message but not
        // in the queued request.
        EXPECT_EQ(requests[0].has_key, 0);
        EXPECT_EQ(requests[0].actor_key, 0u);
        EXPECT_EQ(requests[0].restore, c.restore ? 1 : 0);
    }
    LanRecord record;
    std::vector<BodyRequest> requests;
    BodyNativeTargets targets{{}, record.lan(), &requests};
    EXPECT_EQ(
        error_of([&] { queue_player_body_request(level.session, targets, false, 8, kLocal); }),
        "001b3b60: costume NPC 8 has no live GOBJ +a0 packing");
    EXPECT_TRUE(record.sent.empty());
    EXPECT_TRUE(requests.empty());
}

TEST(SwitchNpcBody, FaceBaseShapeAfterTheSwitch) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        const char* wearer;
        const char* costume;
        std::uint32_t costume_id;
        const char* line;
        bool deformed;
    };
    // The first guard takes on a face whose base shape is 'SHAPE_BASE', which stays off. The
    // second keeps its own face, as the costume replaces only the shirt, and its 'NEUTRAL' shape
    // is deformed. The flag on the morph state has to agree with the printed line.
    const Case cases[] = {
        {"DISGUISE_GUARD", "FACE_BASE", 8,
         "game::SwitchBodies (001b469c -> 00390fc0, 0038c920): NPC Guard (11) wears costume NPC "
         "8's body: 2 parts, hard mesh 1HARD_VES_GUAR0, base shape 'SHAPE_BASE' off, backup "
         "+2c14 saved; cache lookups; 1SHIR_UNI_GUAR0.SKM/1SHIR_UNI_GUAR0.TDX "
         "1HEAD_FACEA_000.SKM/1HEAD_FAC_PLAI0.TDX\n",
         false},
        {"FACE_NEUTRAL", "COSTUME", kCostumeId,
         "game::SwitchBodies (001b469c -> 00390fc0, 0038c920): NPC Guard (11) wears costume NPC "
         "7's body: 2 parts, hard mesh 1HARD_BOD_DEFA0, base shape 'NEUTRAL' deformed, backup "
         "+2c14 saved; cache lookups 1HARD_BOD_DEFA0; 1HEAD_FACEA_000.SKM/1HEAD_FAC_PLAI0.TDX "
         "1SHIR_COS_REDD0.SKM/1SHIR_COS_REDD0.TDX\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wearer);
        LookLevel level;
        level.add_costume_npc(c.costume, c.costume_id, 20);
        auto guard = std::make_shared<PlayFigure>();
        // Built by hand because add_guard always loads the same manifest, while here the wearer
        // differs from case to case.
        guard->figure =
            level.build_figure(load_appearance_manifest(c.wearer, -1, level.session.registry.data(),
                                                        level.session.registry.size()),
                               "Guard");
        guard->costume_id = kGuardCostume;
        guard->actor_index = kGuardActor;
        guard->shape_table = 1;
        level.session.figures.push_back(guard);
        level.take_printed();
        switch_npc_body(level.session, BodyRequest{0, c.costume_id, kGuardActor, 1});
        EXPECT_EQ(level.take_printed(), c.line);
        // Read after the switch through the figure, so it is the state of the character the guard
        // has now.
        const MorphHostState& face = guard->figure.character->morph_state();
        EXPECT_EQ(face.base_shape_enabled, c.deformed);
    }
}

}  // namespace
}  // namespace tovik
