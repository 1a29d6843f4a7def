// Every typed getter: its default, accepted values and exact error text.

#include "error_text.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovik {
namespace {

using test::error_of;

// A pointer at namespace scope can be used inside lambdas without being captured, which is why
// many of the error checks below get by with an empty capture list.
constexpr auto from = &settings_test::settings_from;

// A getter's answer as text, or its error.
using Getter = std::function<std::string(const PortSettings&)>;

// Turns a yes/no answer into text, so that boolean getters can share the table check with the
// getters that return text or numbers.
std::string flag_text(bool value) {
    return value ? "true" : "false";
}

// The row only points at its texts and owns none of them. They must stay alive until expect_cases
// returns.
struct KeyCase {
    const char* key;
    const char* value;  // nullptr: no line at all
    const char* expected;
};

// Runs one getter over a table of single-line settings. A null value means the key is absent and
// tests the default, while "" means a line with an empty value, which many getters refuse.
void expect_cases(const Getter& getter, std::initializer_list<KeyCase> cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(none)"));
        const PortSettings s = c.value ? from({{c.key, c.value}}) : PortSettings{};
        std::string answer;
        const std::string error = error_of([&] { answer = getter(s); });
        // An empty error text means that the getter succeeded, so one expected column serves for
        // both answers and failures. An empty answer, as for a missing mods_folder, still compares
        // correctly because the error is empty too.
        EXPECT_EQ(error.empty() ? answer : error, c.expected);
    }
}

// The same wording as parse_setting_flag gives for typed flags, with the rejected value in quotes
// so that an empty one is visible as ''.
std::string flag_error(const std::string& key, const std::string& value) {
    return "port settings: " + key + " takes 0 or 1, not '" + value + "'";
}

// These getters share one rule set: a default when there is no line, exactly 0 or 1 otherwise, and
// the last line deciding. The defaults differ from flag to flag, so each row carries its own.
TEST(PortSettingsKeys, Flags) {
    struct Flag {
        const char* key;
        bool fallback;
        std::function<bool(const PortSettings&)> get;
    };
    const Flag flags[] = {
        {"background_audio", false, [](const PortSettings& s) { return s.background_audio(); }},
        {"lan_play", false, [](const PortSettings& s) { return s.lan_play(); }},
        {"mods", true, [](const PortSettings& s) { return s.mods_enabled(); }},
        {"online_platform_badges", false,
         [](const PortSettings& s) { return s.online_platform_badges(); }},
        {"online_upnp", true, [](const PortSettings& s) { return s.online_upnp(); }},
        {"partner_friendly_fire", false,
         [](const PortSettings& s) { return s.partner_friendly_fire(); }},
        {"partner_pickups", true, [](const PortSettings& s) { return s.partner_pickups(); }},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(f.get(PortSettings{}), f.fallback);
        EXPECT_TRUE(f.get(from({{f.key, "1"}})));
        EXPECT_FALSE(f.get(from({{f.key, "0"}})));
        // The 0 comes first so that a getter stopping at the first line would give the wrong
        // answer.
        EXPECT_TRUE(f.get(from({{f.key, "0"}, {f.key, "1"}})));
        for (const char* bad : {"", "true", "01"}) {
            EXPECT_EQ(error_of([&] { f.get(from({{f.key, bad}})); }), flag_error(f.key, bad));
        }
        // A bad line fails although a later line is good.
        EXPECT_EQ(error_of([&] {
                      f.get(from({{f.key, "2"}, {f.key, "1"}}));
                  }),
                  flag_error(f.key, "2"));
        // Keys are matched exactly.
        EXPECT_EQ(f.get(from({{std::string(f.key) + "_", "x"}})), f.fallback);
    }
}

