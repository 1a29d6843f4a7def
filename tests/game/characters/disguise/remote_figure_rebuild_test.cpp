#include "remote_figure_rebuild.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_world_random.h"
#include "error_text.h"
#include "look_fixtures.h"

namespace tovik {
namespace {

using look_test::LookLevel;
using test::error_of;

// Actor, key and roster number all differ, so a logged text such as "controller 4 3" proves that
// the roster number was passed first and the actor second.
constexpr std::uint64_t kAgentActor = 3;
constexpr std::uint32_t kAgentKey = 0x02000001;
constexpr std::uint32_t kAgentRoster = 4;

// Keeps the random state it was made with and what the rebuild sets on it afterwards.
class StubController final : public RebuildAiController {
public:
    explicit StubController(std::uint64_t random) : random_seen(random) {}
    void set_team(std::uint8_t value) override { team = value; }
    void set_player_standin() override { standin = true; }
    std::uint64_t random_seen;
    // Starts at -1, which set_team cannot store from an unsigned byte, so a team of 0 in a test
    // proves that the call was made.
    int team = -1;
    bool standin = false;
};

// Plays the actor world: it holds plain pointers to the objects that drive the actor and records
// what it is given.
class StubWorld final : public RebuildActorWorld {
public:
    bool enabled(std::uint64_t) const override { return is_enabled; }
    std::uint64_t& random_state() override { return random; }
    // Throws before it stores anything, so after a refused rebuild the pointers still name the old
    // animation and controller.
    void rebuild(std::uint64_t actor, SoloActorAnimation& a, FigureAiController& c) override {
        if (fail_rebuild)
            throw std::runtime_error("Actor world: rebuild of a removed or deleted actor");
        rebuilt_actor = actor;
        animation = &a;
        controller = &c;
    }
    void retain(std::shared_ptr<PlayFigure> figure) override {
        retained.push_back(std::move(figure));
    }
    void set_controlled(std::uint64_t actor, std::uint32_t value) override {
        controlled.emplace_back(actor, value);
    }
    bool is_enabled = false;
    bool fail_rebuild = false;
    // Handed out by reference, so code that draws from it directly changes the world's state; the
    // tests compare it before and after a rebuild.
    std::uint64_t random = 0x0123456789ABCDEFull;
    std::optional<std::uint64_t> rebuilt_actor;
    // These pointers own nothing. The objects belong to a PlayFigure, and they dangle if that
    // figure is released while the world still uses it.
    SoloActorAnimation* animation = nullptr;
    FigureAiController* controller = nullptr;
    std::vector<std::shared_ptr<PlayFigure>> retained;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> controlled;
};

// Logs the combat calls as text in the order they come, with switches for two failures.
class StubCombat final : public RebuildCombatSession {
public:
    explicit StubCombat(const std::vector<std::shared_ptr<PlayFigure>>& list) : figures(list) {}
    void apply_remote_flashlight(std::uint64_t actor) override {
        if (fail_flashlight)
            throw std::runtime_error("the local flashlight is not a remote object");
        calls.push_back("flashlight " + std::to_string(actor));
    }
    void reset_actor(std::uint64_t actor, const std::optional<ActorAttachModel>& attach,
                     const PlayFigure&) override {
        // The suffix tells whether the new figure came with an attach model; the player's look in
        // this level has one on its hard mesh.
        calls.push_back("reset " + std::to_string(actor) + (attach ? " attach" : ""));
    }
    const PlayFigure* combat_figure(std::uint64_t) const override {
        // Reads the list at the time of the call, so it returns the rebuilt figure once slot 0 has
        // been replaced. A stale session is played by returning null.
        return stale ? nullptr : figures.at(0).get();
    }
    void link_controller(RebuildAiController&, std::uint64_t actor) override {
        calls.push_back("link " + std::to_string(actor));
    }
    void clear_combat_flag(std::uint64_t actor) override {
        calls.push_back("clear " + std::to_string(actor));
    }
    const std::vector<std::shared_ptr<PlayFigure>>& figures;
    bool fail_flashlight = false;
    bool stale = false;
    std::vector<std::string> calls;
};

// A LAN level whose figure list holds the peer's agent on actor 3, driven by
// the world through its animation and controller.
struct RebuildLevel {
    // Members are destroyed in reverse order, so the figures and the world's retained ones go
    // before the level they were built from.
    LookLevel level;
    StubWorld world;
    std::vector<std::shared_ptr<PlayFigure>> figures;
    StubCombat combat{figures};
    // The second record carries the agent's key. The roster failure case pops it and leaves only
    // the player's record.
    std::vector<RosterRecord> roster{{0, 1, 1, "PLAYER", 0}, {2, kAgentKey, 2, "CUSTOM", 0}};
    std::vector<std::string> events;
    std::string printed;
    RemoteFigureRebuild context;

