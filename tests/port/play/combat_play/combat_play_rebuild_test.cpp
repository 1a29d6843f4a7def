#include "remote_rebuild_combat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"
#include "npc_ai_component.h"

namespace combat_play_rebuild_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::kPistol;
using tovik::test::linked_level::Linked;

// A level whose NPC (actor 1) stands in for a LAN peer's agent: it holds the
// peer's pistol and its flashlight, and the combat figure list holds its
// first incarnation's figure.
struct PeerLevel {
    LevelLights pools;
    Linked l{1, [this](CombatPlayConfig& c) { c.lights = &pools; }};
    PlayFigure first;
    PlayFigure second;
    std::vector<const PlayFigure*> figures{nullptr, &first};
    NpcPerceptionLink perception;
    std::vector<const PlayFigure*> registries;
    std::vector<std::uint64_t> cleared;
    std::unique_ptr<SessionRebuildCombat> combat;

    PeerLevel() {
        pools.point_pool.resize(4);
        l.session->give_remote_human_inventory(1, {kPistol, -1, -1, -1, -1, -1});
        l.session->create_remote_flashlight(1);
        perception = l.session->npc_perception_link(l.perception());
        RebuildCombatServices services;
        services.session = l.session.get();
        services.combat_figures = &figures;
        services.perception = &perception;
        services.motion_registry = [this](const PlayFigure& figure) {
            registries.push_back(&figure);
            return std::optional<SecondaryMotionRegistry>();
        };
        services.clear_combat_flag = [this](std::uint64_t actor) { cleared.push_back(actor); };
        combat = std::make_unique<SessionRebuildCombat>(std::move(services));
    }
    NpcRebuildController controller() {
        return NpcRebuildController(std::make_unique<NpcAiController>(l.system, l.nodes, 0, 0, l.rng));
    }
};

// The combat steps of a rebuild, in the rebuild's order: the old
// incarnation's flashlight goes; the actor's combat side starts afresh on
// the new figure, unarmed, with its hit model from the figure's attach model
// and its motion registry from the figure; the list then holds the new
// figure; the new controller gets the combat and perception links, its team
// and the stand-in mode; the combat flag is cleared through the level's
// service.
TEST(CombatPlayRebuild, TheCombatStepsOfAPeersRebuildRunOverTheSession) {
    PeerLevel p;
    CombatPlaySession& s = *p.l.session;
    ASSERT_NE(s.flashlight(1), nullptr);
    ASSERT_EQ(s.combat_world().inventory(1).slots[0].weapon_id, kPistol);

    p.combat->apply_remote_flashlight(1);
    EXPECT_EQ(s.flashlight(1), nullptr);
    EXPECT_EQ(s.flashlight_object_id(1), -1);

    const ActorHitModel hands = tovik::test::linked_level::link_hit_model();
    ActorAttachModel attach;
    attach.parts = hands.parts;
    attach.inverse_binds = hands.inverse_binds;
    attach.slots = hands.attach_points;
    attach.slots_present = true;
    p.combat->reset_actor(1, attach, p.second);
    EXPECT_EQ(p.registries, (std::vector<const PlayFigure*>{&p.second}));
    for (const WeaponSlot& slot : s.combat_world().inventory(1).slots) EXPECT_NE(slot.weapon_id, kPistol);
    EXPECT_EQ(s.combat_actors().model(1).parts.size(), hands.parts.size());
    EXPECT_EQ(s.combat_actors().model(1).attach_built, 1);
    EXPECT_EQ(p.combat->combat_figure(1), &p.second);
    EXPECT_EQ(p.combat->combat_figure(0), nullptr);

    NpcRebuildController controller = p.controller();
    EXPECT_FALSE(controller.controller().combat_link.discharge);
    p.combat->link_controller(controller, 1);
    EXPECT_TRUE(controller.controller().combat_link.discharge);
    EXPECT_NE(controller.controller().perception_link, nullptr);
    controller.set_team(0);
    controller.set_player_standin();
    EXPECT_EQ(team(controller.controller().component), 0);
    EXPECT_EQ(controller.controller().standin, 1);

    p.combat->clear_combat_flag(1);
    EXPECT_EQ(p.cleared, (std::vector<std::uint64_t>{1}));

    // Without an attach model the actor has no hit model; without NPC
    // perception only the combat link is given.
    RebuildCombatServices bare;
    bare.session = &s;
    bare.combat_figures = &p.figures;
    SessionRebuildCombat plain(std::move(bare));
    plain.reset_actor(1, std::nullopt, p.first);
    EXPECT_EQ(error_of([&] { s.combat_actors().model(1); }),
              "Combat actors: actor 1 has no model data (part meshes, inverse binds, attach points)");
    EXPECT_EQ(plain.combat_figure(1), &p.first);
    NpcRebuildController unlinked = p.controller();
    plain.link_controller(unlinked, 1);
    EXPECT_TRUE(unlinked.controller().combat_link.discharge);
    EXPECT_EQ(unlinked.controller().perception_link, nullptr);
}

