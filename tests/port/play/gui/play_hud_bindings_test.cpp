/*
 * Checks what the HUD bindings print, post and refuse by comparing exact text. A case points a
 * binding at a HUD, a frame counter, a stream and strings, calls an operation, then reads the
 * stream and the HUD state. Some pointers stay unset on purpose, and the resulting error text is
 * compared through error_of. The later cases follow the interact prompt: an actor's pad record and
 * hotbox become the prompt's input, the binding decides what is shown, and a change becomes a line
 * in the stream. The prompt remembers what it showed, so the order of frames matters.
 */
#include "play_hud_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "gui_font.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "one_player_session.h"
#include "painter_font_fixture.h"
#include "solo_actor_simulation.h"

namespace play_hud_bindings_test {

using namespace tovik;
using tovik::test::error_of;

// Builds a localization with a single entry. The copy into entry.key has no bounds check, so the
// key must fit that field. Callers pass "playername0" or "Interact" while the code under test
// names "PlayerName0", so the spelling's case does not decide the match.
Localization strings_with(const char* key, const std::string& text) {
    StringPool pool;
    StringPoolEntry entry;
    std::copy(key, key + std::strlen(key), entry.key.begin());
    entry.text = text;
    pool.entries.push_back(entry);
    return Localization(pool);
}

TEST(PlayHudBindings, TickerNoticeWritesItsLineAndPostsTheText) {
    HudObject hud;
    std::ostringstream out;
    std::uint32_t frame = 12;
    PlayHudBindings b;
    b.frame = &frame;
    b.out = &out;
    // Frame and stream are already set here, so the missing HUD is what raises this error.
    EXPECT_EQ(error_of([&] { b.ticker_notice("x"); }), "00242b00: the ticker notice without the HUD");
    b.hud = &hud;
    b.ticker_notice(std::string("Alarm raised"));
    // A notice without text still writes its line, as "(null)", but takes no ticker slot: the
    // slots below hold just the first text.
    b.ticker_notice(std::nullopt);
    EXPECT_EQ(out.str(), "HUD notice at frame 12 (00242b00 ticker): Alarm raised\n"
                         "HUD notice at frame 12 (00242b00 ticker): (null)\n");
    std::vector<std::string> texts;
    for (const HudObject::TickerSlot& slot : hud.ticker_slots)
        if (slot.in_use) texts.push_back(slot.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Alarm raised"}));
}

TEST(PlayHudBindings, OverlayPlayerNameIsCutAtItsNulAndFifteenCharacters) {
    struct Case {
        std::string text;
        std::string name;
    };
    // The first text has 20 letters and keeps 15, A to O. The second needs its explicit length of
    // 8, because building the string from the bare literal would stop at the NUL and never test
    // the cut.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {std::string("Kes\0tral", 8), "Kes"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Localization strings = strings_with("playername0", c.text);
        PlayHudBindings b;
        b.strings = &strings;
        EXPECT_EQ(b.overlay_player_name(), c.name) << c.text;
    }
    // This pool has a name, but for slot 1. Looking up slot 0 must fail with the same text as
    // having no localization at all.
    const Localization other = strings_with("playername1", "x");
    PlayHudBindings b;
    const std::string error = "00135178: GetString(\"PlayerName0\") is NULL (strncpy of NULL)";
    EXPECT_EQ(error_of([&] { b.overlay_player_name(); }), error);
    b.strings = &other;
    EXPECT_EQ(error_of([&] { b.overlay_player_name(); }), error);
}

TEST(PlayHudBindings, ObjectiveDisplayNameTakesTheMenuTextOrTheNumber) {
    MissionScriptWorld world;
    Population population;
    PopulationNpc player;
    player.id = 1;
    population.npcs.push_back(player);
    MissionScriptHost mission{{}, population, world, MissionObjectiveInputs{}};
    ObjectiveNatives& natives = mission.objective_natives;
    // The loop counts from 0 while objectives are numbered from 1: i == 1 gives objective 2 its
    // menu text, i == 2 gives objective 3 an empty one, and objective 1 has no such property.
    for (int i = 0; i < 3; ++i) {
        ObjectiveHost::Prototype prototype;
        prototype.id = natives.stages().add(0);
        if (i == 1) prototype.properties["SetMenuString"] = {Value(std::string("Find the codes"))};
        if (i == 2) prototype.properties["SetMenuString"] = {Value(std::string(""))};
        natives.configuration().prototypes().push_back(prototype);
    }
    PlayHudBindings b;
    EXPECT_EQ(b.objective_display_name(2), "Objective 2");  // no mission HUD
    b.mission = &mission;
    EXPECT_EQ(b.objective_display_name(2), "Find the codes");
    // Three different causes fall back to the number: no property (1), an empty text (3) and a
    // number past the three prototypes (9).
    EXPECT_EQ(b.objective_display_name(1), "Objective 1");
    EXPECT_EQ(b.objective_display_name(3), "Objective 3");
    EXPECT_EQ(b.objective_display_name(9), "Objective 9");
}

TEST(PlayChangeList, EveryAddRaisesTheFlagAndPairsStayUnique) {
    PlayChangeList list;
    list.add(5, 1);
    // Cleared so that the next add, a duplicate that stores nothing, has to raise the flag by
    // itself.
    list.changed = false;
    list.add(5, 1);
    EXPECT_TRUE(list.changed);
    list.add(5, 2);
    list.add(6, 1);
    // A pair is a duplicate only if both halves match: (5, 2) and (6, 1) each share one half with
    // (5, 1) and are kept, in the order they were added.
    EXPECT_EQ(list.pairs, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{5, 1}, {5, 2}, {6, 1}}));
}

}  // namespace play_hud_bindings_test

