/*
 * Runs the item natives of mission scripts against a host and checks what they do to the
 * inventories and to the host's records. A Level holds a small population and a host, and Natives
 * supplies a script that declares the signatures; a call goes to the host, which answers it, logs
 * it or refuses it with an error text. The player natives take an actor's object handle, while the
 * NPC natives take the handle of its AI component. Amounts change for registered items once a
 * localization is present.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "localization.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_item_natives_test {

using tovik::Function;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

constexpr std::uint32_t kText = 7;
constexpr std::uint32_t kResource = 3;

Value word(std::uint32_t w) {
    return Value{w};
}
Value text(const std::string& t) {
    return Value{t};
}
// The word a native answered; none for no value.
std::optional<std::uint32_t> answer(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    // A value that is not a word also gives none, so a comparison with a number fails in the test
    // instead of throwing.
    const auto* w = std::get_if<std::uint32_t>(&*value);
    return w ? std::optional<std::uint32_t>(*w) : std::nullopt;
}

// The item natives as scripts declare them.
struct Natives {
    // The builder has to be declared first: members are initialised in declaration order, the
    // indexes below come from it, and script is built last, when the declarations are complete.
    ScriptBuilder b;
    std::uint32_t gobj = b.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
    std::uint32_t npc = b.type(tovik::ScriptType{"NPC", false, std::nullopt, {}});
    std::uint32_t register_item = b.native("game::RegisterItem", {kText, kResource}, kTypeNone);
    std::uint32_t player_add = b.native("game::PlayerAddItem", {gobj, kText, kTypeInt}, kTypeNone);
    std::uint32_t player_remove =
        b.native("game::PlayerRemoveItem", {gobj, kText, kTypeInt}, kTypeNone);
    std::uint32_t player_count = b.native("game::PlayerGetItemCount", {gobj, kText}, kTypeInt);
    std::uint32_t npc_add = b.native("AddItem", {npc, kText, kTypeInt}, kTypeNone);
    std::uint32_t npc_count = b.native("GetItemCount", {npc, kText}, kTypeInt);
    std::uint32_t npc_remove = b.native("RemoveItem", {npc, kText, kTypeInt}, kTypeNone);
    // Same name and receiver as npc_remove but without an amount, so the two are told apart by
    // their parameter lists.
    std::uint32_t npc_remove_all = b.native("RemoveItem", {npc, kText}, kTypeNone);
    std::uint32_t gobj_add = b.native("AddItem", {gobj, kText, kTypeInt}, kTypeNone);
    Script script = b.build();
    const Function& operator[](std::uint32_t i) const { return script.functions.at(i); }
};

// The pool order matches the item indexes seen in the recorded changes: medkit is 0 and flare is
// 1.
tovik::Localization item_texts() {
    tovik::StringPool pool;
    pool.entries.push_back({{'m', 'e', 'd', 'k', 'i', 't'}, "Medical kit"});
    pool.entries.push_back({{'f', 'l', 'a', 'r', 'e'}, "Flare"});
    return tovik::Localization(pool);
}

// Player 1, NPC 2, object 3.
struct Level {
    // World and population are declared ahead of the host that is built from them, so they are
    // destroyed after it.
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    Natives natives;

    explicit Level(bool localized) {
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        population.objects.resize(1);
        population.objects[0].id = 3;
        tovik::MissionObjectiveInputs inputs;
        if (localized) inputs.localization = item_texts();
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, std::move(inputs));
    }
    // Looks the ID up with the projection bit set, which gives the handle that the GOBJ natives
    // accept; controller() looks up the bare ID and gives the AI component.
    Value object(std::uint32_t id) const {
        return Value{
            host->objects.registry.lookup(id | tovik::RuntimeObjectRegistry::kProjectionBit)};
    }
    Value controller(std::uint32_t id) const { return Value{host->objects.registry.lookup(id)}; }
    std::optional<Value> call(std::uint32_t native, std::vector<Value> arguments) {
        return host->call(natives.script, natives[native], arguments);
    }
};

// Without a localization a native that must return a count fails with an error, while the void
// natives return normally, are logged as unserved and change nothing.
TEST(MissionItemNatives, BeforeTheLocalization) {
    Level level(false);
    const Natives& n = level.natives;
    EXPECT_EQ(error_of([&] {
                  level.call(n.player_count, {level.object(1), text("medkit")});
              }),
              "game::PlayerGetItemCount needs the localization");
    EXPECT_EQ(error_of([&] {
                  level.call(n.npc_count, {level.controller(2), text("medkit")});
              }),
              "GetItemCount needs the localization");
    EXPECT_FALSE(level.call(n.player_add, {level.object(1), text("medkit"), word(2)}).has_value());
    level.call(n.npc_remove_all, {level.controller(2), text("medkit")});
    level.call(n.register_item, {text("medkit"), text("MEDKIT.WXM")});
    // Three, because the two refused counts leave no entry in the log.
    ASSERT_EQ(level.host->mission_calls.size(), 3u);
    for (const auto& call : level.host->mission_calls) EXPECT_FALSE(call.served) << call.native;
    EXPECT_TRUE(level.host->player_inventory.entries().empty());
    EXPECT_TRUE(level.host->item_changes.empty());
    EXPECT_TRUE(level.host->item_table.rows().empty());
}

TEST(MissionItemNatives, ChangesAndCounts) {
    Level level(true);
    const Natives& n = level.natives;
    MissionScriptHost& host = *level.host;
    host.call(n.script, n[n.register_item], {text("medkit"), text("MEDKIT.WXM")});
    host.call(n.script, n[n.register_item], {text("flare"), text("FLARE.WXM")});
    ASSERT_EQ(host.item_table.rows().size(), 2u);
    level.call(n.player_add, {level.object(1), text("medkit"), word(3)});
    // Asks for five of three: the count stops at 0, and the record keeps both the 5 requested and
    // the 3 taken.
    level.call(n.player_remove, {level.object(1), text("medkit"), word(5)});
    level.call(n.player_add, {level.object(1), text("ghost"), word(4)});  // not registered
    level.call(n.npc_add, {level.controller(2), text("flare"), word(7)});
    level.call(n.npc_remove, {level.controller(2), text("flare"), word(2)});
    // The receiver decides the inventory, not the native's name: the flare goes to NPC 2, whose
    // count becomes 7 - 2 + 1 = 6.
    level.call(n.player_add, {level.object(2), text("flare"), word(1)});  // the NPC's own object
    EXPECT_EQ(answer(level.call(n.npc_count, {level.controller(2), text("flare")})), 6u);
    level.call(n.npc_remove_all, {level.controller(2), text("flare")});
    EXPECT_EQ(answer(level.call(n.player_count, {level.object(1), text("medkit")})), 0u);
    EXPECT_EQ(answer(level.call(n.player_count, {level.object(2), text("flare")})), 0u);
    using Change = MissionScriptHost::ItemChange;
    // Read across: item key, item index (-1 for the unknown ghost), amount asked, amount moved,
    // count afterwards, whether it was a removal, and the owner, which is 0 for the player and the
    // NPC's ID otherwise. The last row shows that a removal without an amount asks for 100000 and
    // takes the 6 there are.
    const std::vector<Change> expected = {
        {"medkit", 0, 3, 3, 3, false, 0},    {"medkit", 0, 5, 3, 0, true, 0},
        {"ghost", -1, 4, 0, 0, false, 0},    {"flare", 1, 7, 7, 7, false, 2},
        {"flare", 1, 2, 2, 5, true, 2},      {"flare", 1, 1, 1, 6, false, 2},
        {"flare", 1, 100000, 6, 0, true, 2},
    };
    EXPECT_EQ(host.item_changes, expected);
    for (const auto& call : host.mission_calls) EXPECT_TRUE(call.served) << call.native;
}

TEST(MissionItemNatives, Refusals) {
    struct Case {
        std::function<void(Level&)> call;
        std::string error;
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {[](L l) {
             l.call(l.natives.register_item, {text("medkit"), word(0)});
         },
         "game::RegisterItem without key and resource strings"},
        {[](L l) {
             l.call(l.natives.player_add, {l.object(3), text("medkit"), word(1)});
         },
         "game::PlayerAddItem is hosted only for the player actor or an NPC actor"},
        {[](L l) {
             // ID 1 is the player, but the 99 makes the handle match no live object, so the ID
             // alone does not pass.
             l.call(l.natives.player_count, {Value{RuntimeObjectHandle{0, 1, 99}}, text("x")});
         },
         "game::PlayerGetItemCount is hosted only for the player actor or an NPC actor"},
        {[](L l) {
             l.call(l.natives.player_remove, {l.object(1), word(0), word(1)});
         },
         "game::PlayerRemoveItem without an item key string"},
        {[](L l) {
             // An object handle where the AI component is expected; the same NPC through
             // controller(2) is accepted.
             l.call(l.natives.npc_add, {l.object(2), text("medkit"), word(1)});
         },
         "AddItem without a live AI component"},
        {[](L l) {
             l.call(l.natives.npc_add, {Value{RuntimeObjectHandle{1, 2, 99}}, text("m"), word(1)});
         },
         "AddItem through a kept AI pointer to the deleted NPC 2: the original calls 0014a730 "
         "on the freed component; not hosted"},
        {[](L l) {
             l.call(l.natives.npc_remove_all, {Value{RuntimeObjectHandle{1, 2, 99}}, text("m")});
         },
         "RemoveItem through a kept AI pointer to the deleted NPC 2: the original calls the "
         "component slot on freed memory; not hosted"},
        {[](L l) {
             l.call(l.natives.npc_count, {l.controller(2), word(0)});
         },
         "GetItemCount without an item key string"},
    };
    // A fresh level per case keeps the empty change list meaningful: a refusal must come before
    // any change is recorded.
    for (const Case& c : cases) {
        Level level(true);
        EXPECT_EQ(error_of([&] { c.call(level); }), c.error);
        EXPECT_TRUE(level.host->item_changes.empty()) << c.error;
    }
    // AddItem on a GOBJ is no NPC item native: it ends unserved.
    Level level(true);
    level.call(level.natives.gobj_add, {level.object(2), text("medkit"), word(1)});
    // The host goes by the receiver's type as well as the name AddItem; the call is logged as
    // unserved instead of failing.
    ASSERT_EQ(level.host->mission_calls.size(), 1u);
    EXPECT_FALSE(level.host->mission_calls[0].served);
}

}  // namespace mission_item_natives_test