// A controller of some other kind than the NPC AI's.
class OtherController final : public RebuildAiController {
public:
    void set_team(std::uint8_t) override {}
    void set_player_standin() override {}
};

TEST(CombatPlayRebuild, Refusals) {
    PeerLevel p;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the player's flashlight", [&] { p.combat->apply_remote_flashlight(0); },
         "Combat play: the local flashlight is not a remote object"},
        {"a reset of the player", [&] { p.combat->reset_actor(0, std::nullopt, p.second); },
         "Combat play: a reset actor is an AI actor"},
        {"a reset past the actors", [&] { p.combat->reset_actor(2, std::nullopt, p.second); },
         "Combat play: reset of an unknown actor"},
        {"a controller of another kind",
         [&] {
             OtherController other;
             p.combat->link_controller(other, 1);
         },
         "002c6b70 -> 001b8130: the rebuild's controller is not an NPC AI controller"},
        {"the player's combat link",
         [&] {
             NpcRebuildController controller = p.controller();
             p.combat->link_controller(controller, 0);
         },
         "Combat play: the combat link is for an AI actor"},
        {"a controller without its NPC AI controller",
         [&] { NpcRebuildController none(nullptr); },
         "002c6b70 -> 001b8130: the rebuild's controller was made without its NPC AI controller"},
        {"the combat flag not hosted",
         [&] {
             RebuildCombatServices services;
             services.session = p.l.session.get();
             services.combat_figures = &p.figures;
             SessionRebuildCombat(std::move(services)).clear_combat_flag(1);
         },
         "002c6b70 -> 001b8130: the combat flag of the rebuilt actor's combat record is not "
         "hosted"},
        {"no session",
         [&] {
             RebuildCombatServices services;
             services.combat_figures = &p.figures;
             SessionRebuildCombat made(std::move(services));
         },
         "002c6b70 -> 001b8130: the combat rebuild was given no combat session"},
        {"no figure list",
         [&] {
             RebuildCombatServices services;
             services.session = p.l.session.get();
             SessionRebuildCombat made(std::move(services));
         },
         "002c6b70 -> 001b8130: the combat rebuild was given no combat figure list"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.what;
    // An actor past the figure list has no figure, and a reset there leaves
    // the list as it was, so the rebuild's check reports the mismatch.
    std::vector<const PlayFigure*> short_list{nullptr};
    RebuildCombatServices services;
    services.session = p.l.session.get();
    services.combat_figures = &short_list;
    SessionRebuildCombat behind(std::move(services));
    behind.reset_actor(1, std::nullopt, p.second);
    EXPECT_EQ(behind.combat_figure(1), nullptr);
    EXPECT_EQ(short_list.size(), 1u);
}

}  // namespace combat_play_rebuild_test
