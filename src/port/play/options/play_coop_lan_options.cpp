/*
 * Matches one argument against the co-op partner options, then the LAN and online ones, and stores
 * its value in the PlayOptions. A table that knows the argument takes its values from the cursor
 * and answers true; false means it read nothing, so the caller can try the next table. A value
 * with a rule is tested before it is stored, and a bad one throws, leaving the field as it was.
 * The port-map test stands apart: its caller has already matched the argument, so the function
 * reads just the value.
 */
#include <limits>
#include <stdexcept>
#include <string_view>

#include "coop_roles.h"
#include "lan_impaired_socket.h"
#include "lan_mod_gate.h"
#include "lan_socket.h"
#include "partner_loadout_mode.h"
#include "play_argument_rules.h"
#include "play_options.h"
#include "port_settings.h"

namespace tovik::play {
namespace {

// A plain runtime_error is enough, since parse_command_line raises it again as an OptionRefusal
// with the same message. The noreturn mark lets one_word end in this call without a return value.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Digits only (else "Invalid number: "), then 1 to 3; a count too long for
// 64 bits is out of the range, not a wrapped number.
std::uint32_t partner_count(std::wstring_view value) {
    const std::string text = narrow_argument(value);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        fail("Invalid number: " + text);
    }
    std::uint64_t count = 0;
    bool overflow = false;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Asks whether count * 10 + digit still fits before computing it. The 64-bit maximum is
        // 18446744073709551615, so at count 1844674407370955161 a digit 5 passes and a digit 6 is
        // an overflow.
        if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        count = count * 10 + digit;
    }
    // Leading zeros are harmless: "003" has the value 3 and is accepted, while "0" and "4" are
    // refused here.
    if (overflow || count < 1 || count > 3) {
        fail("--coop-partners needs 1, 2 or 3");
    }
    return static_cast<std::uint32_t>(count);
}

// Keeps the words in the order given, so "tasks,cover" gives two entries with "tasks" first. The
// number of roles is not compared with --coop-partners here.
std::vector<std::string> coop_roles(std::wstring_view value) {
    std::vector<std::string> roles;
    for (std::string& role : comma_pieces(value)) {
        if (!coop_parse_role_word(role)) {
            fail("--coop-roles needs tasks, cover, hold or follow per partner, comma-separated");
        }
        roles.push_back(std::move(role));
        // Tested after the push, so a fourth word must first be a valid role to get this message;
        // an unknown fourth word is refused by the word test above.
        if (roles.size() > 3) {
            fail("--coop-roles names at most 3 partners");
        }
    }
    return roles;
}

// Answers the matching word, or throws the given message. The comparison is exact, so "Auto" does
// not match "auto".
std::string one_word(std::wstring_view value, std::initializer_list<std::string_view> words,
                     const char* message) {
    const std::string text = narrow_argument(value);
    for (const std::string_view word : words) {
        if (text == word) {
            return text;
        }
    }
    fail(message);
}

bool parse_coop_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    // Takes a value from the cursor when a branch calls it, so a plain switch such as
    // --coop-partner leaves the following argument alone.
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--coop-partner") {
        o.coop_partner = true;
    } else if (argument == L"--no-coop-partner") {
        // A separate field, not a reset of coop_partner: giving both options leaves both fields
        // true, whatever their order.
        o.no_coop_partner = true;
    } else if (argument == L"--coop-partners") {
        o.coop_partners = partner_count(next());
    } else if (argument == L"--coop-roles") {
        o.coop_roles = coop_roles(next());
    } else if (argument == L"--partner-stealth") {
        o.partner_stealth = parse_on_off(argument, next());
    } else if (argument == L"--partner-friendly-fire") {
        o.partner_friendly_fire = parse_on_off(argument, next());
    } else if (argument == L"--partner-pickups") {
        o.partner_pickups = parse_on_off(argument, next());
    } else if (argument == L"--partner-loadout") {
        o.partner_loadout =
            word(next(), parse_partner_loadout, "--partner-loadout needs auto, copy or record");
    } else if (argument == L"--coop-first-hang-drop") {
        o.coop_first_hang_drop = true;
    } else if (argument == L"--no-coop-breadcrumbs") {
        o.coop_breadcrumbs = false;
    } else if (argument == L"--no-coop-link-overlay") {
        o.coop_link_overlay = false;
    } else if (argument == L"--coop-partner-drop") {
        o.coop_partner_drop = parse_unsigned_argument(next());
    } else if (argument == L"--no-coop-hud") {
        // Sets a flag of its own to true, whereas --no-coop-breadcrumbs and --no-coop-link-overlay
        // set theirs to false. Code that reads these fields has to mind the difference.
        o.no_coop_hud = true;
    } else if (argument == L"--play-as") {
        const std::string name = narrow_argument(next());
        (void)find_play_as_character(name);  // the settings file's own refusal
        // Reached when the lookup above has not thrown. The name is stored as typed, not the
        // character that was found.
        o.play_as = name;
    } else {
        return false;
    }
    return true;
}

