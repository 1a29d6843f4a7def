// The online server profiles in the settings: how rows are read, which one is
// selected, how a write checks and stores a profile, and the connect screens'
// three members over an in-memory store and a settings file.

#include "online_profiles.h"

#include "error_text.h"
#include "online_lobby_host.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace online_profiles_test {

using tovik::OnlineProfile;
using tovik::PortSettings;
using tovik::PortSettingEntry;

// Entries go in as given, past the file parser, so a case can hold duplicate keys and half rows in
// an exact order.
PortSettings with_lines(std::vector<PortSettingEntry> lines) {
    PortSettings settings;
    settings.entries = std::move(lines);
    return settings;
}

const std::vector<OnlineProfile> kBuiltIn{{"LOCAL HOST", "127.0.0.1:10080"}};

// The selection counts positions in the list as read, not row numbers in the keys. With rows 0 and
// 2 stored and "1" selected, the list closes up to Home, Club and the answer is Club, although its
// keys say 2.
TEST(OnlineProfiles, ReadRowsFallbacksAndSelection) {
    struct Case {
        const char* what;
        std::vector<PortSettingEntry> lines;
        std::vector<OnlineProfile> profiles;
        std::size_t selected;
    };
    // A complete row needs both its name and its server key, though either may be empty. Keys
    // count for rows 0 to 7, and one complete row is enough to hide online_server and the built-in
    // profile.
    const Case cases[] = {
        {"nothing: the built-in profile", {}, kBuiltIn, 0},
        {"one online_server line", {{"online_server", "lobby.example:7000"}}, {{"SERVER", "lobby.example:7000"}}, 0},
        {"the last online_server line wins",
         {{"online_server", "a"}, {"online_server", "b"}},
         {{"SERVER", "b"}},
         0},
        {"rows 0 and 2, row 1 missing, selected 1",
         {{"online_profile.0.name", "Home"}, {"online_profile.0.server", "home"},
          {"online_profile.2.name", "Club"}, {"online_profile.2.server", "club:1"},
          {"online_profile_selected", "1"}},
         {{"Home", "home"}, {"Club", "club:1"}},
         1},
        {"a row beats online_server; selected 9 gives 0",
         {{"online_server", "x"}, {"online_profile.3.name", "Only"}, {"online_profile.3.server", "only"},
          {"online_profile_selected", "9"}},
         {{"Only", "only"}},
         0},
        {"a name without a server is no row",
         {{"online_profile.0.name", "Half"}, {"online_profile_selected", "0"}},
         kBuiltIn,
         0},
        {"an empty value still counts; selected 12 gives 0",
         {{"online_profile.1.name", ""}, {"online_profile.1.server", ""}, {"online_profile_selected", "12"}},
         {{"", ""}},
         0},
        {"selected past the list gives 0",
         {{"online_profile.0.name", "A"}, {"online_profile.0.server", "a"}, {"online_profile_selected", "1"}},
         {{"A", "a"}},
         0},
        {"a duplicated key: the last value wins",
         {{"online_profile.0.name", "Old"}, {"online_profile.0.server", "a"}, {"online_profile.0.name", "New"}},
         {{"New", "a"}},
         0},
        {"row 8 is beyond the list", {{"online_profile.8.name", "N"}, {"online_profile.8.server", "n"}}, kBuiltIn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PortSettings settings = with_lines(c.lines);
        const std::vector<OnlineProfile> profiles = tovik::read_online_profiles(settings);
        EXPECT_EQ(profiles, c.profiles);
        // The bound passed in is the length of the list just read. A stored position at or past it
        // falls back to 0: "1" with one profile gives 0, with two profiles it stays 1.
        EXPECT_EQ(tovik::selected_online_profile(settings, profiles.size()), c.selected);
    }
}

TEST(OnlineProfiles, WriteRefusesBadInputInItsOrderAndChangesNothing) {
    // 2 + 79 = 81 characters, one more than is taken. The digits would also fail as a port, so the
    // size error expected for it shows that lengths are checked before the port.
    const std::string long_address = "h:" + std::string(79, '1');
    struct Case {
        std::size_t index;
        std::string name;
        std::string address;
        std::string error;
    };
    // Several cases sit one step past a limit: index 8 after row 7, 25 characters after 24. Index
    // 8 would also skip a row in this two-profile list, yet the size or index error is the one
    // reported, so that check comes first. The two "port settings" errors come from the host and
    // port check, reached once the name and the characters of the address have passed.
    const Case cases[] = {
        {8, "Name", "host", "online profile: invalid size or index"},
        {0, "", "host", "online profile: invalid size or index"},
        {0, std::string(25, 'N'), "host", "online profile: invalid size or index"},
        {0, "Name", "", "online profile: invalid size or index"},
        {0, "Name", long_address, "online profile: invalid size or index"},
        {0, "A=B", "host", "online profile: name must be printable"},
        {0, "Tab\there", "host", "online profile: name must be printable"},
        {0, "Name", "a host", "online profile: invalid address"},
        {0, "Name", "a=b", "online profile: invalid address"},
        {0, "Name", ":7000", "port settings: online_server needs a host, not ':7000'"},
        {0, "Name", "host:0", "port settings: online_server port '0' is not 1..65535"},
        // Rows 0 and 2 make two profiles: index 3 would leave a gap.
        {3, "Name", "host", "online profile: index skips a row"},
    };
    // The gap at row 1 is deliberate: a refused write must leave even that as it was, not close it
    // up on the way to the error.
    const PortSettings before = with_lines({{"online_profile.0.name", "Home"}, {"online_profile.0.server", "home"},
                                            {"online_profile.2.name", "Club"}, {"online_profile.2.server", "club"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.address);
        // Each case starts from its own copy, so whatever one write might leave behind cannot
        // reach the next.
        PortSettings settings = before;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::write_online_profile(settings, c.index, c.name, c.address); }),
                  c.error);
        // Comparing the whole settings covers the order of the entries and the selection too, not
        // just the row aimed at.
        EXPECT_EQ(settings, before);
    }
}