namespace play_hud_bindings_test {

TEST(PlayHudBindings, HudTextServicesUseTheOverlayFontsOfTheHudKeys) {
    GuiFontSet fonts;
    // Only font 12 is loaded, and key 0xF0000000 resolves to it.
    fonts.insert(12, tovik::test::painter_test_font());
    IeTextObject object;
    object.width = 1000;
    object.height = 200;
    struct Case {
        std::uint32_t key;
        const char* text;
        std::string result;
    };
    // The object is wide enough that "one two" stays on one line, so the newline alone makes the
    // count 2. The last row passes the loaded font's own number, 12, and is still refused: a
    // handle has to be one of the HUD keys.
    const std::vector<Case> cases = {
        {0xF0000000u, "one two", "1"},
        {0xF0000000u, "one\ntwo", "2"},
        {0xF0000001u, "one", "003d04c0: HUD text font handle 4026531841"},  // font 13 not loaded
        {0xF0000003u, "one", "003d04c0: HUD text font handle 4026531843"},
        {12u, "one", "003d04c0: HUD text font handle 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Keys from 0xF0000000 up turn negative in the signed font field, yet the errors print
        // them unsigned: 0xF0000001 appears as 4026531841.
        object.font = static_cast<std::int32_t>(c.key);
        object.text = c.text;
        // Holds either the line count or the exception's text, so that good and refused handles
        // share one table.
        std::string got;
        try {
            got = std::to_string(hud_text_line_count(fonts, object));
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
    EXPECT_EQ(hud_font_line_height(fonts, static_cast<std::int32_t>(0xF0000000u)), 10);
    EXPECT_EQ(error_of([&] { hud_font_line_height(fonts, 3); }), "0036a2f0: HUD text font handle 3");

    HudObject hud;
    // Binding fills the HUD's line_count and font_height callbacks; the checks below expect the
    // same 2 lines and height 10 that the direct calls gave.
    bind_hud_text_layout(hud, fonts);
    EXPECT_TRUE(hud.text_layout_bound);
    object.font = static_cast<std::int32_t>(0xF0000000u);
    object.text = "one\ntwo";
    EXPECT_EQ(hud.line_count(object), 2);
    EXPECT_EQ(hud.font_height(static_cast<std::int32_t>(0xF0000000u)), 10);
}

}  // namespace play_hud_bindings_test

namespace play_hud_bindings_test {

// Supplies the texts the prompt tests expect: the plain prompt, the one shown while carrying a
// body, and the ticker notice for a box of kind 12.
Localization prompt_strings() {
    StringPool pool;
    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {"interact", "Use"}, {"huddropbody", "Drop"}, {"teammemreqd", "Needs a partner"}}) {
        StringPoolEntry entry;
        std::copy(key.begin(), key.end(), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    }
    return Localization(pool);
}

// The pad's prompt frame by frame: each change of what the player sees is
// written once, in the drawn form with the overlay and the other without;
// the same prompt again writes nothing, and the team-member notice goes to
// the ticker through the notice binding.
TEST(PlayHudBindings, ThePadsInteractPromptWritesEachChangeOnce) {
    // One call's worth of input: the pad state, and the box that the lookup callback will return,
    // empty when the player is beside none.
    struct Frame {
        HudPadPromptInput input;
        std::optional<HudInteractBox> box;
    };
    HudPadPromptInput near;
    near.player_present = true;
    near.b6 = 1;
    // The variants are copied from near, so near must be complete before this line.
    HudPadPromptInput carrying = near;
    carrying.carrying_body = true;
    HudPadPromptInput held = near;
    held.hold = true;
    // The box's text waits in frame 3, but a visible prompt is not frozen: frame 6 replaces 'Open
    // the hatch' with 'Drop' without hiding first. Frame 7 has the kind 12 box too, but the hold
    // hides the prompt and no partner notice is posted.
    const std::vector<Frame> frames = {
        {near, std::nullopt},                           // 1 shown 'Use'
        {near, std::nullopt},                           // 2 the same: nothing
        {near, HudInteractBox{0, "Open the hatch"}},    // 3 stays shown: the box's text waits
        {held, std::nullopt},                           // 4 hidden
        {near, HudInteractBox{0, "Open the hatch"}},    // 5 shown with the box's text
        {carrying, std::nullopt},                       // 6 the body's prompt
        {held, HudInteractBox{12, std::nullopt}},       // 7 hidden
        {near, HudInteractBox{12, std::nullopt}},       // 8 a partner is needed, then shown 'Use'
    };
    // HUD, prompt and binding are built anew in each pass, so the second starts with nothing shown
    // and must report the same changes.
    for (const bool overlay : {true, false}) {
        const Localization strings = prompt_strings();
        HudObject hud;
        GameScreenInteract prompt;
        prompt.present = true;
        std::ostringstream out;
        std::uint32_t frame = 0;
        PlayHudBindings b;
        b.hud = &hud;
        b.frame = &frame;
        b.out = &out;
        b.strings = &strings;
        b.interact = &prompt;
        b.overlay = overlay;
        for (const Frame& f : frames) {
            // Counted up before the call, so the first entry prints as frame 1.
            ++frame;
            b.pad_interact_prompt(f.input, [&f] { return f.box; });
        }
        const std::string form = overlay ? " (0045d070 / 0045cfb0, drawn by the --gui-overlay GAMEGUI \"interact\"): "
                                         : " (0045d070 / 0045cfb0, not drawn without --gui-overlay): ";
        // Eight frames give seven lines: frames 2 and 3 write none, and frame 8 writes two, with
        // the notice ahead of the prompt.
        EXPECT_EQ(out.str(), "Interact prompt at frame 1" + form + "shown 'Use'\n" +
                                 "Interact prompt at frame 4" + form + "hidden\n" +
                                 "Interact prompt at frame 5" + form + "shown 'Open the hatch'\n" +
                                 "Interact prompt at frame 6" + form + "shown 'Drop'\n" +
                                 "Interact prompt at frame 7" + form + "hidden\n" +
                                 "HUD notice at frame 8 (00242b00 ticker): Needs a partner\n" +
                                 "Interact prompt at frame 8" + form + "shown 'Use'\n")
            << overlay;
        // The overlay replays the prompt's command lines on the widget.
        EXPECT_EQ(prompt.command_lines.back(), "41e0f0 5");
        EXPECT_EQ(b.reported_prompt, "Use");
    }
}

// What the prompt needs of the level, each named when it is missing.
TEST(PlayHudBindings, ThePadsInteractPromptNamesWhatItLacks) {
    HudObject hud;
    GameScreenInteract prompt;
    prompt.present = true;
    std::ostringstream out;
    PlayHudBindings b;
    b.hud = &hud;
    b.out = &out;
    HudPadPromptInput near;
    near.player_present = true;
    near.b6 = 1;
    // The return type is spelled out because a bare std::nullopt would give the lambda a type
    // other than the optional box.
    const auto nothing = [] { return std::optional<HudInteractBox>(); };
    EXPECT_EQ(error_of([&] { b.pad_interact_prompt(near, nothing); }),
              "Interact prompt: 0045d070 without the prompt state");
    b.interact = &prompt;
    EXPECT_EQ(error_of([&] { b.pad_interact_prompt(near, nothing); }),
              "Interact prompt: GetString 003fdb50 needs the localization");
    // The strings are still unset here and for the map case below, yet neither error mentions
    // them: the combat session and the map toggle are asked for before the prompt's text is.
    HudPadPromptInput use = near;
    use.b5 = 1;
    EXPECT_EQ(error_of([&] { b.pad_interact_prompt(use, nothing); }),
              "Interact prompt: 002526f0 on +128 without a combat session");
    HudPadPromptInput map = near;
    map.map_button = 1.0f;
    EXPECT_EQ(error_of([&] { b.pad_interact_prompt(map, nothing); }),
              "Interact prompt: the map toggle 002427a0 (0x0024ec64) is not hosted");
    std::vector<std::string> calls;
    // Records the call order: the toggle has to run before the map update.
    b.map_toggle = [&calls](GameScreenInteract&, PadInteractServices&) {
        calls.push_back("toggle");
        return true;
    };
    b.map_update = [&calls] { calls.push_back("update"); };
    const Localization strings = prompt_strings();
    b.strings = &strings;
    // This input carries the map button and the plain prompt's fields together, so a single call
    // must do the map work and still show 'Use'. No frame counter was bound, and the line reports
    // frame 0.
    b.pad_interact_prompt(map, nothing);
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "update"}));
    EXPECT_EQ(out.str(), "Interact prompt at frame 0 (0045d070 / 0045cfb0, not drawn without --gui-overlay): "
                         "shown 'Use'\n");
}