    RebuildLevel() {
        auto agent = std::make_shared<PlayFigure>();
        agent->figure = level.build_figure(level.player_cache.manifest, "Agent 2");
        agent->figure.heading = 90.0f;
        agent->key = kAgentKey;
        agent->roster_number = kAgentRoster;
        agent->actor_index = kAgentActor;
        // The session values are set away from what a rebuild should leave, so the test can tell
        // the carried ones (the words 5, 6, 7) from the reset ones (the float and the index).
        agent->session_words = {5, 6, 7};
        agent->session_float = 2.0f;
        agent->session_index = 8;
        agent->animation = std::make_unique<CharacterAnimation>(
            *agent->figure.character, level.male, level.clips, level.male_registry, "Idle");
        agent->controller = std::make_unique<StubController>(0);
        // The world starts on the old objects, as it would in a running level; the failure tests
        // compare against these two pointers.
        world.animation = agent->animation.get();
        world.controller = agent->controller.get();
        figures.push_back(agent);

        context.world = &world;
        context.builder = &level.builder;
        context.clips = &level.clips;
        context.default_root = "Idle";
        context.configure_animation = [this](CharacterAnimation&) {
            events.push_back("configure");
        };
        // Takes three steps on the random state it is given, then stores the result in the
        // controller. The failure switch is read at call time, so a test can set it after the
        // level is built, and it throws before the state moves.
        context.make_controller = [this](std::uint32_t number, std::uint64_t actor,
                                         std::uint64_t& random) {
            if (fail_controller) throw std::runtime_error("NPC AI: controller refused");
            events.push_back("controller " + std::to_string(number) + " " + std::to_string(actor));
            for (int i = 0; i < 3; ++i) next_random(random);
            return std::make_unique<StubController>(random);
        };
        context.combat = &combat;
        context.clear_light_level = [this](std::uint64_t a) {
            events.push_back("light " + std::to_string(a));
        };
        context.rebind_script_npc = [this](std::uint32_t number, RebuildAiController&) {
            events.push_back("script " + std::to_string(number));
        };
        context.rebuilt_roster_actor = [this](std::uint32_t number, std::uint64_t a) {
            events.push_back("notify " + std::to_string(number) + " " + std::to_string(a));
        };
        context.rebuilt_actor = [this](std::uint64_t a) {
            events.push_back("notify " + std::to_string(a));
        };
        context.figures = &figures;
        context.roster = &roster;
        context.print = [this](std::string_view text) { printed += text; };
        level.take_printed();
    }

    // Unpacks the first registry member with this key into a custom look. An unknown key throws,
    // so a misspelt name cannot pass for an empty look.
    AppearanceManifest custom(const std::string& registry_key) const {
        for (const RegistryMember& member : level.session.registry)
            if (member.key == registry_key)
                return make_custom_manifest(packing_of_raw_block(member.packing.block));
        throw std::runtime_error("no such look");
    }

    void rebuild(const AppearanceManifest& manifest) {
        // An identity rotation with the translation 2, 3, 4 in elements 12 to 14. The reason text
        // passed below turns up in the printed line and in the refusal of an enabled actor.
        const Matrix16 placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
        rebuild_remote_agent_figure(context, {kAgentKey, 0}, manifest, "new network incarnation",
                                    placement);
    }