// This flag has three states: no line at all gives an empty optional, which a caller can tell
// apart from an explicit 0.
TEST(PortSettingsKeys, OptionalChatFilter) {
    EXPECT_FALSE(PortSettings{}.online_chat_filter().has_value());
    EXPECT_EQ(from({{"online_chat_filter", "0"}}).online_chat_filter(), std::optional<bool>(false));
    EXPECT_EQ(error_of([] {
                  from({{"online_chat_filter", "yes"}}).online_chat_filter();
              }),
              flag_error("online_chat_filter", "yes"));
}

// The value must be one of three exact texts, so "02" is refused although it is numerically 2. The
// message ends with the raw value, and for an empty value it simply ends after "not ".
TEST(PortSettingsKeys, CoopPartners) {
    const Getter get = [](const PortSettings& s) { return std::to_string(s.coop_partners()); };
    const std::string bad = "Port settings: coop_partners must be 1, 2 or 3, not ";
    // The texts built with + are temporaries, and they live until the end of this whole statement.
    // That keeps the c_str() pointers valid during the call; storing the rows in a variable first
    // would leave them dangling.
    expect_cases(get, {{"coop_partners", nullptr, "1"},
                       {"coop_partners", "1", "1"},
                       {"coop_partners", "3", "3"},
                       {"coop_partners", "0", (bad + "0").c_str()},
                       {"coop_partners", "4", (bad + "4").c_str()},
                       {"coop_partners", "02", (bad + "02").c_str()},
                       {"coop_partners", "", bad.c_str()}});
    EXPECT_EQ(from({{"coop_partners", "2"}, {"coop_partners", "3"}}).coop_partners(), 3);
    // A good first line does not excuse a bad second one: with 2 and then 4 the getter fails and
    // reports the 4.
    EXPECT_EQ(error_of([] {
                  from({{"coop_partners", "2"}, {"coop_partners", "4"}}).coop_partners();
              }),
              bad + "4");
}

// This one is read as a number, so "007" gives 7. The last digits row, 99999999999, is too big for
// 32 bits and must be reported like any other value out of range, not wrapped into something that
// might pass.
TEST(PortSettingsKeys, CardBackups) {
    const Getter get = [](const PortSettings& s) { return std::to_string(s.card_backups()); };
    const auto bad = [](const std::string& value) {
        return "Port settings: card_backups=" + value + " (needs 0..100)";
    };
    expect_cases(get, {{"card_backups", nullptr, "10"},
                       {"card_backups", "0", "0"},
                       {"card_backups", "100", "100"},
                       {"card_backups", "007", "7"},
                       {"card_backups", "101", bad("101").c_str()},
                       {"card_backups", "-1", bad("-1").c_str()},
                       {"card_backups", "5x", bad("5x").c_str()},
                       {"card_backups", "99999999999", bad("99999999999").c_str()},
                       {"card_backups", "", bad("").c_str()}});
    EXPECT_EQ(from({{"card_backups", "4"}, {"card_backups", "3"}}).card_backups(), 3);
    // The line that counts is a valid 3, but the earlier "x" still makes the getter fail.
    EXPECT_EQ(error_of([] {
                  from({{"card_backups", "x"}, {"card_backups", "3"}}).card_backups();
              }),
              bad("x"));
}

// The setter gives the new value to each line of its key, so the repeated lines agree afterwards,
// and leaves x alone. It also replaces the invalid 9 without complaint. If the key has no line,
// one is added.
TEST(PortSettingsKeys, CoopPartnersSetter) {
    PortSettings s = from({{"coop_partners", "1"}, {"x", "y"}, {"coop_partners", "9"}});
    s.set_coop_partners(2);
    EXPECT_EQ(s.entries, (std::vector<PortSettingEntry>{
                             {"coop_partners", "2"}, {"x", "y"}, {"coop_partners", "2"}}));
    PortSettings empty;
    empty.set_coop_partners(3);
    EXPECT_EQ(empty.entries, (std::vector<PortSettingEntry>{{"coop_partners", "3"}}));
    // The range is checked before anything is stored. The setter's message stops at "1, 2 or 3"
    // and does not add the value as the getter's does.
    for (const int bad : {0, 4, -1}) {
        EXPECT_EQ(error_of([&] { empty.set_coop_partners(bad); }),
                  "Port settings: coop_partners must be 1, 2 or 3");
    }
    EXPECT_EQ(empty.coop_partners(), 3);  // nothing changed by the failures
}

