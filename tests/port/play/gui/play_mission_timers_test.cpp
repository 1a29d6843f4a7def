/*
 * Drives PlayMissionBindings as mission scripts and incoming LAN messages would, then checks the
 * HUD fields, the calls made on the timer host, the messages sent and the log text. Timers holds
 * those parts and gives the bindings pointers to them, so a test changes a member, calls through b
 * and reads the members back. After lan() the bindings also have LAN services, and work handed to
 * run_or_defer waits in a vector until the test runs it. PlayChooserTest wires the bindings to a
 * GUI canvas for the choose menu, and the last tests cover quick chat labels, engine values, shape
 * tables and slot marks. Several checks compare complete call lists and log text, so order and
 * wording count.
 */
#include "play_mission_timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_net_received.h"
#include "gui_game_canvas_fixture.h"
#include "hud_object.h"
#include "hud_services.h"
#include "localization.h"
#include "mission_script_world.h"
#include "play_gui_overlay.h"
#include "play_quick_chat.h"

namespace play_mission_timers_test {

using namespace tovik;
using tovik::test::error_of;

// A HUD timer host that logs every call it gets.
struct RecordingTimerHost : HudTimerHost {
    // Tests compare this list as a whole, so an extra, missing or reordered host call makes them
    // fail.
    std::vector<std::string> calls;
    // Answer of bound(). When it is true, a global timer counts from network_ms instead of the HUD
    // clock.
    bool network_bound = false;
    // In milliseconds, while the timer fields are in seconds: 2000 here acts as 2.0 there.
    std::uint32_t network_ms = 0;