    bool fail_controller = false;
};

// The injector is a plain function pointer, so its lambdas cannot capture and must work on the
// level they are handed.
struct InjectedFailure {
    const char* name;
    void (*inject)(RebuildLevel&);
    const char* error;
};

TEST(RebuildRemoteAgentFigure, RebuildsInPlace) {
    // GTEST_SKIP returns from the function it stands in, so this check belongs in the test body,
    // ahead of the first level, which needs the tools for its disc image.
    TOVIK_NEED_DISC_TOOLS();
    for (const bool with_combat : {true, false}) {
        SCOPED_TRACE(with_combat ? "with combat" : "without combat");
        RebuildLevel r;
        if (!with_combat) r.context.combat = nullptr;
        // Holding the old figure keeps its memory in use, so the new one cannot get the same
        // address and the inequality below means something.
        const std::shared_ptr<PlayFigure> old = r.figures[0];
        const std::uint64_t random = r.world.random;
        r.rebuild(r.custom("DISGUISE_GUARD"));

        EXPECT_EQ(r.printed,
                  "LAN (132ln5h8): 002c6b70 -> 001b8130 for key 02000001: Agent 2 rebuilt in place "
                  "as actor 3 (new network incarnation): MALE.SKEL (MALE.SKAS, +3260 2), shape "
                  "table 1, bone preset BONENOSCALE, hard mesh 1HARD_VES_GUAR0, 1 parts: "
                  "1SHIR_UNI_GUAR0/1SHIR_UNI_GUAR0\n");
        const PlayFigure& fresh = *r.figures[0];
        // In place means the same list slot and actor, not the same object: the slot holds a new
        // PlayFigure that takes over the name, key, roster number and heading.
        EXPECT_NE(&fresh, old.get());
        EXPECT_EQ(fresh.figure.name, "Agent 2");
        EXPECT_EQ(fresh.key, kAgentKey);
        EXPECT_EQ(fresh.roster_number, kAgentRoster);
        EXPECT_EQ(fresh.actor_index, kAgentActor);
        EXPECT_EQ(fresh.session_words, (std::array<std::uint32_t, 3>{5, 6, 7}));
        // Unlike the words, the float and the index start over: 2 becomes the lowest float and 8
        // becomes -1.
        EXPECT_EQ(fresh.session_float, std::numeric_limits<float>::lowest());
        EXPECT_EQ(fresh.session_index, -1);
        EXPECT_FLOAT_EQ(fresh.figure.heading, 90.0f);
        EXPECT_TRUE(fresh.figure.placement.has_matrix);

        // The world drives the new objects and keeps the new figure.
        EXPECT_EQ(r.world.rebuilt_actor, kAgentActor);
        EXPECT_EQ(r.world.animation, fresh.animation.get());
        EXPECT_EQ(r.world.controller, fresh.controller.get());
        ASSERT_EQ(r.world.retained.size(), 1u);
        EXPECT_EQ(r.world.retained[0], r.figures[0]);
        EXPECT_EQ(r.world.controlled,
                  (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{kAgentActor, 0}}));
        const auto& controller = dynamic_cast<const StubController&>(*fresh.controller);
        EXPECT_EQ(controller.team, 0);
        EXPECT_TRUE(controller.standin);
        EXPECT_TRUE(r.context.rebuilt);

        // The controller saw the advanced state; the world's is as before.
        EXPECT_EQ(r.world.random, random);
        // Repeats on a copy the three steps that make_controller takes, which gives the value the
        // controller must have stored.
        std::uint64_t advanced = random;
        for (int i = 0; i < 3; ++i) next_random(advanced);
        EXPECT_EQ(controller.random_seen, advanced);

        // The same events are expected with and without combat. The animation is configured before
        // the controller is made, and the roster notification comes before the actor's.
        EXPECT_EQ(r.events, (std::vector<std::string>{"configure", "controller 4 3", "notify 4 3",
                                                      "notify 3", "light 3", "script 4"}));
        const std::vector<std::string> combat_calls =
            with_combat
                ? std::vector<std::string>{"flashlight 3", "reset 3 attach", "link 3", "clear 3"}
                : std::vector<std::string>{};
        EXPECT_EQ(r.combat.calls, combat_calls);
    }
}

// Both refusals have to come before the builder runs, hence the unchanged part count beside the
// empty event list and the untouched slot.
TEST(RebuildRemoteAgentFigure, RefusedBeforeAnythingChanges) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        const char* name;
        bool enabled;
        const char* look;
        const char* error;
    };
    const Case cases[] = {
        {"actor still enabled", true, "DISGUISE_GUARD",
         "002c6b70 -> 001b8130: the remote agent's new network incarnation while its figure is "
         "active (a second 002c6b70 for one human is not ported)"},
        {"look without pairs", false, "",
         "002c6b70 -> 001b8130: the remote agent's look resolves no parts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildLevel r;
        r.world.is_enabled = c.enabled;
        const std::shared_ptr<PlayFigure> old = r.figures[0];
        const std::uint64_t built = r.level.builder.parts_built;
        // An empty look name stands for a default manifest, which has no pairs to resolve.
        AppearanceManifest manifest = *c.look ? r.custom(c.look) : AppearanceManifest{};
        EXPECT_EQ(error_of([&] { r.rebuild(manifest); }), c.error);
        EXPECT_EQ(r.figures[0], old);
        EXPECT_EQ(r.level.builder.parts_built, built);
        EXPECT_FALSE(r.world.rebuilt_actor);
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(r.printed, "");
    }
}