// Choices are matched with their exact letter case, so "Any" fails where "any" is accepted. Some
// messages start with "Port settings" and others with "port settings"; the comparison is exact, so
// that first letter counts as well.
TEST(PortSettingsKeys, TextChoices) {
    const std::string lan =
        "Port settings: lan_mod_policy must be gameplay, any, cosmetic, none or equal, not ";
    expect_cases([](const PortSettings& s) { return s.lan_mod_policy(); },
                 {{"lan_mod_policy", nullptr, "gameplay"},
                  {"lan_mod_policy", "any", "any"},
                  {"lan_mod_policy", "cosmetic", "cosmetic"},
                  {"lan_mod_policy", "none", "none"},
                  {"lan_mod_policy", "equal", "equal"},
                  {"lan_mod_policy", "gameplay", "gameplay"},
                  {"lan_mod_policy", "Any", (lan + "Any").c_str()}});
    const std::string relay = "port settings: online_relay must be auto, off or force, not ";
    expect_cases([](const PortSettings& s) { return s.online_relay(); },
                 {{"online_relay", nullptr, "auto"},
                  {"online_relay", "off", "off"},
                  {"online_relay", "force", "force"},
                  {"online_relay", "on", (relay + "on").c_str()}});
    const std::string loadout = "Port settings: partner_loadout must be auto, copy or record, not ";
    expect_cases([](const PortSettings& s) { return s.partner_loadout(); },
                 {{"partner_loadout", nullptr, "auto"},
                  {"partner_loadout", "copy", "copy"},
                  {"partner_loadout", "record", "record"},
                  {"partner_loadout", "", loadout.c_str()}});
    // A folder is free text. Its blanks, backslashes and # come back unchanged, and no line gives
    // an empty string.
    expect_cases([](const PortSettings& s) { return s.mods_folder(); },
                 {{"mods_folder", nullptr, ""}, {"mods_folder", "D:\\my mods#1", "D:\\my mods#1"}});
}

// The limit is inclusive: 31 characters pass and 32 fail. The error gives the key and the limit
// but not the password, unlike most messages here, which quote the value.
TEST(PortSettingsKeys, GamePassword) {
    const Getter get = [](const PortSettings& s) { return s.online_game_password(); };
    const std::string longest(31, 'p');
    const std::string too_long(32, 'p');
    expect_cases(get, {{"online_game_password", nullptr, ""},
                       {"online_game_password", longest.c_str(), longest.c_str()},
                       {"online_game_password", too_long.c_str(),
                        "port settings: online_game_password is longer than 31 characters"}});
}

