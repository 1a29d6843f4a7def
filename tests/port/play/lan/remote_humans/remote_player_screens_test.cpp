// A remote player's name callout over a HUD with callout nodes, the session
// host's interact prompt on a client, and the figures the scores display is
// handed for its slots (the animation tests' small character standing in for
// the players' figures).

#include "remote_player_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "character_scene.h"
#include "error_text.h"
#include "figure_builder.h"
#include "frontend_session.h"
#include "game_screen_interact.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "localization.h"
#include "play_lan_fixture.h"
#include "rank_awards_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"

namespace remote_player_screens_test {

using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::test::error_of;

tovik::Localization slot_texts() {
    tovik::StringPool pool;
    for (const char* key : {"playername1", "playername2"}) {
        tovik::StringPoolEntry entry;
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        entry.text = std::string("Agent ") + key[10];
        pool.entries.push_back(entry);
    }
    return tovik::Localization(std::move(pool));
}

struct Screens {
    tovik::test::FixtureHudServices services = callout_services();
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::Localization texts = slot_texts();
    NetworkRosters rosters;
    std::ostringstream out;
    tovik::play::PlayerNameRefresh refresh;

    Screens() {
        hud.line_count = [](const tovik::IeTextObject&) { return 1; };
        hud.font_height = [](std::int32_t) { return 16; };
        hud.text_layout_bound = true;
        // Client 1's slot, then a retired one of client 2.
        for (const std::uint32_t key : {0x02000001u, 0x03000001u}) {
            NpcFigure f;
            f.key = key;
            f.actor = key >> 24;
            rosters.add_figure(std::move(f));
        }
        LanRemote one;
        one.client = 1;
        one.key = 0x02000001;
        one.figure = &rosters.figure(0);
        rosters.lan_remotes.push_back(one);
        LanRemote two;
        two.client = 2;
        two.key = 0x03000001;
        two.figure = &rosters.figure(1);
        two.retired = true;
        rosters.lan_remotes.push_back(two);
        refresh = {&hud, true, std::nullopt, 0, &rosters, nullptr, &texts, &out, {}};
    }
    static tovik::test::FixtureHudServices callout_services() {
        tovik::test::FixtureHudServices s;
        s.screen_fixture = "IARCADEN_CALLOUTS";
        return s;
    }
    std::string callout_text(std::size_t callout) {
        const tovik::IeElement& e = hud.screen->element(hud.callouts.at(callout).element);
        return hud.screen->text_object(e.text_object).text.value_or("(none)");
    }
};

TEST(RemotePlayerNames, AClientsCalloutCarriesItsSlotTextAndEndsInItsLine) {
    Screens s;
    tovik::play::refresh_player_name(s.refresh, 1);
    ASSERT_EQ(s.hud.callouts.size(), 1u);
    EXPECT_EQ(s.hud.callouts[0].object_key, 0x02000001u);
    EXPECT_EQ(s.callout_text(0),
              tovik::player_display_name(
                  std::nullopt, std::vector<std::uint8_t>{'A', 'g', 'e', 'n', 't', ' ', '1'}, true))
        << "without agent data the localized slot text alone";
    EXPECT_EQ(s.out.str(), "LAN AgentData full name refreshed for client 1 actor 33554433\n");
}

// An online game's platform tag goes before the agent's name in the
// callout; a name without a tag, or no tag service, keeps the name alone.
TEST(RemotePlayerNames, AnOnlineGamesPlatformTagGoesBeforeTheAgentsName) {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards(3);
    tovik::FrontendServices services;
    services.boot = &boot;
    services.card_folder = folder.path();
    services.text_for_key = [](const std::string& key) -> std::optional<std::string> { return key; };
    tovik::FrontendSession session(std::move(services));
    ASSERT_TRUE(session.card().create_save_directory());
    session.runtime().char_map.loaded = true;
    session.runtime().char_map.count = 222;
    session.boot_init();
    session.rename_agent(0x1000, "KERR");
    session.start_agent_level();
    // The agent's record stands in client 1's slot.
    session.set_local_client(1);
    const std::vector<std::uint8_t> slot{'A', 'g', 'e', 'n', 't', ' ', '1'};
    struct Case {
        tovik::play::PlatformBadge badge;
        std::string name;
    };
    const std::vector<Case> cases = {
        {[](const std::string& name) -> std::optional<std::string> {
             return name == "KERR" ? std::optional<std::string>("PS2") : std::nullopt;
         },
         "[PS2] KERR"},
        {[](const std::string&) -> std::optional<std::string> { return std::nullopt; }, "KERR"},
        {{}, "KERR"},
    };
    for (const Case& c : cases) {
        Screens s;
        s.refresh.frontend = &session;
        s.refresh.platform_badge = c.badge;
        tovik::play::refresh_player_name(s.refresh, 1);
        ASSERT_EQ(s.hud.callouts.size(), 1u);
        EXPECT_EQ(s.callout_text(0), tovik::player_display_name(c.name, slot, true)) << c.name;
    }
}

// A level played without the in-level GUI lays out no HUD text: a
// client's whole record that arrives then places no callout, whose line
// count would stop the level, and says so.
TEST(RemotePlayerNames, WithoutTheHudsTextLayoutTheNameIsNotShownAndTheLevelGoesOn) {
    Screens s;
    s.hud.text_layout_bound = false;
    s.hud.line_count = nullptr;
    tovik::play::refresh_player_name(s.refresh, 1);
    EXPECT_TRUE(s.hud.callouts.empty());
    EXPECT_EQ(s.out.str(),
              "LAN AgentData full name of client 1 not shown on actor 33554433: the HUD lays out no text "
              "without the in-level GUI (--gui-overlay)\n");
}

TEST(RemotePlayerNames, NothingForARetiredSlotTheLocalClientWithoutATargetOrWithoutTheHud) {
    Screens s;
    tovik::play::refresh_player_name(s.refresh, 2);
    tovik::play::refresh_player_name(s.refresh, 0);
    s.refresh.hud_binding = false;
    tovik::play::refresh_player_name(s.refresh, 1);
    EXPECT_TRUE(s.hud.callouts.empty());
    EXPECT_EQ(s.out.str(), "");
}

TEST(RemotePlayerNames, AClientWithoutItsLocalizedSlotRaises) {
    Screens s;
    s.refresh.local_callout_target = 7;
    EXPECT_EQ(error_of([&] { tovik::play::refresh_player_name(s.refresh, 0); }),
              "00135178: missing localized LAN player name slot");
}

// The departure notice's text: the first "%s" takes the name, "%%" is one
// '%', anything else stays, and a long text stops where the ticker's slot
// ends instead of overrunning it.
TEST(PlayerLeftNotice, TheNoticeTakesTheNameOnceAndStaysWithinTheTickersSlot) {
    struct Case {
        std::string pattern;
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"%s left the game", "KERR", "KERR left the game"},
        {"%s and %s", "A", "A and %s"},
        {"100%% of %s", "A", "100% of A"},
        {"%d %n %s", "A", "%d %n A"},
        {"no name", "A", "no name"},
        {"ends in %", "A", "ends in %"},
        {"%s", std::string(300, 'x'), std::string(127, 'x')},
        {std::string(200, 'y') + "%s", "A", std::string(127, 'y')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovik::play::player_left_text(c.pattern, c.name), c.text) << c.pattern;
}

tovik::Localization left_texts(bool with_notice) {
    tovik::StringPool pool;
    const auto add = [&pool](const char* key, const char* text) {
        tovik::StringPoolEntry entry;
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    };
    add("playername1", "Agent 2");
    if (with_notice) add("player_leftgame", "%s left the game");
    return tovik::Localization(std::move(pool));
}

// The others read who left on their tickers; a level whose strings lack
// the notice, or one without a HUD, says so in a line and plays on.
TEST(PlayerLeftNotice, TheDepartedClientIsNamedOnTheTickerOrALineSaysWhyNot) {
    Screens s;
    const tovik::Localization texts = left_texts(true);
    tovik::play::PlayerLeftNotice notice{&s.hud, &texts, nullptr, [] { return 42u; }, &s.out, {}};
    tovik::play::show_player_left(notice, 1);
    const auto shown = std::find_if(s.hud.ticker_slots.begin(), s.hud.ticker_slots.end(),
                                    [](const auto& slot) { return slot.in_use; });
    ASSERT_NE(shown, s.hud.ticker_slots.end());
    EXPECT_EQ(shown->text, "Agent 2 left the game");
    EXPECT_EQ(s.out.str(), "LAN: client 1 left the game at frame 42: ticker \"Agent 2 left the game\"\n");
    // A client without a name slot is named by its number.
    s.out.str("");
    tovik::play::show_player_left(notice, 3);
    EXPECT_EQ(s.out.str(), "LAN: client 3 left the game at frame 42: ticker \"Agent 4 left the game\"\n");

    Screens bare;
    const tovik::Localization without = left_texts(false);
    tovik::play::PlayerLeftNotice untold{&bare.hud, &without, nullptr, [] { return 7u; }, &bare.out, {}};
    tovik::play::show_player_left(untold, 1);
    untold.texts = &texts;
    untold.hud = nullptr;
    tovik::play::show_player_left(untold, 1);
    EXPECT_TRUE(std::none_of(bare.hud.ticker_slots.begin(), bare.hud.ticker_slots.end(),
                             [](const auto& slot) { return slot.in_use; }));
    EXPECT_EQ(bare.out.str(),
              "LAN: client 1 left the game at frame 7; the level's strings have no PLAYER_LEFTGAME, nothing shown\n"
              "LAN: client 1 left the game at frame 7: \"Agent 2 left the game\" (no HUD to show it on)\n");
}

// A joiner whose link to the host went silent (it stalled and the host
// dropped it) cannot tell that the host left: the ticker says the link was
// lost, in the port's words (the game's strings have none); a client other
// than the host is told to have left.
TEST(PlayerLeftNotice, AJoinerWhoseLinkToTheHostWentSilentReadsItWasLost) {
    Screens s;
    const tovik::Localization texts = left_texts(true);
    tovik::play::PlayerLeftNotice notice{&s.hud, &texts, nullptr, [] { return 9u; }, &s.out, [] { return true; }};
    tovik::play::show_player_left(notice, 0);
    tovik::play::show_player_left(notice, 2);
    EXPECT_EQ(s.out.str(), "LAN: client 0 left the game at frame 9: ticker \"Link to Agent 1 lost\"\n"
                           "LAN: client 2 left the game at frame 9: ticker \"Agent 3 left the game\"\n");
}

// The scores and the debrief once the level's shared ending began: the
// players stay as the ending found them, so a host that quits the game
// with the end keeps its row on every joiner's debrief (its slot retired
// with its leaving and the row went), and so does a joiner on the host's
// debrief, after the ending's state gave way to the level's end.
TEST(EndingRoster, ThePlayersStayAsTheEndingFoundThem) {
    std::array<std::optional<std::uint32_t>, 4> live = {0x01000001u, 0x02000001u, std::nullopt, std::nullopt};
    std::vector<std::int32_t> asked;
    const auto lookup = [&](std::int32_t object) -> std::optional<std::uint32_t> {
        asked.push_back(object);
        if (object < 0 || object >= 4) return 7u;
        return live[static_cast<std::size_t>(object)];
    };
    tovik::play::EndingRoster roster;
    EXPECT_EQ(roster.player(0, false, lookup), 0x01000001u);
    live[0].reset();
    EXPECT_EQ(roster.player(0, false, lookup), std::nullopt);
    live[0] = 0x01000001u;
    EXPECT_EQ(roster.player(1, true, lookup), 0x02000001u);
    live[0].reset();  // the host leaves with the end
    live[1].reset();
    EXPECT_EQ(roster.player(0, true, lookup), 0x01000001u);
    EXPECT_EQ(roster.player(1, true, lookup), 0x02000001u);
    EXPECT_EQ(roster.player(2, true, lookup), std::nullopt);
    // The level's end concluded (its state no longer the ending's) and its
    // debrief shows: the players stay as the ending found them, so a joiner
    // that left the session with the end keeps its row on the host's
    // debrief too.
    EXPECT_EQ(roster.player(0, false, lookup), 0x01000001u);
    EXPECT_EQ(roster.player(1, false, lookup), 0x02000001u);
    EXPECT_EQ(roster.player(2, false, lookup), std::nullopt);
    // An object id past the four players is always the live answer.
    asked.clear();
    EXPECT_EQ(roster.player(131092, true, lookup), 7u);
    EXPECT_EQ(asked, std::vector<std::int32_t>{131092});
}

// The ending's first lookup can come after the network frame that began the
// ending also brought a player's departure (the host's ENDLEVEL and, read
// late by a busy joiner, the host's leave once its own ending was over): the
// player the last lookup before the ending found stays, one that an earlier
// lookup found gone does not come back, and one never looked up before is
// as the ending finds it.
TEST(EndingRoster, APlayerInTheGameAsTheEndingBeganKeepsItsRowThoughNotLiveAtItsFirstLookup) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> before;  // the last lookup before the ending
        bool looked_before;
        std::optional<std::uint32_t> at_ending;  // live at the ending's first lookup
        std::optional<std::uint32_t> kept;
    };
    const Case cases[] = {
        {"left with the ending's frame", 0x01000001u, true, std::nullopt, 0x01000001u},
        {"there throughout", 0x01000001u, true, 0x01000001u, 0x01000001u},
        {"left before the ending", std::nullopt, true, std::nullopt, std::nullopt},
        {"came with the ending", std::nullopt, true, 0x01000001u, 0x01000001u},
        {"never looked up before", 0x01000001u, false, std::nullopt, std::nullopt},
    };
    // Besides: a player whose human becomes active only after the ending
    // began (a console slowed in its level's first frames read the host's
    // ENDLEVEL first) is added, and stays once its figure goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<std::optional<std::uint32_t>, 4> live = {c.before, 0x02000001u, std::nullopt,
                                                             std::nullopt};
        const auto lookup = [&](std::int32_t object) -> std::optional<std::uint32_t> {
            return live[static_cast<std::size_t>(object)];
        };
        tovik::play::EndingRoster roster;
        if (c.looked_before) {
            for (std::int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(roster.player(i, false, lookup), live[static_cast<std::size_t>(i)]);
        }
        live[0] = c.at_ending;
        // The ending's first lookup asks for the local player; the others'
        // rows are read later, once the level's end concluded.
        EXPECT_EQ(roster.player(1, true, lookup), 0x02000001u);
        live[0].reset();
        EXPECT_EQ(roster.player(0, true, lookup), c.kept);
        EXPECT_EQ(roster.player(0, false, lookup), c.kept);
        EXPECT_EQ(roster.player(2, false, lookup), std::nullopt);
        live[2] = 0x03000001u;
        EXPECT_EQ(roster.player(2, true, lookup), 0x03000001u);
        live[2].reset();
        EXPECT_EQ(roster.player(2, true, lookup), 0x03000001u);
        EXPECT_EQ(roster.player(2, false, lookup), 0x03000001u);
    }
}