bool parse_lan_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--lan-play") {
        o.lan_play = true;
    } else if (argument == L"--lan-loopback") {
        o.lan_loopback = true;
    } else if (argument == L"--lan-loopback-peer") {
        o.lan_loopback_peer = parse_number_argument(next());
    } else if (argument == L"--lan-address") {
        const std::optional<std::uint32_t> address = lan::parse_ipv4(narrow_argument(next()));
        if (!address) {
            fail("--lan-address wants a dotted IPv4 address");
        }
        o.lan_address = *address;
    } else if (argument == L"--lan-game-port" || argument == L"--lan-discovery-port") {
        const bool game = argument == L"--lan-game-port";
        const std::int32_t port = parse_number_argument(next());
        // The range is tested on the 32-bit number, before the cast to 16 bits: 65536 would
        // otherwise turn into port 0 and 65537 into port 1.
        if (port < 1 || port > 65535) {
            fail(game ? "--lan-game-port wants 1..65535" : "--lan-discovery-port wants 1..65535");
        }
        (game ? o.lan_game_port : o.lan_discovery_port) = static_cast<std::uint16_t>(port);
    } else if (argument == L"--lan-session") {
        const std::string text = narrow_argument(next());
        std::uint64_t value = 0;
        // Sixteen hexadecimal digits fill exactly 64 bits, so the conversion below cannot
        // overflow. The character test also keeps out the sign, the leading blanks and the "0x"
        // that stoull would accept.
        const bool digits = !text.empty() && text.size() <= 16 &&
                            text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (digits) value = std::stoull(text, nullptr, 16);
        // Zero is refused even when well formed, so "0000" fails and "1f" gives 31.
        if (!digits || value == 0) {
            fail("--lan-session wants 1 to 16 hexadecimal digits, not all zero");
        }
        o.lan_session = value;
    } else if (argument == L"--lan-clock-offset") {
        o.lan_clock_offset = lenient_int64(next());
    } else if (argument == L"--lan-impair") {
        const std::string text = narrow_argument(next());
        std::string error;
        // The parse serves as a check, and its error text ends up in the message; what the options
        // keep is the text itself.
        if (!lan::parse_lan_impairment(text, &error)) {
            fail("--lan-impair: " + error);
        }
        o.lan_impair = text;
    } else if (argument == L"--lan-mod-policy") {
        const std::optional<lan::LanModPolicy> policy =
            lan::parse_lan_mod_policy(narrow_argument(next()));
        if (!policy) {
            fail("--lan-mod-policy wants gameplay, any, cosmetic, none or equal");
        }
        // Stores the name that belongs to the parsed policy rather than the typed text.
        o.lan_mod_policy = lan::lan_mod_policy_name(*policy);
    } else if (argument == L"--lan-end-results") {
        o.lan_end_results = true;
    } else if (argument == L"--online-server") {
        o.online_server = narrow_argument(next());
    } else if (argument == L"--online-game-password") {
        std::string password = narrow_argument(next());
        // A password of 31 characters passes and one of 32 is refused. An empty one passes this
        // test.
        if (password.size() > 31) {
            fail("--online-game-password: longer than 31 characters");
        }
        o.online_game_password = std::move(password);
    } else if (argument == L"--online-relay") {
        o.online_relay =
            one_word(next(), {"auto", "off", "force"}, "--online-relay wants auto, off or force");
    } else if (argument == L"--online-game-port") {
        const std::int32_t port = parse_number_argument(next());
        // Port 0 is accepted here, unlike for the two LAN ports above.
        if (port < 0 || port > 65535) {
            fail("--online-game-port wants 0..65535");
        }
        o.online_game_port = port;
    } else if (argument == L"--online-upnp") {
        // one_word lets nothing but "0" and "1" through, so a false here means that "0" was given.
        o.online_upnp = one_word(next(), {"0", "1"}, "--online-upnp wants 0 or 1") == "1";
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool parse_coop_lan_options(std::wstring_view argument, ArgumentCursor& cursor,
                            PlayOptions& options) {
    // The second table is tried when the first answers false, so an argument's value is taken from
    // the cursor by one table at most.
    return parse_coop_option(argument, cursor, options) ||
           parse_lan_option(argument, cursor, options);
}

void parse_online_portmap_test(ArgumentCursor& cursor, PlayOptions& options) {
    options.online_portmap_test =
        one_word(next_sandbox_argument(cursor), {"pcp", "natpmp", "refuse", "silent"},
                 "--online-portmap-test wants pcp, natpmp, refuse or silent");
}

}  // namespace tovik::play