// The pad logic's record reaches the prompt field by field in its order:
// each actor field set alone moves exactly the HUD field it stands for.
TEST(PlayHudBindings, TheActorsPromptRecordMapsFieldByFieldOntoTheHudsInput) {
    using Pad = tovik::PadInteractPromptInput;
    struct Case {
        const char* field;
        void (*set)(Pad&);
        HudPadPromptInput expected;
    };
    // Builds an expected input from the defaults plus one change, so a row names just the field
    // that should move.
    const auto with = [](auto change) {
        HudPadPromptInput in;
        change(in);
        return in;
    };
    // A record of zeros but for the constant player byte.
    Pad zero;
    // The record's player byte is not zero by default, so it is cleared to make the "player" row a
    // real change.
    zero.player = 0;
    // The two interact bytes use 2 and 3, which would expose a swap or a reduction to 0 or 1. The
    // motion flags set the top bit to show that the bit pattern survives the move into a signed
    // field.
    const Case cases[] = {
        {"interact value", [](Pad& p) { p.interact_value = 0.75f; }, with([](HudPadPromptInput& i) { i.map_button = 0.75f; })},
        {"interact nonzero", [](Pad& p) { p.interact_nonzero = 1; }, with([](HudPadPromptInput& i) { i.b4 = 1; })},
        {"pickup menu", [](Pad& p) { p.pickup_menu = 1; }, with([](HudPadPromptInput& i) { i.b5 = 1; })},
        {"edge request", [](Pad& p) { p.edge_request = 1; }, with([](HudPadPromptInput& i) { i.b6 = 1; })},
        {"first interact byte", [](Pad& p) { p.interact_flags[0] = 2; }, with([](HudPadPromptInput& i) { i.b7 = 2; })},
        {"second interact byte", [](Pad& p) { p.interact_flags[1] = 3; }, with([](HudPadPromptInput& i) { i.b9 = 3; })},
        {"player", [](Pad& p) { p.player = 1; }, with([](HudPadPromptInput& i) { i.player_present = true; })},
        {"relation", [](Pad& p) { p.has_relation = 1; }, with([](HudPadPromptInput& i) { i.carrying_body = true; })},
        {"hold", [](Pad& p) { p.hold = 1; }, with([](HudPadPromptInput& i) { i.hold = true; })},
        {"look off", [](Pad& p) { p.look_off = 1; }, with([](HudPadPromptInput& i) { i.busy = true; })},
        {"action", [](Pad& p) { p.action = 20; }, with([](HudPadPromptInput& i) { i.player_state = 20; })},
        {"motion flags", [](Pad& p) { p.motion_flags = 0x80000001u; },
         with([](HudPadPromptInput& i) { i.state_flags = static_cast<std::int32_t>(0x80000001u); })},
    };
    // Compares the whole input, so a row also fails if a second field moves. No row sets
    // map_requested, which must therefore keep its default. A field added to the input goes
    // unchecked until it is listed here.
    const auto fields = [](const HudPadPromptInput& i) {
        return std::make_tuple(i.map_button, i.b4, i.b5, i.b6, i.b7, i.b9, i.map_requested, i.player_present,
                               i.carrying_body, i.hold, i.busy, i.player_state, i.state_flags);
    };
    EXPECT_EQ(fields(hud_pad_prompt_input(zero)), fields(HudPadPromptInput{}));
    for (const Case& c : cases) {
        // Starts from the zero record again, so that changes do not add up from row to row.
        Pad pad = zero;
        c.set(pad);
        EXPECT_EQ(fields(hud_pad_prompt_input(pad)), fields(c.expected)) << c.field;
    }
}