// A console slowed in its level's first frames can read the host's ENDLEVEL
// before the host's human is ever active there, and the host may leave
// before it is: the host still played the level (its whole record came), so
// the debrief names it by its client; one live here once and gone before
// the ending does not come back, nor one whose record never came.
TEST(EndingRoster, APlayerNeverActiveHereWhoseRecordCameHasItsRow) {
    struct Case {
        const char* what;
        bool live_before;  // live at a lookup before the ending, gone since
        bool arrived;      // its whole record of the level came
        bool arrives_late; // the record comes only after the ending's first lookup
        std::optional<std::uint32_t> kept;
    };
    const Case cases[] = {
        {"never active, record came", false, true, false, 0x01000001u},
        {"never active, record came after the ending began", false, true, true, 0x01000001u},
        {"never active, no record", false, false, false, std::nullopt},
        {"left before the ending", true, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<std::optional<std::uint32_t>, 4> live = {std::nullopt, 0x02000001u, std::nullopt, std::nullopt};
        const auto lookup = [&](std::int32_t object) { return live[static_cast<std::size_t>(object)]; };
        bool record = c.arrived && !c.arrives_late;
        const auto arrived = [&](std::uint32_t client) { return client == 0 && record; };
        tovik::play::EndingRoster roster;
        if (c.live_before) {
            live[0] = 0x01000001u;
            EXPECT_EQ(roster.player(0, false, lookup, arrived), 0x01000001u);
            live[0].reset();
        }
        // Before the ending the live answer stands.
        EXPECT_EQ(roster.player(0, false, lookup, arrived), std::nullopt);
        EXPECT_EQ(roster.player(1, true, lookup, arrived), 0x02000001u);
        record = c.arrived;
        EXPECT_EQ(roster.player(0, true, lookup, arrived), c.kept);
        EXPECT_EQ(roster.player(0, false, lookup, arrived), c.kept);
        // A client past the record's is not named by it.
        EXPECT_EQ(roster.player(3, true, lookup, arrived), std::nullopt);
    }
}

TEST(ClientInteract, TheHostsPromptShowsClearsOrNeedsTheScripts) {
    tovik::GameScreenInteract interact;
    interact.present = true;
    tovik::play::ClientInteractReceipt receipt{&interact, true, nullptr};
    // Prompt -1 does nothing, even without mission scripts.
    EXPECT_EQ(error_of([&] {
                  receive_remote_client_interact(receipt, {1, 0, false, 0xFFFFFFFFu, 0});
              }),
              "");
    EXPECT_EQ(error_of([&] {
                  receive_remote_client_interact(receipt, {1, 0, false, 3, 0});
              }),
              "0045ebc0: client interact without mission host");
    tovik::play_lan_test::ScriptLevel unlocalized(false);
    receipt.mission = unlocalized.host.get();
    EXPECT_EQ(error_of([&] {
                  receive_remote_client_interact(receipt, {1, 0, false, 3, 0});
              }),
              "0045ebc0: client interact without localization");
    tovik::play_lan_test::ScriptLevel level;
    receipt.mission = level.host.get();
    receive_remote_client_interact(receipt, {1, 0, false, 0, 2});  // "gate"
    EXPECT_TRUE(interact.script_prompt);
    EXPECT_EQ(interact.script_text, "the gate");
    receive_remote_client_interact(receipt, {1, 0, true, 0, 0});
    EXPECT_FALSE(interact.script_prompt) << "cleared";
}

// The scores display's slots: client 1's player (two slots of it, the
// first live one its figure), client 2's retired slot, client 3's slot
// before its human was activated (key 0) and one without a figure. The
// figures are drawn ones of the small character, client 1's first with
// part textures.
struct ScoresScene {
    tovik::test::CharacterScene player;
    tovik::test::CharacterScene remote;
    tovik::test::CharacterScene second;
    tovik::NpcFigure drawn;
    tovik::NpcFigure drawn_second;
    NetworkRosters rosters;
    std::ostringstream out;
    std::vector<tovik::ScoresSlotFigure> handed;
    std::vector<std::uint64_t> looked_up;
    tovik::play::ScoresSlotDraw draw;

    ScoresScene() {
        drawn.character = std::make_unique<tovik::AnimatedCharacter>(std::move(remote.character));
        drawn.graph = &remote.manifest;
        for (std::size_t i = 0; i < drawn.character->parts().size(); ++i)
            drawn.textures.push_back(
                tovik::decode_tdx(tovik::test::true_colour_tdx(static_cast<std::uint8_t>(3 + i))));
        drawn.textured.assign(drawn.character->parts().size(), true);
        drawn.textured.back() = false;
        drawn_second.character =
            std::make_unique<tovik::AnimatedCharacter>(std::move(second.character));
        drawn_second.graph = &second.manifest;
        // Actors 11 and 12 (client 1), 21 (2), 31 (3); the last slot of
        // client 3 has no figure.
        for (const std::uint64_t actor : {11u, 12u, 21u, 31u}) {
            NpcFigure f;
            f.actor = actor;
            rosters.add_figure(std::move(f));
        }
        const auto slot = [this](std::uint32_t client, std::uint32_t key, const NpcFigure* figure,
                                 bool retired) {
            LanRemote r;
            r.client = client;
            r.key = key;
            r.figure = figure;
            r.retired = retired;
            rosters.lan_remotes.push_back(r);
        };
        slot(2, 0x03000001, &rosters.figure(2), true);
        slot(1, 0x02000001, &rosters.figure(0), false);
        slot(1, 0x02000001, &rosters.figure(1), false);
        slot(3, 0, &rosters.figure(3), false);
        slot(3, 0x04000001, nullptr, false);
        draw.network = true;
        draw.local_slot = 0;
        draw.rosters = &rosters;
        draw.drawn_figure = [this](std::uint64_t actor) -> const tovik::NpcFigure* {
            looked_up.push_back(actor);
            if (actor == 11) return &drawn;
            if (actor == 12) return &drawn_second;
            return nullptr;
        };
        draw.player = &player.character;
        draw.player_motion = &player.manifest;
        draw.draw = [this](tovik::ScoresSlotFigure&& f) { handed.push_back(std::move(f)); };
        draw.out = &out;
    }
};

std::vector<std::string> part_names(const tovik::AnimatedCharacter& character) {
    std::vector<std::string> names;
    for (const tovik::CharacterPart& part : character.parts()) names.push_back(part.name);
    return names;
}

TEST(ScoresDisplay, ARemoteSlotGetsACopyOfItsFirstLiveFigureWithThatFiguresTextures) {
    ScoresScene s;
    tovik::play::draw_scores_slot(s.draw, 1);
    ASSERT_EQ(s.handed.size(), 1u);
    EXPECT_EQ(s.looked_up, std::vector<std::uint64_t>{11}) << "the first live slot of client 1";
    const tovik::ScoresSlotFigure& f = s.handed[0];
    EXPECT_EQ(f.slot, 1u);
    EXPECT_EQ(f.motion_set, &s.remote.manifest);
    ASSERT_NE(f.figure, nullptr);
    EXPECT_NE(f.figure.get(), s.drawn.character.get()) << "a copy: the display owns it";
    EXPECT_EQ(part_names(*f.figure), part_names(*s.drawn.character));
    EXPECT_EQ(f.figure->skeleton().nodes.size(), s.drawn.character->skeleton().nodes.size());
    // The copy never speaks or grips, though the figure has its face and hands.
    const auto& source = s.drawn.character->parts();
    ASSERT_TRUE(std::any_of(source.begin(), source.end(),
                            [](const auto& p) { return p.morph != nullptr; }));
    for (const tovik::CharacterPart& part : f.figure->parts())
        EXPECT_EQ(part.morph, nullptr) << part.name;
    ASSERT_EQ(f.images.size(), s.drawn.textures.size());
    EXPECT_EQ(f.images[1].rgba, s.drawn.textures[1].rgba);
    EXPECT_EQ(f.images_present, s.drawn.textured);
    EXPECT_EQ(s.out.str(),
              "LAN: 0035d430 scores display slot 1 draws remote player key 0x02000001 (actor 11, " +
                  std::to_string(s.drawn.character->parts().size()) + " parts)\n");
}

TEST(ScoresDisplay, TheLocalSlotAndEveryGameButANetworkOneShowTheLocalPlayerWithoutTheRoster) {
    struct Case {
        bool network;
        std::uint64_t local_slot;
        std::uint64_t slot;
        const char* line;
    };
    const std::size_t parts = tovik::test::CharacterScene().character.parts().size();
    const std::string tail = " draws the local player (" + std::to_string(parts) + " parts)\n";
    const Case cases[] = {
        {true, 0, 0, "LAN: 0035d430 scores display slot 0"},
        // Client 1's slot is this console's own: its remote slots go unread.
        {true, 1, 1, "LAN: 0035d430 scores display slot 1"},
        {false, 0, 2, "0035d430 scores display slot 2"},
    };
    for (const Case& c : cases) {
        ScoresScene s;
        s.draw.network = c.network;
        s.draw.local_slot = c.local_slot;
        // Any look at the roster would fail.
        s.draw.rosters = nullptr;
        s.draw.drawn_figure = [](std::uint64_t) -> const tovik::NpcFigure* {
            throw std::logic_error("the remote figures were looked at");
        };
        EXPECT_EQ(error_of([&] { tovik::play::draw_scores_slot(s.draw, c.slot); }), "") << c.line;
        ASSERT_EQ(s.handed.size(), 1u) << c.line;
        EXPECT_EQ(s.handed[0].slot, c.slot);
        EXPECT_EQ(s.handed[0].motion_set, &s.player.manifest);
        EXPECT_EQ(part_names(*s.handed[0].figure), part_names(s.player.character));
        EXPECT_TRUE(s.handed[0].images.empty()) << "the level lent no part textures";
        EXPECT_EQ(s.out.str(), c.line + tail);
    }
}

// A player who left while the page is up (or has not arrived) must not end
// the console: the slot stays empty with one line.
TEST(ScoresDisplay, ASlotWhosePlayerLeftOrHasNoModelStaysEmptyAndSaysWhy) {
    struct Case {
        std::uint64_t slot;
        bool graphless;
        std::string line;
    };
    const std::string absent = " stays empty: no present remote player (left or not arrived)\n";
    const std::string no_model = " stays empty: the remote player's figure (actor ";
    const std::vector<Case> cases = {
        {2, false, "LAN: 0035d430 scores display slot 2" + absent},  // its one slot retired
        {3, false, "LAN: 0035d430 scores display slot 3" + absent},  // not activated, then no figure
        {4, false, "LAN: 0035d430 scores display slot 4" + absent},  // no slot at all
        {1, true, "LAN: 0035d430 scores display slot 1" + no_model},  // no graph manifest
    };
    for (const Case& c : cases) {
        ScoresScene s;
        if (c.graphless) s.drawn.graph = nullptr;
        EXPECT_EQ(error_of([&] { tovik::play::draw_scores_slot(s.draw, c.slot); }), "") << c.line;
        EXPECT_TRUE(s.handed.empty()) << c.line;
        EXPECT_EQ(s.out.str().rfind(c.line, 0), 0u) << s.out.str();
    }
    // A live slot whose actor has no drawn figure.
    ScoresScene s;
    s.draw.drawn_figure = [](std::uint64_t) -> const tovik::NpcFigure* { return nullptr; };
    EXPECT_EQ(error_of([&] { tovik::play::draw_scores_slot(s.draw, 1); }), "");
    EXPECT_NE(s.out.str().find(no_model), std::string::npos) << s.out.str();
    EXPECT_TRUE(s.handed.empty());
    // The local player's figure not built yet is this console's own fault.
    s.draw.player = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::draw_scores_slot(s.draw, 0); }),
              "0035d430: display slot 0: the local player's figure is not built");
    EXPECT_TRUE(s.handed.empty());
}

}  // namespace remote_player_screens_test

