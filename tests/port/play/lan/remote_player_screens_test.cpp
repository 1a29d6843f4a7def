// A remote player's name callout over a HUD with callout nodes, and the
// session host's interact prompt on a client.

#include "remote_player_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "error_text.h"
#include "game_screen_interact.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "localization.h"
#include "play_lan_fixture.h"

namespace remote_player_screens_test {

using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::test::error_of;

// Gives client slots 1 and 2 a localized name and no other slot.
// AClientWithoutItsLocalizedSlotRaises depends on that gap.
tovik::Localization slot_texts() {
    tovik::StringPool pool;
    for (const char* key : {"playername1", "playername2"}) {
        tovik::StringPoolEntry entry;
        // Copies the characters without a terminator, so the rest of entry.key stays as
        // StringPoolEntry starts it.
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        // Index 10 is the digit after the ten letters of "playername", so playername1 becomes
        // "Agent 1".
        entry.text = std::string("Agent ") + key[10];
        pool.entries.push_back(entry);
    }
    return tovik::Localization(std::move(pool));
}

// Member order matters: hud is built from services, so services must be declared first. The
// refresh member points at its sibling members, so a copied Screens would still refer to the
// original's HUD, rosters and stream.
struct Screens {
    tovik::test::FixtureHudServices services = callout_services();
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::Localization texts = slot_texts();
    NetworkRosters rosters;
    std::ostringstream out;
    tovik::play::PlayerNameRefresh refresh;

    Screens() {
        // Fixed text measures, one line per text object and 16 for every font, keep the callout
        // layout independent of real font data.
        hud.line_count = [](const tovik::IeTextObject&) { return 1; };
        hud.font_height = [](std::int32_t) { return 16; };
        // Client 1's slot, then a retired one of client 2.
        for (const std::uint32_t key : {0x02000001u, 0x03000001u}) {
            NpcFigure f;
            f.key = key;
            // The top byte of the key is the actor number: 0x02000001 gives 2 and 0x03000001 gives
            // 3.
            f.actor = key >> 24;
            rosters.add_figure(std::move(f));
        }
        LanRemote one;
        one.client = 1;
        one.key = 0x02000001;
        // The figure pointers are taken after the loop has added both figures, and no add_figure
        // follows. The indices match the order of the keys in the loop.
        one.figure = &rosters.figure(0);
        rosters.lan_remotes.push_back(one);
        LanRemote two;
        two.client = 2;
        two.key = 0x03000001;
        two.figure = &rosters.figure(1);
        two.retired = true;
        rosters.lan_remotes.push_back(two);
        // The values are positional and must follow the member order of PlayerNameRefresh.
        refresh = {&hud, true, std::nullopt, 0, &rosters, nullptr, &texts, &out};
    }
    // Static because it initializes the first member, before the rest of Screens exists.
    static tovik::test::FixtureHudServices callout_services() {
        tovik::test::FixtureHudServices s;
        s.screen_fixture = "IARCADEN_CALLOUTS";
        return s;
    }
    // Follows the callout to its screen element and from there to the text object. A missing
    // callout throws through at(), while a text object without text reads "(none)".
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
    EXPECT_EQ(s.callout_text(0), tovik::player_display_name(std::nullopt, std::vector<std::uint8_t>{
                                                                           'A', 'g', 'e', 'n', 't', ' ', '1'},
                                                            true))
        << "without agent data the localized slot text alone";
    // The actor is printed in decimal: 33554433 is 0x02000001, the key of client 1's remote.
    EXPECT_EQ(s.out.str(), "LAN AgentData full name refreshed for client 1 actor 33554433\n");
}

TEST(RemotePlayerNames, NothingForARetiredSlotTheLocalClientWithoutATargetOrWithoutTheHud) {
    Screens s;
    tovik::play::refresh_player_name(s.refresh, 2);
    tovik::play::refresh_player_name(s.refresh, 0);
    // Client 1 would get a callout with the binding on, so this call shows that the flag alone
    // stops it.
    s.refresh.hud_binding = false;
    tovik::play::refresh_player_name(s.refresh, 1);
    EXPECT_TRUE(s.hud.callouts.empty());
    EXPECT_EQ(s.out.str(), "");
}

TEST(RemotePlayerNames, AClientWithoutItsLocalizedSlotRaises) {
    Screens s;
    // With a callout target the local client is no longer skipped as in the test above. The lookup
    // then runs for client 0, for which slot_texts has no entry.
    s.refresh.local_callout_target = 7;
    EXPECT_EQ(error_of([&] { tovik::play::refresh_player_name(s.refresh, 0); }),
              "00135178: missing localized LAN player name slot");
}

TEST(ClientInteract, TheHostsPromptShowsClearsOrNeedsTheScripts) {
    tovik::GameScreenInteract interact;
    interact.present = true;
    tovik::play::ClientInteractReceipt receipt{&interact, true, nullptr};
    // Prompt -1 does nothing, even without mission scripts.
    EXPECT_EQ(error_of([&] { receive_remote_client_interact(receipt, {1, 0, false, 0xFFFFFFFFu, 0}); }), "");
    // Prompt 3 gets past the -1 check, and the mission pointer is still null.
    EXPECT_EQ(error_of([&] { receive_remote_client_interact(receipt, {1, 0, false, 3, 0}); }),
              "0045ebc0: client interact without mission host");
    // This level has a script host but no localization, so the receipt passes the host check and
    // fails at the next one.
    tovik::play_lan_test::ScriptLevel unlocalized(false);
    // The receipt borrows the host, so the level that owns it has to stay in scope while the
    // receipt is used.
    receipt.mission = unlocalized.host.get();
    EXPECT_EQ(error_of([&] { receive_remote_client_interact(receipt, {1, 0, false, 3, 0}); }),
              "0045ebc0: client interact without localization");
    tovik::play_lan_test::ScriptLevel level;
    receipt.mission = level.host.get();
    receive_remote_client_interact(receipt, {1, 0, false, 0, 2});  // "gate"
    EXPECT_TRUE(interact.script_prompt);
    EXPECT_EQ(interact.script_text, "the gate");
    // The third value asks for clearing and wins over prompt 0, which the call above accepted as a
    // prompt to show.
    receive_remote_client_interact(receipt, {1, 0, true, 0, 0});
    EXPECT_FALSE(interact.script_prompt) << "cleared";
}

}  // namespace remote_player_screens_test