// The priority action's box reaches the prompt with its type as the kind:
// a type-12 box asks for a team member, whatever its place in the table.
TEST(PlayHudBindings, TheActorsBoxGivesThePromptItsTypeAndText) {
    tovik::HotboxRegistry table;
    // Valid indexes are 0 to 13. Indexes and types are kept different, 3 with type 8, 12 with 18
    // and 13 with 12, so that returning the index as the kind cannot pass.
    table.boxes.resize(14);
    table.boxes[3].type = 8;
    table.boxes[12].type = 18;
    table.boxes[13].type = 12;
    EXPECT_FALSE(hud_interact_box(std::nullopt, table).has_value());
    const std::optional<HudInteractBox> door = hud_interact_box(tovik::PadInteractBox{3, "Open the hatch"}, table);
    // Has to stop the test on failure, since the next lines dereference the result.
    ASSERT_TRUE(door.has_value());
    EXPECT_EQ(door->kind, 8);
    EXPECT_EQ(door->prompt, std::optional<std::string>("Open the hatch"));
    // Index 12 is not kind 12: the box's own type is.
    EXPECT_EQ(hud_interact_box(tovik::PadInteractBox{12, std::nullopt}, table)->kind, 18);
    EXPECT_EQ(hud_interact_box(tovik::PadInteractBox{13, std::nullopt}, table)->kind, 12);
    // 14 is the first index past the end, and it raises an error rather than counting as no box.
    EXPECT_EQ(error_of([&] { hud_interact_box(tovik::PadInteractBox{14, std::nullopt}, table); }),
              "Interact prompt: hotbox 14 is past the actor's table of 14");

    // The actor's record of a player beside that box shows its text; the
    // same player holding still hides it.
    const Localization strings = strings_with("Interact", "Use");
    HudObject hud;
    GameScreenInteract prompt;
    prompt.present = true;
    std::ostringstream out;
    std::uint32_t frame = 3;
    PlayHudBindings b;
    b.hud = &hud;
    b.frame = &frame;
    b.out = &out;
    b.strings = &strings;
    b.interact = &prompt;
    b.overlay = true;
    // Left at its defaults, whose player byte already marks the player as present.
    tovik::PadInteractPromptInput pad;
    const auto at_door = [&] { return hud_interact_box(tovik::PadInteractBox{3, "Open the hatch"}, table); };
    b.pad_interact_prompt(hud_pad_prompt_input(pad), at_door);
    ++frame;
    // The box lookup still returns the hatch on this call, so the hold alone accounts for the
    // hidden prompt.
    pad.hold = 1;
    b.pad_interact_prompt(hud_pad_prompt_input(pad), at_door);
    EXPECT_EQ(out.str(),
              "Interact prompt at frame 3 (0045d070 / 0045cfb0, drawn by the --gui-overlay GAMEGUI \"interact\"): "
              "shown 'Open the hatch'\n"
              "Interact prompt at frame 4 (0045d070 / 0045cfb0, drawn by the --gui-overlay GAMEGUI \"interact\"): "
              "hidden\n");
}