// A write removes every earlier copy of the keys it sets and appends them anew. Both "Old" and
// "Older" go, "mods" stays and so comes first, and the name, the server and the selection follow
// in that order.
TEST(OnlineProfiles, WriteStoresTheRowSelectsItAndKeepsEachKeyOnceAtTheEnd) {
    // A 24-character name and an 80-character address are the longest taken.
    PortSettings settings = with_lines({{"online_profile.0.name", "Old"}, {"online_profile.0.server", "old"},
                                        {"mods", "1"}, {"online_profile.0.name", "Older"}});
    const std::string name(24, 'N');
    // 2 + 73 + 5 = 80 characters. The leading zeros make the port text long while its value stays
    // 10080, so the address meets the length limit without leaving the port range.
    const std::string address = "h:" + std::string(73, '0') + "10080";
    // Stops the test if the sum above is off, since the write below would then no longer try the
    // longest address.
    ASSERT_EQ(address.size(), 80u);
    tovik::write_online_profile(settings, 0, name, address);
    const std::vector<PortSettingEntry> expected{{"mods", "1"},
                                                 {"online_profile.0.name", name},
                                                 {"online_profile.0.server", address},
                                                 {"online_profile_selected", "0"}};
    EXPECT_EQ(settings.entries, expected);
    // Appending the next row is allowed; it becomes the selected one.
    tovik::write_online_profile(settings, 1, "Club", "club:9");
    EXPECT_EQ(tovik::read_online_profiles(settings), (std::vector<OnlineProfile>{{name, address}, {"Club", "club:9"}}));
    EXPECT_EQ(tovik::selected_online_profile(settings, 2), 1u);
}