// Both getters take whole decimal numbers within a range and refuse trailing text, inner blanks
// and hexadecimal. A leading + is accepted and "-0" reads as 0.
TEST(PortSettingsKeys, Numbers) {
    const std::string cap = "port settings: mods_texture_cap '";
    // An absent cap and a cap of 0 are different answers, so the empty optional is turned into
    // "none" to keep them apart in the table.
    const Getter get_cap = [](const PortSettings& s) {
        const auto value = s.mods_texture_cap();
        return value ? std::to_string(*value) : std::string("none");
    };
    expect_cases(
        get_cap,
        {{"mods_texture_cap", nullptr, "none"},
         {"mods_texture_cap", "0", "0"},
         {"mods_texture_cap", "65536", "65536"},
         {"mods_texture_cap", "+512", "512"},
         {"mods_texture_cap", "-0", "0"},
         {"mods_texture_cap", "65537", (cap + "65537' is not 0..65536 (MB)").c_str()},
         {"mods_texture_cap", "64k", (cap + "64k' is not 0..65536 (MB)").c_str()},
         {"mods_texture_cap", "-1", (cap + "-1' is not 0..65536 (MB)").c_str()},
         {"mods_texture_cap", "", (cap + "' is not 0..65536 (MB)").c_str()},
         {"mods_texture_cap", "99999999999", (cap + "99999999999' is not 0..65536 (MB)").c_str()}});
    const std::string port = "port settings: online_game_port '";
    // Port 0 is a valid answer here, while the port in online_server below starts at 1.
    const Getter get_port = [](const PortSettings& s) {
        return std::to_string(s.online_game_port());
    };
    expect_cases(get_port,
                 {{"online_game_port", nullptr, "3658"},
                  {"online_game_port", "0", "0"},
                  {"online_game_port", "65535", "65535"},
                  {"online_game_port", "65536", (port + "65536' is not 0..65535").c_str()},
                  {"online_game_port", "1 2", (port + "1 2' is not 0..65535").c_str()},
                  {"online_game_port", "0x10", (port + "0x10' is not 0..65535").c_str()}});
}

// Host and port are joined with a blank so that one table checks both parts.
TEST(PortSettingsKeys, OnlineServer) {
    const Getter get = [](const PortSettings& s) {
        const OnlineServerAddress a = s.online_server();
        return a.host + " " + std::to_string(a.port);
    };
    const std::string port = "port settings: online_server port '";
    // The port is optional, but a colon promises one: "host" takes 10075, while "host:" is an
    // error. Blanks round the colon are dropped. In "[::1]:9000" the colons inside the brackets
    // belong to the host, which keeps its brackets.
    expect_cases(
        get, {{"online_server", nullptr, "127.0.0.1 10075"},
              {"online_server", "lobby.example.org", "lobby.example.org 10075"},
              {"online_server", "lobby.example.org : 2000", "lobby.example.org 2000"},
              {"online_server", "[::1]:9000", "[::1] 9000"},
              {"online_server", "host:65535", "host 65535"},
              {"online_server", "host:0", (port + "0' is not 1..65535").c_str()},
              {"online_server", "host:65536", (port + "65536' is not 1..65535").c_str()},
              {"online_server", "host:", (port + "' is not 1..65535").c_str()},
              {"online_server", ":2000", "port settings: online_server needs a host, not ':2000'"},
              {"online_server", "", "port settings: online_server needs a host, not ''"}});
    // A later line replaces host and port together.
    EXPECT_EQ(get(from({{"online_server", "a:1"}, {"online_server", "b"}})), "b 10075");
}

// Mod names are matched without regard to case and returned in upper case, but the "mod." prefix
// must be in lower case, so MOD.other is not a switch. "mod." with no name after it is passed
// over.
TEST(PortSettingsKeys, ModSwitchesAndVolumes) {
    const PortSettings s = from({{"mod.myMod", "1"},
                                 {"mod.", "1"},
                                 {"MOD.other", "1"},
                                 {"mod.b", "0"},
                                 {"mod.MYMOD", "0"},
                                 {"mod_volume.x", "400"},
                                 {"mod_volume.X", "0"},
                                 {"mod_volume.y", "007"}});
    // A repeated name keeps the place of its first line and takes the value of its last. myMod=1
    // followed by MYMOD=0 gives one switch, MYMOD off, ahead of B. The volumes work the same way:
    // x=400 and then X=0 gives X at 0.
    EXPECT_EQ(s.mod_switches(), (std::vector<ModSwitch>{{"MYMOD", false}, {"B", false}}));
    EXPECT_EQ(s.mod_volumes(), (std::vector<ModVolume>{{"X", 0}, {"Y", 7}}));
    // The error shows the key as the player wrote it, mod.x, not the upper-case name.
    EXPECT_EQ(error_of([] { from({{"mod.x", "on"}}).mod_switches(); }), flag_error("mod.x", "on"));
    // The percent is stricter than the numbers above: a + sign is refused, and so is "0400",
    // although "007" is accepted as 7.
    for (const char* bad : {"0400", "401", "+40", "", "-1", "4 0"}) {
        EXPECT_EQ(
            error_of([&] {
                from({{"mod_volume.x", bad}}).mod_volumes();
            }),
            std::string("port settings: mod_volume.x takes a percent 0..400, not '") + bad + "'");
    }
}