// A failure before the world takes the new animation and controller leaves
// the actor on the old ones, still alive.
TEST(RebuildRemoteAgentFigure, FailuresBeforeTheWorldsRebuildKeepTheOldObjectsAlive) {
    TOVIK_NEED_DISC_TOOLS();
    const InjectedFailure cases[] = {
        {"controller", [](RebuildLevel& r) { r.fail_controller = true; },
         "NPC AI: controller refused"},
        {"flashlight", [](RebuildLevel& r) { r.combat.fail_flashlight = true; },
         "the local flashlight is not a remote object"},
        {"world rebuild", [](RebuildLevel& r) { r.world.fail_rebuild = true; },
         "Actor world: rebuild of a removed or deleted actor"},
    };
    for (const InjectedFailure& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildLevel r;
        c.inject(r);
        // In the world rebuild case the new controller has already been made and has drawn three
        // times, so an unchanged state shows that the draws were made on a copy.
        const std::uint64_t random = r.world.random;
        SoloActorAnimation* animation = r.world.animation;
        EXPECT_EQ(error_of([&] { r.rebuild(r.custom("DISGUISE_GUARD")); }), c.error);
        EXPECT_EQ(r.world.random, random);
        EXPECT_EQ(r.world.animation, animation);
        // The list and the world must agree on the old objects, or the next update would drive one
        // figure while another is drawn.
        EXPECT_EQ(r.figures[0]->animation.get(), animation);
        EXPECT_EQ(r.world.controller, r.figures[0]->controller.get());
        // Both are still usable (AddressSanitizer checks the reads).
        EXPECT_EQ(r.world.animation->channel_count(), kDefaultChannelCommands);
        auto& controller = dynamic_cast<StubController&>(*r.world.controller);
        // Writes through the world's pointer, which would touch freed memory if the old controller
        // had gone with the failed attempt.
        controller.set_team(3);
        EXPECT_EQ(controller.team, 3);
        EXPECT_FALSE(r.context.rebuilt);
    }
}

// After the world's rebuild, a failure leaves the actor on the new objects.
TEST(RebuildRemoteAgentFigure, FailuresAfterTheWorldsRebuild) {
    TOVIK_NEED_DISC_TOOLS();
    const InjectedFailure cases[] = {
        {"no roster record", [](RebuildLevel& r) { r.roster.pop_back(); },
         "002c6b70 -> 001b8130: the remote human's figure has no roster record"},
        {"combat figures stale", [](RebuildLevel& r) { r.combat.stale = true; },
         "002c6b70 -> 001b8130: the combat figures do not follow the actor world"},
    };
    for (const InjectedFailure& c : cases) {
        SCOPED_TRACE(c.name);
        RebuildLevel r;
        c.inject(r);
        EXPECT_EQ(error_of([&] { r.rebuild(r.custom("DISGUISE_GUARD")); }), c.error);
        // World and list now agree on the new figure; the part name below belongs to
        // DISGUISE_GUARD and shows which look it has.
        EXPECT_EQ(r.world.animation, r.figures[0]->animation.get());
        EXPECT_EQ(r.world.animation->channel_count(), kDefaultChannelCommands);
        EXPECT_EQ(r.figures[0]->figure.character->parts().at(0).name, "1SHIR_UNI_GUAR0");
        // A false flag therefore does not mean that nothing changed: here the actor already runs
        // on the new objects, and only the final steps are missing.
        EXPECT_FALSE(r.context.rebuilt);
        EXPECT_EQ(r.printed, "");
    }
}

}  // namespace
}  // namespace tovik