// Rows hide the fallback, so writing row 1 alone would make the profile the user saw at position 0
// vanish. The write therefore stores that profile as row 0 first, and the new one lands beside it.
TEST(OnlineProfiles, AFallbackListIsWrittenOutAsRowZeroBeforeTheEdit) {
    struct Case {
        const char* what;
        std::vector<PortSettingEntry> lines;
        OnlineProfile row0;
    };
    const Case cases[] = {
        {"online_server", {{"online_server", "lobby.example"}}, {"SERVER", "lobby.example"}},
        {"built-in", {}, kBuiltIn[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortSettings settings = with_lines(c.lines);
        tovik::write_online_profile(settings, 1, "Club", "club");
        EXPECT_EQ(tovik::read_online_profiles(settings), (std::vector<OnlineProfile>{c.row0, {"Club", "club"}}));
        EXPECT_EQ(tovik::selected_online_profile(settings, 2), 1u);
        // Index 2 would skip row 1 of a one-profile list.
        PortSettings fresh = with_lines(c.lines);
        // The fallback counts as one profile, so 1 is the place to append and 2 is already too
        // far, even with no rows stored.
        EXPECT_EQ(tovik::test::error_of([&] { tovik::write_online_profile(fresh, 2, "X", "x"); }),
                  "online profile: index skips a row");
    }
}

TEST(OnlineProfiles, AnEditChangesTheProfileTheListShowsAtItsPositionWhateverRowsTheFileHas) {
    // A hand-written file may leave a row out or hold half a row (a name
    // without a server); the list shows what it can, and an edit at a
    // position changes the profile shown there, losing none of the others.
    const std::vector<PortSettingEntry> gap{{"online_profile.0.name", "Home"}, {"online_profile.0.server", "home"},
                                            {"online_profile.2.name", "Club"}, {"online_profile.2.server", "club"}};
    const std::vector<PortSettingEntry> half{{"online_profile.0.name", "Half"}};
    const std::vector<PortSettingEntry> late{{"online_profile.3.name", "Only"}, {"online_profile.3.server", "only"}};
    struct Case {
        const char* what;
        std::vector<PortSettingEntry> lines;
        std::size_t index;
        std::vector<OnlineProfile> after;
    };
    // In the gap cases position 1 is Club, kept in row 2. Writing straight to row 1 would give
    // Home, New, Club instead of replacing Club. In the half-row case the lone name is no profile,
    // so position 0 is the built-in one and it must survive the append at 1.
    const Case cases[] = {
        {"a gap, appended", gap, 2, {{"Home", "home"}, {"Club", "club"}, {"New", "new"}}},
        {"a gap, the second edited", gap, 1, {{"Home", "home"}, {"New", "new"}}},
        {"a gap, the first edited", gap, 0, {{"New", "new"}, {"Club", "club"}}},
        {"half a row over the built-in profile", half, 1, {kBuiltIn[0], {"New", "new"}}},
        {"a late row alone, appended", late, 1, {{"Only", "only"}, {"New", "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortSettings settings = with_lines(c.lines);
        tovik::write_online_profile(settings, c.index, "New", "new");
        EXPECT_EQ(tovik::read_online_profiles(settings), c.after);
        // The edited position becomes the selected one, counted in the list after the write.
        EXPECT_EQ(tovik::selected_online_profile(settings, c.after.size()), c.index);
    }
}

TEST(OnlineProfiles, ANameIsStoredAsTheSettingsFileReadsItBack) {
    // The file drops the blanks around a value, so a name is stored without
    // the spaces around it, and one of spaces alone is no name.
    PortSettings settings;
    // Two leading spaces and one trailing space go, the one inside the name stays.
    tovik::write_online_profile(settings, 0, "  Club House ", "club");
    const std::vector<OnlineProfile> expected{{"Club House", "club"}};
    EXPECT_EQ(tovik::read_online_profiles(settings), expected);
    // Writes the settings as text and parses them again. If the spaces were kept in memory, the
    // list would change its name on the next load.
    const PortSettings reread = tovik::parse_port_settings(tovik::rewrite_port_settings_text("", settings));
    EXPECT_EQ(tovik::read_online_profiles(reread), expected);

    const PortSettings before = settings;
    // Index 1 is a valid place to append here, so the error is about the name: it is trimmed first
    // and then counts as empty, with the same message as "".
    EXPECT_EQ(tovik::test::error_of([&] { tovik::write_online_profile(settings, 1, "   ", "x"); }),
              "online profile: invalid size or index");
    EXPECT_EQ(settings, before);
}

// Holds the store and the lobby host beside the services bound to them, so a test can call a
// service and then look at what it did to either.
struct Members {
    tovik::FrontendServices services;
    std::shared_ptr<tovik::PortSettingsStore> store;
    std::shared_ptr<tovik::OnlineLobbyHost> lobby;
};

// An empty path gives a store that lives in memory only. The store and the host must exist before
// the bind, which takes both.
Members bound(std::filesystem::path file) {
    Members m;
    m.store = std::make_shared<tovik::PortSettingsStore>(std::move(file));
    m.lobby = std::make_shared<tovik::OnlineLobbyHost>(tovik::online::LobbyClientOptions{});
    tovik::bind_online_profile_services(m.services, m.store, m.lobby);
    return m;
}

TEST(OnlineProfileMembers, ListEditAndSelectInMemory) {
    Members m = bound({});
    auto list = m.services.online_servers();
    // An assertion that ends the test, because the lines below index the list. With nothing
    // stored, the built-in profile is current by the fallback to 0.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "LOCAL HOST");
    EXPECT_EQ(list[0].current, 1);

    EXPECT_TRUE(m.services.edit_online_server(1, "Club", "club:7001"));
    // Errors come back as false here instead of being thrown. The list now has two profiles, so 5
    // is past the place to append, and the '=' fails the name check. None of the three moves the
    // selection off Club.
    EXPECT_FALSE(m.services.edit_online_server(-1, "Club", "club"));
    EXPECT_FALSE(m.services.edit_online_server(5, "Gap", "gap"));
    EXPECT_FALSE(m.services.edit_online_server(0, "Bad=Name", "x"));
    list = m.services.online_servers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "Club");
    EXPECT_EQ(list[1].current, 1);
    EXPECT_EQ(list[0].current, 0);
    // Editing leaves the host's server alone.
    EXPECT_EQ(m.lobby->client().options().server, "127.0.0.1");

    // Selecting does two things: it stores the position and hands the profile's address to the
    // host.
    EXPECT_TRUE(m.services.select_online_server(0));
    EXPECT_EQ(m.lobby->client().options().server, "127.0.0.1:10080");
    EXPECT_EQ(tovik::selected_online_profile(m.store->settings(), 2), 0u);
    // With two profiles, 2 is one past the end; unlike an edit, a selection has no place to
    // append.
    EXPECT_FALSE(m.services.select_online_server(2));
    EXPECT_FALSE(m.services.select_online_server(-1));
    EXPECT_EQ(m.lobby->client().options().server, "127.0.0.1:10080");
}

TEST(OnlineProfileMembers, ABadStoredAddressIsNotSelectedAndChangesNothing) {
    Members m = bound({});
    // Saved straight into the store, since a profile write would refuse both addresses. The rows
    // still show in the list, so selecting has to check the address itself.
    m.store->save(with_lines({{"online_profile.0.name", "Bad"}, {"online_profile.0.server", ":1"},
                              {"online_profile.1.name", "Empty"}, {"online_profile.1.server", ""}}));
    const PortSettings before = m.store->settings();
    EXPECT_FALSE(m.services.select_online_server(0));
    EXPECT_FALSE(m.services.select_online_server(1));
    // A refused selection must not leave an online_profile_selected entry behind.
    EXPECT_EQ(m.store->settings(), before);
    EXPECT_EQ(m.lobby->client().options().server, "127.0.0.1");
}

TEST(OnlineProfileMembers, TheFileIsTheOnlyCopy) {
    tovik::test::TempDir dir;
    const std::filesystem::path file = dir.path() / "local" / "port_settings.txt";
    // The stream below does not create folders, so the parent must be there first. It is a
    // temporary, closed at the end of its statement, so the text is on disk before the store reads
    // it.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "online_server=lobby.example:7000\n";
    Members m = bound(file);
    // Position 1 is free after the online_server fallback, so this one edit writes that fallback
    // as row 0, the new row 1 and the selection.
    EXPECT_TRUE(m.services.edit_online_server(1, "Club", "club"));
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("online_profile.0.name=SERVER\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("online_profile.1.server=club\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("online_profile_selected=1\n"), std::string::npos) << text.str();

    // Another writer's edit is seen by the next call.
    std::ofstream(file, std::ios::app) << "online_profile.2.name=Late\nonline_profile.2.server=late\n";
    // Two profiles from the edit and the one appended by hand. A list cached in the store or the
    // services would still give 2.
    EXPECT_EQ(m.services.online_servers().size(), 3u);
    EXPECT_TRUE(m.services.select_online_server(2));
    EXPECT_EQ(m.lobby->client().options().server, "late");
    // Loaded from disk again, not asked of the store, to show that the selection reached the file.
    EXPECT_EQ(tovik::selected_online_profile(tovik::load_port_settings(file), 3), 2u);
}

}  // namespace online_profiles_test