// The player's own pad frame runs the installed binding: standing in an
// interaction box shows the box's text, and the prompt goes when the box is
// disabled; released, the hook runs no more.
TEST(PlayHudBindings, ThePlayersPadFrameShowsAnObjectBoxsPromptThroughTheHook) {
    tovik::test::OnePlayerSession s;
    tovik::SoloActorSimulation& player = s.world.actor(0);
    const Localization strings = strings_with("Interact", "Use");
    HudObject hud;
    GameScreenInteract prompt;
    prompt.present = true;
    std::ostringstream out;
    std::uint32_t frame = 0;
    PlayHudBindings b;
    b.hud = &hud;
    b.frame = &frame;
    b.out = &out;
    b.strings = &strings;
    b.interact = &prompt;
    b.combat = s.session.get();
    // The binding is filled in first, because from here on the player's pad frame calls it rather
    // than the test.
    b.install_pad_interact_prompt(player);
    // A level's type-8 interaction box around the player.
    const tovik::Float4 at = player.position();  // where it stands
    tovik::Hotbox door;
    door.type = 8;
    door.armed = 1;
    door.bounds_min = {at[0] - 2.0f, at[1] - 2.0f, at[2] - 2.0f};
    door.bounds_max = {at[0] + 2.0f, at[1] + 2.0f, at[2] + 2.0f};
    door.text_value = "Open the hatch";
    // The size before the push is the new box's index. It stays usable if the vector reallocates,
    // which a reference to the element would not.
    const std::size_t box = player.hotboxes().boxes.size();
    player.hotboxes().boxes.push_back(door);
    // One input per actor in the world; only the player, actor 0, gets a pad.
    std::vector<tovik::SoloActorFrameInput> inputs(s.world.size());
    inputs[0].has_pad = 1;
    // Runs one whole frame. The callback opens the combat frame, delivers the pending messages and
    // then has to call advance itself; end_frame closes the combat frame once the world has
    // stepped.
    const auto step = [&] {
        // The combat session's pad hooks run inside its frame.
        s.world.step_staged(
            inputs,
            [&s](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                tovik::CombatPlayFrameInput in;
                in.dt = 1.0f / 60.0f;
                s.session->begin_frame(in);
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
        s.session->end_frame();
        // Counted up after the step, unlike the frame tables above: the first step runs as frame
        // 0, so the 'shown' line of the second step reads frame 1 and the 'hidden' line of the
        // third reads frame 2.
        ++frame;
    };
    step();
    step();
    EXPECT_TRUE(prompt.shown());
    player.hotboxes().boxes[box].enabled = 0;  // the scripts disable it
    step();
    EXPECT_FALSE(prompt.shown());
    // Taken before the release, so that the step after it can be shown to add no command line.
    const std::size_t lines = prompt.command_lines.size();
    release_pad_interact_prompt(player);
    step();
    EXPECT_EQ(prompt.command_lines.size(), lines);
    // The first frame's presence pass runs after its pad logic: the box is
    // the prompt's from the second frame on.
    EXPECT_EQ(out.str(),
              "Interact prompt at frame 1 (0045d070 / 0045cfb0, not drawn without --gui-overlay): shown 'Open the hatch'\n"
              "Interact prompt at frame 2 (0045d070 / 0045cfb0, not drawn without --gui-overlay): hidden\n");
}

}  // namespace play_hud_bindings_test
