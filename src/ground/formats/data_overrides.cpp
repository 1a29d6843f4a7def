/*
 * Reads override text made of [table selector] sections and field = value lines into a list of
 * entries, checking each against static tables of known fields and their ranges. The line loop
 * carries the current section forward, and section parsing normalises selectors so that different
 * spellings of one target compare equal. The matching field row then supplies the canonical name,
 * the number syntax and the limits. Helpers report a fault as std::invalid_argument with bare
 * text, and the loop turns it into a std::runtime_error naming the source and line. Nothing is
 * applied to game data here; the number formatters only produce text.
 */
#include "data_overrides.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

namespace tovik {
namespace {

using K = OverrideFieldKind;

// Both limits are inclusive. The row order is also the order in which an unknown-field message
// lists the names.
constexpr WeaponOverrideField kWeaponFields[] = {
    {"range_near", 52, K::int32, 0, 10000,
     "the near band's bound (accuracy_near / damage_near within it)"},
    {"range_mid", 56, K::int32, 0, 10000, "the middle band's bound"},
    {"range_far", 60, K::int32, 0, 10000, "the far band's bound; also the hitscan length"},
    {"accuracy_near", 64, K::int32, 0, 100, "percent, within range_near (0022f5b0)"},
    {"accuracy_mid", 68, K::int32, 0, 100, "percent, within range_mid"},
    {"accuracy_far", 76, K::int32, 0, 100, "percent, within range_far"},
    {"aim_time_near", 80, K::float32, 0, 60, "seconds the aim takes to settle, near"},
    {"aim_time_far", 84, K::float32, 0, 60, "seconds the aim takes to settle, far"},
    {"burst", 92, K::int32, 0, 100, "rounds a trigger pull fires"},
    {"damage_mid", 100, K::int32, 0, 100000, "damage a hit does in the middle band"},
    {"damage_near", 104, K::int32, 0, 100000, "damage a hit does in the near band"},
    {"damage_far", 108, K::int32, 0, 100000, "damage a hit does in the far band"},
    {"clip", 112, K::int32, 1, 999, "rounds a clip holds (the HUD's first number)"},
    {"clips", 116, K::int32, 0, 99,
     "clips a fresh pickup / loadout carries (the reserve is clip x clips)"},
    {"full_auto", 120, K::byte, 0, 2, "0 single shot, 1 / 2 the automatic fire modes"},
    {"tracer_interval", 160, K::int32, 0, 100, "a tracer every n rounds (0: none)"},
    {"rate", 164, K::float32, 0, 60, "rounds a second"},
    {"noise_radius", 184, K::float32, 0, 5000, "how far the AI hears a shot"},
    {"explosion_radius", 196, K::float32, 0, 1000, "> 0: a blast at the end of travel (0021a200)"},
    {"explosion_outer", 200, K::float32, 0, 1000, "the blast's outer radius (002774a0)"},
    {"penetration", 248, K::int32, 0, 1000, "what a round passes through (bullet +10)"},
    {"impact_noise", 252, K::float32, 0, 5000, "how far the AI hears a round's impact"},
    {"power", 260, K::int32, 0, 5000, "the round's speed; >= 200 enables the hit roll"},
};

// The plain and the percent rows share their second column, so the name alone tells them apart.
// The _percent suffix is what the parser tests to decide which selectors a field may stand under,
// so a new scaling field must keep it.
constexpr WeaponOverrideField kNpcFields[] = {
    {"health", 0, K::int32, 1, 100000,
     "the NPC's health ([npc <LEVEL> <id>] / [npc <LEVEL> player])"},
    {"armor", 4, K::int32, 0, 100000,
     "the NPC's armor (the player's is StartingArmor's, whatever the record says)"},
    {"health_percent", 0, K::int32, 1, 1000,
     "every AI NPC's health scaled ([npc <LEVEL> *] / [npc * *])"},
    {"armor_percent", 4, K::int32, 0, 1000,
     "every AI NPC's armor scaled ([npc <LEVEL> *] / [npc * *])"},
};

// Names here are in mixed case. Lookup lowers both sides, so any casing in the text matches, and
// the entry receives the spelling written here.
constexpr WeaponOverrideField kToHitFields[] = {
    {"runAccFactor", 0, K::float32, 0, 10, "the shooter's accuracy while running"},
    {"runAimFactor", 4, K::float32, 0, 10, "the shooter's aim time while running"},
    {"kneelAccFactor", 8, K::float32, 0, 10, "the shooter's accuracy while kneeling"},
    {"kneelAimFactor", 12, K::float32, 0, 10, "the shooter's aim time while kneeling"},
    {"movingTargAccFactor", 16, K::float32, 0, 10, "accuracy against a moving target"},
    {"crouchTargAccFactor", 20, K::float32, 0, 10, "accuracy against a crouching target"},
    {"rollTargAccFactor", 24, K::float32, 0, 10, "accuracy against a rolling target"},
    {"maxVelocity", 28, K::float32, 0, 1000, "the target speed the moving factor saturates at"},
    {"npcExtraAimTime", 32, K::float32, 0, 60, "seconds an NPC's aim takes beyond the weapon's"},
    {"npcMovingTargVal", 36, K::float32, 0, 1, "an NPC's accuracy loss against a moving target"},
    {"npcRollingTargVal", 40, K::float32, 0, 1, "an NPC's accuracy loss against a rolling target"},
    {"reloadAimLoss", 44, K::float32, 0, 1, "the aim lost by a reload"},
    {"npcNearDist", 48, K::float32, 0, 1000, "the distance an NPC counts as near"},
    {"npcNearMul", 52, K::float32, 0, 100, "an NPC's accuracy multiplier when near"},
};

// ASCII case only: bytes of multi-byte UTF-8 characters stay as they are.
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Finds the gap between words inside a section header, whose ends trim has already stripped.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Carriage return is in the set, so CRLF and LF text parse alike. Text of nothing but blanks gives
// an empty view.
std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Empty text counts as not numeric, so callers need no separate test before treating the result as
// a number.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Digits without their leading zeros ("0112" -> "112", "000" -> "0").
std::string plain_decimal(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// A whole number: one leading "+" skipped, then an optional "-" and digits.
std::optional<double> parse_whole(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow of 64 bits sets ec, while a leftover such as the ".0" in "5.0" leaves end short
    // of the text. Both are refused, so a whole-number field does not take "5.0".
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<double>(value);
}

// A decimal number, plain or with an exponent; no "+", no hexadecimal, no
// infinities or NaN.
std::optional<double> parse_number(std::string_view text) {
    // The shape is scanned by hand before from_chars runs, because from_chars would also accept
    // words such as "inf" and "nan".
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-" and
    // "." have none and fail.
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text such as "1e999" has a valid shape but does not fit a double, and it is refused here.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string join_field_names(const std::vector<WeaponOverrideField>& rows) {
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out += ", ";
        out += row.name;
    }
    return out;
}

// Relies on the normalised form with exactly one space, where a final " *" means every NPC of the
// level. "* *" matches too. The size test keeps the subtraction from wrapping on short text.
bool ends_with_star(std::string_view selector) {
    return selector.size() >= 2 && selector.substr(selector.size() - 2) == " *";
}

// The length must exceed the suffix's eight characters, so a bare "_percent" does not count.
bool is_percent_field(std::string_view field) {
    return field.size() > 8 && field.substr(field.size() - 8) == "_percent";
}

// The normalised selector of a section, or the fault's text.
struct Section {
    // Kept in lower case, which lets later code compare it with plain literals.
    std::string table;
    // Empty for tohit, plain decimal or an upper-case key for weapon, and "LEVEL ID" for npc.
    std::string selector;
};

// Gives the level and id in upper case with one space between and no leading zeros in the id.
// "toronto1   0133140" splits after eight characters and comes out as "TORONTO1 133140".
std::string normalise_npc_selector(std::string_view selector) {
    std::size_t split = 0;
    while (split < selector.size() && !is_blank(selector[split])) ++split;
    // The selector arrives trimmed, so reaching its end without a blank means there was one word
    // or none. Past this test both the level and the id are non-empty.
    if (split == selector.size())
        throw std::invalid_argument(
            "[npc] needs a level and an id ([npc TORONTO1 133140], [npc TORONTO1 player], "
            "[npc TORONTO1 *], [npc * *])");
    const std::string level = upper_ascii(selector.substr(0, split));
    std::string id = upper_ascii(trim(selector.substr(split)));
    bool level_ok = level == "*";
    if (!level_ok) {
        level_ok = true;
        for (char c : level)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_')) level_ok = false;
    }
    if (!level_ok) throw std::invalid_argument("'" + level + "' is not a level folder name");
    if (id != "*" && id != "PLAYER") {
        // Ten digits always fit 64 bits, so from_chars cannot overflow and its result needs no
        // test; the value is then held to 32 bits. The length is counted with leading zeros, so
        // eleven digits are refused even when they spell 1.
        bool ok = all_digits(id) && id.size() <= 10;
        if (ok) {
            std::uint64_t value = 0;
            std::from_chars(id.data(), id.data() + id.size(), value);
            ok = value <= 4294967295u;
        }
        if (!ok)
            throw std::invalid_argument("'" + id +
                                        "' is not an NPC id (decimal, as the play log gives it), "
                                        "player or *");
        id = plain_decimal(id);
    }
    // Runs after the id is normalised, so the message shows the form the entry would have used.
    // The word PLAYER under a star level is refused here as well.
    if (level == "*" && id != "*")
        throw std::invalid_argument("NPC ids are a level's: [npc * *] or [npc <LEVEL> " + id + "]");
    return level + " " + id;
}

// Expects a trimmed, non-empty line that starts with "[". The closing bracket must be the last
// character, so a remark after it makes the line a fault. "[]" passes that test and fails below as
// an unknown table.
Section parse_section(std::string_view line) {
    if (line.back() != ']') throw std::invalid_argument("a section is [table ...]");
    const std::string_view inner = trim(line.substr(1, line.size() - 2));
    std::size_t split = 0;
    while (split < inner.size() && !is_blank(inner[split])) ++split;
    Section s;
    s.table = lower_ascii(inner.substr(0, split));
    const std::string_view selector = trim(inner.substr(split));
    if (s.table == "tohit") {
        if (!selector.empty()) throw std::invalid_argument("[tohit] takes no selector");
    } else if (s.table == "weapon") {
        if (selector.empty())
            throw std::invalid_argument(
                "[weapon] needs a record id or display key ([weapon 112], [weapon SocomSilenced])");
        // A selector of digits alone is taken as a record id, so a display key made only of digits
        // cannot be reached by key. The six-character limit counts leading zeros; "0112" becomes
        // "112".
        if (all_digits(selector)) {
            if (selector.size() > 6)
                throw std::invalid_argument("weapon record id " + std::string(selector) +
                                            " is out of range");
            s.selector = plain_decimal(selector);
        } else {
            // The key is the whole rest of the header, inner blanks included, and its length is
            // counted in bytes.
            if (selector.size() > 31)
                throw std::invalid_argument("weapon display keys are at most 31 characters");
            s.selector = upper_ascii(selector);
        }
    } else if (s.table == "npc") {
        s.selector = normalise_npc_selector(selector);
    } else {
        throw std::invalid_argument("unknown table '" + s.table + "' (weapon, npc, tohit)");
    }
    return s;
}

}  // namespace

// Returns copies of the rows. An unknown table gives an empty list and no error, which the field
// lookup turns into "not found".
std::vector<WeaponOverrideField> data_override_fields(std::string_view table) {
    const std::string name = lower_ascii(table);
    if (name == "weapon") return {std::begin(kWeaponFields), std::end(kWeaponFields)};
    if (name == "npc") return {std::begin(kNpcFields), std::end(kNpcFields)};
    if (name == "tohit") return {std::begin(kToHitFields), std::end(kToHitFields)};
    return {};
}

// The row is returned by value, since the list it is found in lasts only for the loop.
std::optional<WeaponOverrideField> find_data_override_field(std::string_view table,
                                                            std::string_view field) {
    const std::string wanted = lower_ascii(field);
    for (const WeaponOverrideField& row : data_override_fields(table))
        if (lower_ascii(row.name) == wanted) return row;
    return std::nullopt;
}

// Identifies one setting, for example "weapon 112 clip" or "tohit maxVelocity". Spellings of one
// setting collide only because the table, selector and field were normalised before the entry was
// built.
std::string data_override_key(const DataOverride& entry) {
    std::string key = entry.table;
    if (!entry.selector.empty()) key += " " + entry.selector;
    return key + " " + entry.field;
}

namespace {

// "inf", "nan", "nan(ind)" (the default quiet NaN, which has its sign set) or
// "nan(snan)", with a "-" before a negative one.
std::string non_finite_number(double value) {
    // With infinities gone, whatever follows is a NaN, whose sign must be read from its bits
    // because comparisons with it are false.
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    // Bit 51 is the top fraction bit and marks a quiet NaN; the 51 bits below it are the payload.
    // 0xFFF8000000000000 has the sign set and no payload, giving "-nan(ind)", while
    // 0x7FF8000000000000 gives "nan".
    const bool quiet = ((bits >> 51) & 1) != 0;
    const std::uint64_t payload = bits & ((std::uint64_t(1) << 51) - 1);
    const char* text = !quiet ? "nan(snan)" : negative && payload == 0 ? "nan(ind)" : "nan";
    return std::string(negative ? "-" : "") + text;
}

}  // namespace

std::string format_override_number(double value) {
    if (!std::isfinite(value)) return non_finite_number(value);
    // Whole values print without a point or exponent, so 100000 reads "100000". The bound keeps
    // the cast well inside 64 bits.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    // Narrowing to float first gives the shortest text that reads back as that float, so
    // 0.123456789 prints as 0.12345679. Digits beyond float precision are lost;
    // exact_override_number keeps them.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    if (ec == std::errc()) return std::string(buffer, end);
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// Writes the shortest text that reads back as the same double. That may be an exponent form even
// for whole numbers: 100000 becomes "1e+05". A failed conversion gives an empty string.
std::string exact_override_number(double value) {
    if (!std::isfinite(value)) return non_finite_number(value);
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The first fault ends the parse with an exception, so a caller gets every entry or none. Entries
// keep the order of the text.
std::vector<DataOverride> parse_data_overrides(ByteSpan bytes, std::string_view source) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<DataOverride> result;
    std::set<std::string> keys;
    std::optional<Section> section;
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // the text.
        ++number;
        // Advanced before any continue below, so a skipped line cannot repeat. After the last line
        // start is one past the size, which ends the loop even when that line was a comment.
        start = end + 1;
        // A UTF-8 byte order mark is dropped from the first line only. The line is trimmed again
        // because blanks behind the mark were hidden from the first trim.
        if (number == 1 && line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line = trim(line.substr(3));
        try {
            // Comments take a whole line. In "clip = 5 # note" the value is "5 # note", which
            // fails as a number.
            if (line.empty() || line.front() == '#' || line.front() == ';') continue;
            if (line.front() == '[') {
                // The section holds until the next header. One with no fields is accepted, and the
                // same section may be opened again later.
                section = parse_section(line);
                continue;
            }
            if (!section) throw std::invalid_argument("a field before any [section]");
            // The first "=" splits the line, and any later one belongs to the value.
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos)
                throw std::invalid_argument("expected field = value");
            const std::string_view name = trim(line.substr(0, equals));
            const std::string_view value_text = trim(line.substr(equals + 1));
            const auto row = find_data_override_field(section->table, name);
            if (!row)
                throw std::invalid_argument(
                    "unknown " + section->table + " field '" + std::string(name) + "' (" +
                    join_field_names(data_override_fields(section->table)) + ")");
            // Taking the row's spelling makes differently cased repeats of a field produce the
            // same key.
            const std::string field = row->name;
            if (section->table == "npc") {
                const bool star = ends_with_star(section->selector);
                const bool percent = is_percent_field(field);
                // Star selectors take only the percent fields and single NPCs only the plain ones.
                // "health" under [npc TORONTO1 *] has star true and percent false and is refused;
                // "health_percent" under [npc * *] passes.
                if (star != percent)
                    throw std::invalid_argument(
                        field + " is for " +
                        (percent ? "[npc <LEVEL> *] / [npc * *]"
                                 : "[npc <LEVEL> <id>] / [npc <LEVEL> player]") +
                        " (" + (star ? "health_percent / armor_percent" : "health / armor") +
                        " here)");
            }
            // Byte fields go through parse_whole as well, so full_auto does not accept "1.5".
            const std::optional<double> value =
                row->kind == K::float32 ? parse_number(value_text) : parse_whole(value_text);
            if (!value)
                throw std::invalid_argument(
                    field +
                    (row->kind == K::float32 ? " is a number ('" : " is a whole number ('") +
                    std::string(value_text) + "')");
            // A NaN would pass both comparisons, so this test depends on the number parsers never
            // returning one. For clip, 1 and 999 are accepted and 0 is refused.
            if (*value < row->minimum || *value > row->maximum)
                throw std::invalid_argument(field + " " + std::string(value_text) +
                                            " is out of range (" +
                                            format_override_number(row->minimum) + ".." +
                                            format_override_number(row->maximum) + ")");
            DataOverride entry{section->table, section->selector,   field,
                               *value,         std::string(source), number};
            // Keys are kept for the whole text, so a repeat is found even across reopened
            // sections, and [weapon 0112] collides with [weapon 112]. A weapon named once by id
            // and once by display key has two keys, and both entries stay.
            if (!keys.insert(data_override_key(entry)).second)
                throw std::invalid_argument(
                    field + " is given twice for [" + section->table +
                    (section->selector.empty() ? "" : " " + section->selector) + "]");
            result.push_back(std::move(entry));
        } catch (const std::invalid_argument& fault) {
            // Only std::invalid_argument is rewritten with the source and line; other exceptions,
            // such as a failed allocation, pass through unchanged.
            throw std::runtime_error(std::string(source) + " line " + std::to_string(number) +
                                     ": " + fault.what());
        }
        if (end == text.size()) break;
    }
    return result;
}

}  // namespace tovik