    std::uint16_t widget_flags(std::uint32_t widget) override {
        calls.push_back("widget_flags " + std::to_string(widget));
        return 0;
    }
    void set_widget_flags(std::uint32_t widget, std::uint16_t flags) override {
        calls.push_back("set_widget_flags " + std::to_string(widget) + " " + std::to_string(flags));
    }
    void set_widget_colour(std::uint32_t widget, const std::array<float, 4>&) override {
        calls.push_back("set_widget_colour " + std::to_string(widget));
    }
    void set_widget_text(std::uint32_t widget, const std::string& text) override {
        calls.push_back("set_widget_text " + std::to_string(widget) + " " + text);
    }
    std::uint32_t widget_text_length(std::uint32_t widget) override {
        calls.push_back("widget_text_length " + std::to_string(widget));
        return 0;
    }
    // Fixed at false even where a test plays the LAN authority, because the bindings take that
    // role from lan_authority.
    bool is_network_host() override {
        calls.push_back("is_network_host");
        return false;
    }
    void timer_expired(std::uint8_t kind, std::int32_t personal) override {
        calls.push_back("timer_expired " + std::to_string(kind) + " " + std::to_string(personal));
    }
    bool bound() override {
        calls.push_back("bound");
        return network_bound;
    }
    std::uint32_t network_time() override {
        calls.push_back("network_time");
        return network_ms;
    }
    // Starting or receiving a timer has no need of this query or the three below. Throwing makes
    // such a call fail the test, where a default value would hide it.
    std::int32_t par_time(std::uint8_t) override { throw std::logic_error("par_time"); }
    std::uint32_t objective_total() override { throw std::logic_error("objective_total"); }
    std::uint32_t objectives_complete() override { throw std::logic_error("objectives_complete"); }
    void mission_cue(std::int32_t) override { throw std::logic_error("mission_cue"); }
};

// STRINGS.DAT as a level has it (keys stored lower case).
Localization strings_of(const std::vector<std::pair<const char*, const char*>>& rows) {
    StringPool pool;
    for (const auto& [key, text] : rows) {
        StringPoolEntry entry;
        // Copies the characters without the terminating zero, so a key has to fit into entry.key.
        std::copy(key, key + std::strlen(key), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    }
    return Localization(pool);
}

// The bindings keep raw pointers to the sibling members, and lan() captures this, so an object has
// to stay where it was built for as long as b is used.
struct Timers {
    RecordingTimerHost host;
    HudUpdateFields fields;
    std::uint32_t frame = 40;
    // By row order t_escape has text ID 0 and t_hold has 1; the personal timer tests depend on
    // these numbers.
    Localization strings = strings_of({{"t_escape", "Reach the boat"}, {"t_hold", "Hold out"}});
    std::ostringstream out;
    PlayMissionBindings b;
    // The LAN side: the deferred calls and what reached the clients.
    std::vector<std::function<void()>> deferred;
    // One line per message. std::to_string writes floats with six decimals, so an end of 72.5
    // reads 72.500000.
    std::vector<std::string> sent;

    Timers() {
        // 12.5 and the durations used here are exact in binary, which lets the tests compare the
        // sums with EXPECT_EQ and no tolerance.
        fields.clock = 12.5f;
        b.timer_host = &host;
        b.timer_fields = &fields;
        b.frame = &frame;
        b.strings = &strings;
        b.out = &out;
        // A personal timer for actor 100 therefore belongs to the local HUD; other actors have to
        // be found among the remote humans.
        b.local_player_id = 100;
    }
    // Turns the bindings into one side of a LAN game. Tests that want a service missing or
    // replaced change it after this call, which would otherwise overwrite it.
    void lan(bool authority) {
        b.lan_game = true;
        b.lan_authority = [authority] { return authority; };
        // Stores the call without running it, so a test can look at the state before and after the
        // send.
        b.run_or_defer = [this](std::function<void()> call) { deferred.push_back(std::move(call)); };
        // The global message carries the absolute end time and the key's name, unlike the personal
        // one, which carries a duration and a text ID.
        b.send_global_timer = [this](float end, const std::optional<std::string>& key) {
            sent.push_back("global " + std::to_string(end) + " " + key.value_or("(none)"));
        };
        b.send_personal_timer = [this](std::uint16_t client, std::uint32_t actor_key, float duration,
                                       std::int32_t id) {
            sent.push_back("personal " + std::to_string(client) + " " + std::to_string(actor_key) + " " +
                           std::to_string(duration) + " " + std::to_string(id));
        };
    }
};

TEST(PlayMissionTimers, GlobalTimerStartsOnTheHudAndWritesItsLine) {
    Timers t;
    // With a value widget set, the log says where the timer is drawn; without timer widgets it
    // says that nothing is drawn.
    t.fields.global.value_widget = 5;
    t.fields.global.description_widget = 4;
    t.fields.global.running = true;  // an earlier timer, still blinking
    t.fields.global.blink_until = 14.0f;
    t.b.start_global_timer(30.0f, "t_escape");
    // HUD clock 12.5 plus 30 seconds.
    EXPECT_EQ(t.fields.global.end, 42.5f);
    EXPECT_FALSE(t.fields.global.running);  // the next frame's update starts it
    EXPECT_EQ(t.fields.global.blink_until, 0.0f);
    // bound comes first because its answer picks the clock; the label is written afterwards.
    EXPECT_EQ(t.host.calls, (std::vector<std::string>{"bound", "set_widget_text 4 Reach the boat"}));
    t.frame = 41;
    // A key that is not in the pool still starts the timer. The label is emptied, so the earlier
    // text does not stay on screen, and the log shows (null).
    t.b.start_global_timer(5.0f, "t_none");
    // A null key empties the label too, but its log line has no label part at all.
    t.b.start_global_timer(5.0f, nullptr);
    EXPECT_EQ(t.host.calls, (std::vector<std::string>{"bound", "set_widget_text 4 Reach the boat", "bound",
                                                      "set_widget_text 4 ", "bound", "set_widget_text 4 "}));
    EXPECT_EQ(t.out.str(),
              "StartGlobalTimer at frame 40: HUD timer +6c4 30 s, label t_escape -> \"Reach the boat\", "
              "clock 12.5 -> end 42.5 (00245560; drawn in GAMEGUI value_timer)\n"
              "StartGlobalTimer at frame 41: HUD timer +6c4 5 s, label t_none -> (null), "
              "clock 12.5 -> end 17.5 (00245560; drawn in GAMEGUI value_timer)\n"
              "StartGlobalTimer at frame 41: HUD timer +6c4 5 s, "
              "clock 12.5 -> end 17.5 (00245560; drawn in GAMEGUI value_timer)\n");
}

TEST(PlayMissionTimers, GlobalTimerCountsFromTheNetworkClockWhileBound) {
    Timers t;
    t.host.network_bound = true;
    t.host.network_ms = 2000;
    t.b.start_global_timer(3.0f, nullptr);
    // Network time 2000 ms is 2 seconds, plus 3 gives 5. The HUD clock of 12.5 plays no part.
    EXPECT_EQ(t.fields.global.end, 5.0f);
    // The first start on a bound network also records the network time, here 2 seconds, as the
    // field was still zero.
    EXPECT_EQ(t.fields.network_start, 2.0f);
    t.host.network_ms = 4000;
    // A nonzero value has to survive the next start, although the network time has moved on to 4
    // seconds.
    t.fields.network_start = 1.0f;  // set once only
    t.b.start_global_timer(3.0f, nullptr);
    EXPECT_EQ(t.fields.network_start, 1.0f);
    EXPECT_EQ(t.fields.global.end, 7.0f);
    // The log prints the HUD clock even when the end comes from the network clock, so 12.5 and 5
    // in one line do not contradict each other.
    EXPECT_EQ(t.out.str(), "StartGlobalTimer at frame 40: HUD timer +6c4 3 s, clock 12.5 -> end 5 "
                           "(00245560; no timer widgets, nothing drawn)\n"
                           "StartGlobalTimer at frame 40: HUD timer +6c4 3 s, clock 12.5 -> end 7 "
                           "(00245560; no timer widgets, nothing drawn)\n");
}

TEST(PlayMissionTimers, LanAuthoritySendsOnceTheDeferredCallRunsAndAClientLeavesItsTimer) {
    Timers host;
    host.lan(true);
    host.b.start_global_timer(60.0f, "t_hold");
    // The authority's own timer starts at once, 12.5 + 60 = 72.5; only the message waits.
    EXPECT_EQ(host.fields.global.end, 72.5f);
    EXPECT_TRUE(host.sent.empty());  // the message pump is not ready yet
    // ASSERT ends the test here if nothing was queued, before deferred[0] would read past the end.
    ASSERT_EQ(host.deferred.size(), 1u);
    host.deferred[0]();
    EXPECT_EQ(host.sent, (std::vector<std::string>{"global 72.500000 t_hold"}));

    Timers client;
    client.lan(false);
    client.fields.global.end = 9.0f;
    client.fields.global.running = true;
    client.b.start_global_timer(60.0f, "t_hold");
    // The client keeps its end of 9 and its running flag, and its timer host is not asked
    // anything: its script must not override the time set by the authority.
    EXPECT_EQ(client.fields.global.end, 9.0f);
    EXPECT_TRUE(client.fields.global.running);
    EXPECT_TRUE(client.deferred.empty());
    EXPECT_TRUE(client.host.calls.empty());
    EXPECT_EQ(client.out.str(), "StartGlobalTimer at frame 40: client script copy leaves the authoritative "
                                "LAN timer unchanged (E_TIMER still posts locally; awaiting cNetTimerMsg ID 16)\n");
}

TEST(PlayMissionTimers, GlobalTimerOfTheAuthorityReachesAClientOnceTheDeferredCallRuns) {
    Timers host;
    Timers client;
    host.lan(true);
    client.lan(false);
    client.fields.clock = 3.0f;  // the client's own clock does not count
    client.fields.global.description_widget = 4;
    // Replaces the recording send from lan() with direct delivery to the client, under sender
    // number 0. A missing key becomes an empty string, which the receiver treats as no label.
    host.b.send_global_timer = [&](float end, const std::optional<std::string>& key) {
        client.b.global_timer_received({0, end, key.value_or("")});
    };
    host.b.start_global_timer(60.0f, "t_hold");
    // Still zero, since the message sits in the host's queue.
    EXPECT_EQ(client.fields.global.end, 0.0f);
    ASSERT_EQ(host.deferred.size(), 1u);
    host.deferred[0]();
    // The host's end is taken over as it is. Counting 60 seconds from the client's clock of 3
    // would have given 63.
    EXPECT_EQ(client.fields.global.end, 72.5f);
    client.b.global_timer_received({2, 80.0f, "t_none"});
    client.b.global_timer_received({2, 90.0f, ""});
    // There is no bound query in this list: an absolute end needs no clock. Both the unknown key
    // and the empty one clear the label.
    EXPECT_EQ(client.host.calls, (std::vector<std::string>{"set_widget_text 4 Hold out", "set_widget_text 4 ",
                                                           "set_widget_text 4 "}));
    // A received timer is applied locally and not passed on, so it cannot travel back and forth
    // between machines.
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(client.out.str(),
              "LAN cNetTimerMsg ID 16 from client 0 applied at frame 40: absolute end 72.5, label t_hold -> "
              "\"Hold out\" (received, no E_TIMER echo)\n"
              "LAN cNetTimerMsg ID 16 from client 2 applied at frame 40: absolute end 80, label t_none -> "
              "(null) (received, no E_TIMER echo)\n"
              "LAN cNetTimerMsg ID 16 from client 2 applied at frame 40: absolute end 90 "
              "(received, no E_TIMER echo)\n");
}

TEST(PlayMissionTimers, ReceivedPersonalTimerIsRoutedNotEchoed) {
    Timers t;
    t.lan(false);
    t.fields.personal.description_widget = 8;
    std::vector<std::string> routed;
    // Stands in for the routing service, which gets the target key and two callbacks: apply starts
    // the timer on this HUD, text_id gives the label's number. Nothing changes on the HUD until
    // apply is called.
    t.b.route_personal_timer = [&](std::uint32_t key, float duration, const std::function<void()>& apply,
                                   const std::function<std::int32_t()>& text_id) {
        routed.push_back(std::to_string(key) + " " + std::to_string(duration) + " id " +
                         std::to_string(text_id()));
        apply();
    };
    // Client 1, 20 seconds, text ID 1 and the target's actor key. The key 0x02000001 is 33554433
    // in the decimal form logged below.
    t.b.personal_timer_received({1, 20.0f, 1, 0x02000001});
    // The message carries a duration, so the receiver adds it to its own clock: 12.5 + 20.
    EXPECT_EQ(t.fields.personal.end, 32.5f);
    // Text ID -1 means no label, and the widget is emptied.
    t.b.personal_timer_received({1, 5.0f, -1, 0x02000001});
    EXPECT_EQ(routed, (std::vector<std::string>{"33554433 20.000000 id 1", "33554433 5.000000 id -1"}));
    EXPECT_EQ(t.host.calls, (std::vector<std::string>{"set_widget_text 8 Hold out", "set_widget_text 8 "}));
    EXPECT_TRUE(t.sent.empty());
    EXPECT_TRUE(t.deferred.empty());
    EXPECT_EQ(t.out.str(), "LAN SetPersonalTimer received from client 1 for target key 0x2000001 at frame 40: 20 s\n"
                           "LAN SetPersonalTimer received from client 1 for target key 0x2000001 at frame 40: 5 s\n");
}

// Each case takes away one service, makes one call and expects the exact error with fields, host
// calls, messages and log untouched.
TEST(PlayMissionTimers, MissingServicesRaiseBeforeAnyChange) {
    struct Case {
        // Printed when a check fails, to tell which row it was.
        const char* what;
        std::function<void(Timers&)> change;
        std::function<void(PlayMissionBindings&)> call;
        std::string error;
    };
    // The rows also fix the order of the checks. The received personal cases have no routing
    // service either, yet the first two report the missing HUD host and the missing pools, so
    // those are tested before routing.
    const Case cases[] = {
        {"global without host", [](Timers& t) { t.b.timer_host = nullptr; },
         [](PlayMissionBindings& b) { b.start_global_timer(1, nullptr); },
         "00245560: StartGlobalTimer without the mission HUD timer host"},
        {"global key without strings", [](Timers& t) { t.b.strings = nullptr; },
         [](PlayMissionBindings& b) { b.start_global_timer(1, "t_hold"); },
         "00245560: StartGlobalTimer's GetString 003fdb50 needs the localization"},
        {"LAN without the send",
         [](Timers& t) {
             // The send service is required of the authority only, so the case has to be a LAN
             // game with authority.
             t.lan(true);
             t.b.send_global_timer = nullptr;
         },
         [](PlayMissionBindings& b) { b.start_global_timer(1, nullptr); },
         "PlayMissionBindings: the host has no send_global_timer service (console routine 00245560)."},
        {"LAN without the authority",
         [](Timers& t) {
             t.lan(true);
             t.b.lan_authority = nullptr;
         },
         [](PlayMissionBindings& b) { b.start_global_timer(1, nullptr); },
         "PlayMissionBindings: the host has no lan_authority service (console routine 00245560)."},
        {"personal key without strings", [](Timers& t) { t.b.strings = nullptr; },
         [](PlayMissionBindings& b) { b.set_personal_timer(1, "t_hold"); },
         "00267860: personal timer key without localization"},
        {"remote key without strings",
         [](Timers& t) {
             t.lan(true);
             t.b.strings = nullptr;
             // Actor 7 is a live remote human with a key, so the call gets as far as turning
             // t_hold into an ID, which needs the localization.
             t.b.remote_humans = {{2, 0x03000001, 7, false}};
         },
         [](PlayMissionBindings& b) { b.set_actor_personal_timer(7, 1, "t_hold"); },
         "00267860: remote personal timer key without localization"},
        {"received personal without host", [](Timers& t) { t.b.timer_fields = nullptr; },
         [](PlayMissionBindings& b) { b.personal_timer_received({1, 2, -1, 5}); },
         "002679f0: personal timer received without the mission HUD host"},
        {"received personal without pools", [](Timers& t) { t.b.strings = nullptr; },
         [](PlayMissionBindings& b) { b.personal_timer_received({1, 2, 0, 5}); },
         "002679f0: personal timer without localization pools"},
        {"received personal without routing", [](Timers&) {},
         [](PlayMissionBindings& b) { b.personal_timer_received({1, 2, 0, 5}); },
         "PlayMissionBindings: the host has no route_personal_timer service (console routine 002679f0)."},
        {"received global without host", [](Timers& t) { t.b.timer_host = nullptr; },
         [](PlayMissionBindings& b) { b.global_timer_received({1, 2, ""}); },
         "00245750: cNetTimerMsg received without the mission HUD timer host"},
        {"received global without pools", [](Timers& t) { t.b.strings = nullptr; },
         [](PlayMissionBindings& b) { b.global_timer_received({1, 2, "t_hold"}); },
         "00245750: cNetTimerMsg GetString needs the localization"},
    };
    for (const Case& c : cases) {
        // A fresh set per row, so a service removed by one case is back for the next.
        Timers t;
        c.change(t);
        EXPECT_EQ(error_of([&] { c.call(t.b); }), c.error) << c.what;
        // This holds for the LAN rows as well: the services are checked before the local timer
        // starts, and a failed call leaves no timer that other machines have not heard of.
        EXPECT_EQ(t.fields.global.end, 0.0f) << c.what;
        EXPECT_EQ(t.fields.personal.end, 0.0f) << c.what;
        // Not even the bound query may come before the checks.
        EXPECT_TRUE(t.host.calls.empty()) << c.what;
        EXPECT_TRUE(t.sent.empty()) << c.what;
        EXPECT_EQ(t.out.str(), "") << c.what;
    }
}

TEST(PlayMissionTimers, PersonalTimersGoToThePlayerAClientOrNowhere) {
    Timers t;
    t.lan(true);
    t.fields.personal.description_widget = 8;
    t.fields.personal.value_widget = 9;
    // Three entries for actor 7. The first is skipped for its true flag, the second because its
    // actor key is 0, so client 3 is chosen.
    t.b.remote_humans = {{1, 0x02000001, 7, true}, {2, 0, 7, false}, {3, 0x04000001, 7, false}};
    // Actor 100 equals local_player_id, so the timer goes to this HUD and no message is sent.
    t.b.set_actor_personal_timer(100, 20.0f, "t_hold");  // the local player
    EXPECT_EQ(t.fields.personal.end, 32.5f);
    t.b.set_actor_personal_timer(7, 15.0f, "t_escape");  // the first live human with a key
    t.b.set_actor_personal_timer(7, 15.0f, nullptr);
    // Actor 55 is neither the local player nor in the list; the call leaves only a log line.
    t.b.set_actor_personal_timer(55, 15.0f, "t_hold");
    // Each to the human's client under its actor key, the text as its ID.
    EXPECT_EQ(t.sent, (std::vector<std::string>{"personal 3 67108865 15.000000 0",
                                                "personal 3 67108865 15.000000 -1"}));
    // Still the local player's end: timers for others leave this HUD alone.
    EXPECT_EQ(t.fields.personal.end, 32.5f);
    EXPECT_EQ(t.host.calls, (std::vector<std::string>{"set_widget_text 8 Hold out"}));
    EXPECT_EQ(t.out.str(),
              "SetPersonalTimer at frame 40: HUD timer +6ac 20 s, clock 12.5 -> end 32.5 "
              "(00267860 -> 00244ee0; drawn in GAMEGUI value_timer)\n"
              "LAN SetPersonalTimer routed to client 3 for actor 7: 15 s\n"
              "LAN SetPersonalTimer routed to client 3 for actor 7: 15 s\n"
              "SetPersonalTimer ignored for non-player GOBJ 55 (00267860: no active player controller)\n");

    // A level's humans as they are at the call take the list's place.
    t.sent.clear();
    std::vector<tovik::PlayRemoteHuman> now = {{1, 0x02000001, 9, false}};
    // Captures now by reference and returns a copy, so later changes to the vector show up at the
    // next call.
    t.b.current_remote_humans = [&now] { return now; };
    t.b.set_actor_personal_timer(7, 15.0f, nullptr);  // listed, but no longer there
    t.b.set_actor_personal_timer(9, 15.0f, nullptr);
    // The list is read anew for each call, so the same actor that was reached a moment ago is now
    // ignored.
    now.clear();
    t.b.set_actor_personal_timer(9, 15.0f, nullptr);  // gone since
    // One message for three calls: only actor 9, while listed, was reached. 33554433 is
    // 0x02000001.
    EXPECT_EQ(t.sent, (std::vector<std::string>{"personal 1 33554433 15.000000 -1"}));

    // Outside a LAN game the remote humans are not looked at.
    Timers solo;
    // The same entry would be reached in a LAN game, but lan_game was not set for solo.
    solo.b.remote_humans = {{3, 0x04000001, 7, false}};
    solo.b.set_actor_personal_timer(7, 1.0f, nullptr);
    EXPECT_EQ(solo.out.str(),
              "SetPersonalTimer ignored for non-player GOBJ 7 (00267860: no active player controller)\n");
}

struct PlayChooserTest : tovik::test::GameCanvasTest {
    HudObject hud;
    std::ostringstream out;
    std::uint32_t frame = 7;
    PlayMissionBindings b;
    // Only its address is used, to see that chooser_host reaches the runtime unchanged.
    int context = 0;

    void SetUp() override {
        // The base fixture is set up first, before the bindings get a pointer to its runtime.
        GameCanvasTest::SetUp();
        b.hud = &hud;
        b.frame = &frame;
        b.out = &out;
        b.runtime = &runtime;
        b.chooser_host = &context;
    }
    // Kind 0 sets the receiver, 1 the title, 2 adds a choice and 3 launches the menu.
    void call(std::uint32_t kind, std::uint32_t receiver, const std::string& text) {
        MissionScriptHost::ChooseMenuCall c;
        c.kind = kind;
        c.receiver = receiver;
        c.text = text;
        b.chooser_call(c);
    }
};

TEST_F(PlayChooserTest, ScriptCallsFillAndLaunchTheChooser) {
    open_game_gui();
    // The calls act only when the HUD has a game screen; the next test leaves this handle unset
    // and gets no menu.
    hud.game_screen_handle = 0x41DB0001u;
    call(0, 33, "");
    call(1, 0, "Which floor?");
    call(2, 0, "Roof");
    call(2, 0, "Lobby");
    // Launching adds a row itself: two choices were added, yet the log counts 3 rows afterwards.
    call(3, 0, "");
    EXPECT_TRUE(runtime.chooser_shown());
    EXPECT_EQ(runtime.chooser_context, &context);
    EXPECT_EQ(widget("title").text, "Which floor?");
    // Lines are written after each call has acted, so the first choice already counts as 1 row.
    // The receiver stays 33 although later calls pass 0, as only kind 0 changes it.
    EXPECT_EQ(out.str(), "SetMenuReceiver 00175d60 at frame 7 (chooser shown 0, 0 rows, receiver 33)\n"
                         "SetMenuTitle 00175da0 at frame 7 (chooser shown 0, 0 rows, receiver 33)\n"
                         "AddMenuChoice 00175de0 at frame 7 (chooser shown 0, 1 rows, receiver 33)\n"
                         "AddMenuChoice 00175de0 at frame 7 (chooser shown 0, 2 rows, receiver 33)\n"
                         "LaunchChooseMenu 00175e20 at frame 7 (chooser shown 1, 3 rows, receiver 33)\n");
}

TEST_F(PlayChooserTest, WithoutTheHudOrItsGameScreen) {
    open_game_gui();
    // A HUD without a game screen is not an error: the call is logged and dropped.
    call(2, 0, "Roof");
    call(3, 0, "");
    EXPECT_FALSE(runtime.chooser_shown());
    EXPECT_EQ(out.str(), "AddMenuChoice 00175de0 (no HUD game screen +6a4, nothing)\n"
                         "LaunchChooseMenu 00175e20 (no HUD game screen +6a4, nothing)\n");
    // A missing HUD is treated differently from a missing screen: every kind tried here raises an
    // error under its own routine's name.
    b.hud = nullptr;
    EXPECT_EQ(error_of([&] { call(3, 0, ""); }),
              "LaunchChooseMenu 00175e20: *004ffc2c is NULL (the load of +6a4 has no NULL test)");
    EXPECT_EQ(error_of([&] { call(0, 1, ""); }),
              "SetMenuReceiver 00175d60: *004ffc2c is NULL (the load of +6a4 has no NULL test)");
}

TEST(PlayQuickChat, PagesAskTheirKeysInOrder) {
    Timers t;
    // Assigned in place, so the pointer in t.b.strings now leads to these rows. They are out of
    // order to show that the page, not the pool, sets the order of the labels.
    t.strings = strings_of({{"qc_item_5", "Cover me"}, {"qc_item_4", "Go"}, {"qc_item_7", "Wait"},
                            {"qc_menu_2", "Orders"}, {"qc_menu_1", "Replies"}});
    // Page 2 starts with item 5 and has item 4 third. The second slot's key is not in the pool and
    // gives an empty label instead of closing the gap.
    EXPECT_EQ(tovik::quick_chat_labels(t.b.strings, 2), (std::array<std::string, 4>{"Cover me", "", "Go", "Wait"}));
    // Page 0 lists the menus: 1 and 2 are found, and the other two slots stay empty.
    EXPECT_EQ(tovik::quick_chat_labels(t.b.strings, 0), (std::array<std::string, 4>{"Replies", "Orders", "", ""}));
    // The page number is range checked by std::array, and the text is the standard library's own,
    // so another library may word it differently.
    EXPECT_EQ(error_of([&] { tovik::quick_chat_labels(t.b.strings, 5); }), "invalid array<T, N> subscript");
    // Without localization the result is four empty labels, not an error.
    EXPECT_EQ(tovik::quick_chat_labels(nullptr, 2), (std::array<std::string, 4>{}));
}

TEST(PlayMissionBindings, EngineValueReadsTheNamedCell) {
    MissionScriptWorld world;
    Population population;
    PopulationNpc player;
    player.id = 1;
    population.npcs.push_back(player);
    MissionScriptHost mission{{}, population, world, MissionObjectiveInputs{}};
    mission.context.engine_cell("game::TremorRandPct") = Value(std::uint32_t{0x3f000000});
    // A cell that exists but holds a string, for the type check at the end.
    mission.context.define_engine_variable("test::TremorName", Value(std::string("x")), std::nullopt);
    PlayMissionBindings b;
    // b.mission is not set yet, and the read raises an error instead of giving a default such as
    // 0.
    EXPECT_EQ(error_of([&] { b.engine_value("game::TremorRandPct"); }),
              "engine value game::TremorRandPct without the mission scripts' context");
    b.mission = &mission;
    // The 32 bits come back as stored, without conversion.
    EXPECT_EQ(b.engine_value("game::TremorRandPct"), 0x3f000000u);
    EXPECT_EQ(error_of([&] { b.engine_value("test::TremorName"); }),
              "engine value test::TremorName is not a 32-bit value");
}

TEST(PlayShapeTable, TheFirstDecidingPartNameChooses) {
    struct Case {
        std::vector<std::string> names;
        std::uint8_t table;
    };
    // Names are read in order and the first that decides wins: a leading 1 gives table 1, a
    // leading 2 gives 0, and XBODY gives 2. In the third row 1HEAD comes before XBODY, so the
    // result is 1; the fourth row swaps them and gets 2. If no name decides the result is 2, but
    // an empty list gives 1.
    const Case cases[] = {
        {{}, 1},
        {{"HEAD", "ARMS"}, 2},
        {{"", "1HEAD", "XBODY"}, 1},
        {{"XBODY", "1HEAD"}, 2},
        {{"XBOD", "2LEGS"}, 0},        // four characters do not make a body
        {{"xbody", "2LEGS"}, 0},       // the letters are compared as they are
        {{"", ""}, 2},
        {{"21", "1"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_shape_table(c.names), c.table) << ::testing::PrintToString(c.names);
    }
}

TEST(PlayMarkSlot, SetsOnceAndIgnoresLargeIndexes) {
    struct Case {
        std::array<bool, 4> marks;
        std::uint32_t index;
        std::array<bool, 4> after;
        bool changed;
    };
    // Valid indexes are 0 to 3, so 4 changes nothing. Marking a slot that is already set leaves
    // changed false, and marks in other slots are kept.
    const Case cases[] = {
        {{false, false, false, false}, 2, {false, false, true, false}, true},
        {{false, false, true, false}, 2, {false, false, true, false}, false},
        {{false, false, false, false}, 4, {false, false, false, false}, false},
        {{true, false, false, false}, 3, {true, false, false, true}, true},
    };
    for (const Case& c : cases) {
        std::array<bool, 4> marks = c.marks;
        // Starts false, so a true afterwards can only come from mark_slot setting a new mark.
        bool changed = false;
        mark_slot(marks, changed, c.index);
        EXPECT_EQ(marks, c.after) << c.index;
        EXPECT_EQ(changed, c.changed) << c.index;
    }
}

}  // namespace play_mission_timers_test