namespace remote_player_screens_test {
namespace {

// The GUI's network player map on client 0: client 1 live (its figure's
// key the player's), client 2's slot retired, client 3's human not yet
// activated.
TEST(NetworkPlayerMap, APlayersKeyByItsObjectIdOrItsClientIndex) {
    NetworkRosters rosters;
    for (const std::uint32_t key : {0x02000001u, 0x03000001u, 0x04000001u}) {
        NpcFigure f;
        f.key = key;
        rosters.add_figure(std::move(f));
    }
    const auto slot = [&](std::uint32_t client, std::uint32_t key, std::uint64_t figure,
                          bool retired) {
        LanRemote r;
        r.client = client;
        r.key = key;
        r.figure = &rosters.figure(figure);
        r.retired = retired;
        rosters.lan_remotes.push_back(r);
    };
    slot(1, 0x02000001, 0, false);
    slot(2, 0x03000001, 1, true);
    slot(3, 0, 2, false);
    tovik::play::NetworkPlayerMap map{100u, 0, 0x01000001, &rosters};
    struct Case {
        std::int32_t id;
        std::optional<std::uint32_t> key;
    };
    for (const Case& c : {Case{100, 0x01000001u}, Case{0x02000001, 0x02000001u},
                          Case{0x03000001, std::nullopt}, Case{0x04000001, std::nullopt},
                          Case{0, 0x01000001u}, Case{1, 0x02000001u}, Case{2, std::nullopt},
                          Case{3, std::nullopt}, Case{4, std::nullopt}, Case{101, std::nullopt}}) {
        EXPECT_EQ(tovik::play::network_player_of_object(map, c.id), c.key) << c.id;
    }
    // The scores actors: the local player's body, a remote player's figure
    // actor by its object id or client index, nobody for a retired or
    // unactivated slot.
    rosters.figure(0).actor = 41;
    struct ActorCase {
        std::int32_t id;
        std::optional<std::uint64_t> actor;  // none: no player; 0: the local body
    };
    for (const ActorCase& c : {ActorCase{100, 0u}, ActorCase{0, 0u}, ActorCase{1, 41u},
                               ActorCase{0x02000001, 41u}, ActorCase{2, std::nullopt},
                               ActorCase{3, std::nullopt}, ActorCase{101, std::nullopt}}) {
        const std::optional<tovik::play::ScoresActor> got = tovik::play::network_scores_actor(map, c.id);
        ASSERT_EQ(got.has_value(), c.actor.has_value()) << c.id;
        if (!got) continue;
        EXPECT_EQ(got->local, *c.actor == 0) << c.id;
        EXPECT_EQ(got->actor, *c.actor) << c.id;
    }
    // The players' LAN clients: the local one's own, a remote player's by
    // its object id or client index, none for a retired or unactivated slot.
    struct ClientCase {
        std::int32_t id;
        std::optional<std::uint32_t> client;
    };
    for (const ClientCase& c : {ClientCase{100, 0u}, ClientCase{0, 0u}, ClientCase{1, 1u},
                                ClientCase{0x02000001, 1u}, ClientCase{2, std::nullopt},
                                ClientCase{3, std::nullopt}, ClientCase{101, std::nullopt}})
        EXPECT_EQ(tovik::play::network_client_of_player(map, c.id), c.client) << c.id;
    // Before the local player exists its object id names nobody.
    map.local_object.reset();
    EXPECT_EQ(tovik::play::network_player_of_object(map, 100), std::nullopt);
    map.rosters = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::network_player_of_object(map, 0x02000001); }),
              "network_player_of_object without the network rosters");
}

}  // namespace
}  // namespace remote_player_screens_test