// These switches have their own message, "must be 0 or 1", which does not quote the value. They
// therefore cannot be checked with flag_error.
TEST(PortSettingsKeys, PauseMenuExtrasAndWindowUnits) {
    expect_cases([](const PortSettings& s) { return flag_text(s.pause_menu_extras()); },
                 {{"pause_menu_extras", nullptr, "false"},
                  {"pause_menu_extras", "1", "true"},
                  {"pause_menu_extras", "yes", "port settings: pause_menu_extras must be 0 or 1"}});
    expect_cases([](const PortSettings& s) { return flag_text(s.controller_prompt()); },
                 {{"controller_prompt", nullptr, "true"},
                  {"controller_prompt", "0", "false"},
                  {"controller_prompt", "2", "port settings: controller_prompt must be 0 or 1"}});
    // Every line is checked, the last one wins.
    EXPECT_FALSE(
        from({{"controller_prompt", "1"}, {"controller_prompt", "0"}}).controller_prompt());
    EXPECT_EQ(
        error_of([] {
            from({{"controller_prompt", "x"}, {"controller_prompt", "1"}}).controller_prompt();
        }),
        "port settings: controller_prompt must be 0 or 1");
    // The key has one valid value, and the getter answers whether it is present. Leaving the line
    // out is the way to get false; there is no second word for it.
    expect_cases(
        [](const PortSettings& s) { return flag_text(s.window_units()); },
        {{"window_units", nullptr, "false"},
         {"window_units", "pixels", "true"},
         {"window_units", "Pixels", "Port settings: window_units must be pixels, not Pixels"}});
    // This setter changes the first line of the key and leaves the later one as it was, whereas
    // set_coop_partners changes each of its lines. With no line present it adds one.
    PortSettings s = from({{"window_units", "dips"}, {"window_units", "x"}});
    s.set_window_units_pixels();
    EXPECT_EQ(s.entries,
              (std::vector<PortSettingEntry>{{"window_units", "pixels"}, {"window_units", "x"}}));
    PortSettings empty;
    empty.set_window_units_pixels();
    EXPECT_TRUE(empty.window_units());
}

// play_as returns the checked name, find_play_as_character turns a name into its row, and
// play_as_text gives the text to show. The first two refuse unknown names with the same message.
TEST(PortSettingsKeys, PlayAs) {
    const std::string names =
        "Port settings: play_as must be one of off, dorn, sefa, tavel, dravin, ilvra, oskeb, not ";
    expect_cases([](const PortSettings& s) { return s.play_as(); },
                 {{"play_as", nullptr, "off"},
                  {"play_as", "off", "off"},
                  {"play_as", "ilvra", "ilvra"},
                  {"play_as", "DORN", (names + "DORN").c_str()},
                  {"play_as", "", names.c_str()}});
    // "off" is a valid choice without a character behind it, so the lookup gives an empty optional
    // and no error.
    EXPECT_FALSE(find_play_as_character("off").has_value());
    const PlayAsCharacter rows[] = {
        {"dorn", "DORN", "DORN_COMBAT.SKL", "MNTNEGR1"},
        {"sefa", "SEFA", "SEFA_COMBAT.SKL", "TOKYO"},
        {"tavel", "TAVEL", "ITALY_TAVEL.SKL", "ITALY"},
        {"dravin", "DRAVIN", "CHECHNYA_DRAVIN.SKL", "CHECHNYA"},
        {"ilvra", "ILVRA", "MONTENEGRO_ILVRALACE.SKL", "MNTNEGR1"},
        {"oskeb", "OSKEB", "TOR2_OSKEB.SKL", "TORONTO2"},
    };
    // The whole row is compared, so a change to a model or level name in the table fails here as
    // well as a change to a character's name.
    for (const PlayAsCharacter& row : rows) {
        EXPECT_EQ(find_play_as_character(row.name), row);
        EXPECT_EQ(play_as_text(row.name), row.display_name);
    }
    // The pages show a value that names no character as off, never an error.
    for (const char* none : {"off", "Dorn", "", "nobody"}) EXPECT_EQ(play_as_text(none), "OFF");
    // Letter case matters here too: "off" gives no character, but "Off" is an unknown name and
    // fails.
    EXPECT_EQ(error_of([] { find_play_as_character("Off"); }), names + "Off");
}

// Three keys are gathered into one value, and each falls back on its own default: look on,
// sensitivity 1, no inversion. Both ends of the sensitivity range, 0.05 and 20, are allowed.
TEST(PortSettingsKeys, MouseSettings) {
    EXPECT_EQ(PortSettings{}.mouse_settings(), (MouseSettings{true, 1.0f, false}));
    EXPECT_EQ(from({{"mouse_look", "0"}, {"mouse_sensitivity", "0.05"}, {"mouse_invert_y", "1"}})
                  .mouse_settings(),
              (MouseSettings{false, 0.05f, true}));
    EXPECT_EQ(from({{"mouse_sensitivity", "20"}}).mouse_settings().sensitivity, 20.0f);
    EXPECT_EQ(from({{"mouse_sensitivity", "+2.5"}}).mouse_settings().sensitivity, 2.5f);
    // "nan" needs its row because it compares false with any bound, so a check of the form "below
    // the minimum or above the maximum" would let it through. "+2.5" is fine, but a second sign as
    // in "+-1" is not.
    for (const char* bad : {"0.04", "20.5", "1x", "", "nan", "inf", "-1", "+-1"}) {
        EXPECT_EQ(error_of([&] {
                      from({{"mouse_sensitivity", bad}}).mouse_settings();
                  }),
                  "port settings: mouse_sensitivity must be a number from 0.05 to 20")
            << bad;
    }
    for (const char* key : {"mouse_look", "mouse_invert_y"}) {
        EXPECT_EQ(error_of([&] {
                      from({{key, "true"}}).mouse_settings();
                  }),
                  std::string("port settings: ") + key + " must be 0 or 1");
    }
}

// -1 means automatic, whether the line says auto or is missing. It has to be kept apart from 0,
// which is a valid count of its own. The top of the range is 64, so 65 is the first value refused.
TEST(PortSettingsKeys, WorkerThreadsKeepTheirOwnReader) {
    EXPECT_EQ(PortSettings{}.worker_threads(), -1);
    EXPECT_EQ(from({{"worker_threads", "auto"}}).worker_threads(), -1);
    EXPECT_EQ(from({{"worker_threads", "0"}, {"worker_threads", "12"}}).worker_threads(), 12);
    EXPECT_EQ(error_of([] {
                  from({{"worker_threads", "65"}}).worker_threads();
              }),
              "port settings: worker_threads must be auto or 0..64");
}

// Joins the parser to the getters, which the tests above feed with ready-made entries. The parser
// must drop the blanks round the = and the carriage return: with " 1" left as the value of
// mod.alpha, the switch would be refused.
TEST(PortSettingsKeys, ReadFromAFileText) {
    const PortSettings s =
        parse_port_settings("coop_partners=2\r\nmod.alpha = 1\r\nplay_as=sefa\r\n");
    EXPECT_EQ(s.coop_partners(), 2);
    EXPECT_EQ(s.mod_switches(), (std::vector<ModSwitch>{{"ALPHA", true}}));
    EXPECT_EQ(s.play_as(), "sefa");
}

}  // namespace
}  // namespace tovik
