/*
 * Swaps a mod with its neighbour in the load order by changing manifest priorities.
 * plan_priority_move works on the list in memory and returns the changes without touching a file.
 * set_manifest_priority then reads each manifest again, builds its new text with set_manifest_key
 * and writes it. The old priority carried in each change links the two steps: it shows whether a
 * manifest still holds what the plan was based on.
 */
#include "mod_priority_move.h"

#include "mod_resolve.h"
#include "mod_set.h"
#include "zip_archive.h"
#include "zip_writer.h"

#include <limits>
#include <stdexcept>

namespace tovik::mods {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One mod of a plan in its new place.
struct Placed {
    // Points into the list given to plan_priority_move, so it is valid during that call.
    const ModStatus* mod = nullptr;
    std::string upper_name;
};

// x before y in the load order at priorities px and py.
bool comes_before(const Placed& x, std::int64_t px, const Placed& y, std::int64_t py) {
    // With equal priorities and equal names neither comes before the other, which is why
    // needs_one_more asks for a step in that case.
    return px > py || (px == py && x.upper_name < y.upper_name);
}

// 1 when x needs a priority above y's to come before it, 0 when equal will do.
std::int64_t needs_one_more(const Placed& x, const Placed& y) {
    // For example, ALPHA can stand above BETA with both at 5, but BETA above ALPHA needs 6.
    return x.upper_name < y.upper_name ? 0 : 1;
}

// Plans are kept in 64 bits so that a step past the 32-bit limits shows up here as a value and
// does not overflow.
bool fits_priority(const std::vector<std::int64_t>& plan) {
    for (const std::int64_t value : plan) {
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
    }
    return true;
}

std::size_t changes_between(const std::vector<std::int64_t>& plan,
                            const std::vector<std::int64_t>& current) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        count += plan[k] != current[k] ? 1 : 0;
    }
    return count;
}

std::string lower_trimmed_key(std::string_view key) {
    const std::size_t first = key.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    key.remove_prefix(first);
    // A key holding just "\r" gives npos here; adding 1 wraps to 0 and leaves an empty key.
    key = key.substr(0, key.find_last_not_of(" \t\r") + 1);
    return lower_ascii(key);
}

// A manifest read and checked, with the text to write in its place.
struct PreparedWrite {
    // Points into the caller's changes, which must stay in place until the write is done.
    const PriorityChange* change = nullptr;
    std::filesystem::path path;
    std::string text;
};

// Does all that can fail on the content of a manifest and writes nothing. The new text is made
// from the bytes just read, so edits made to other lines since the list was loaded are kept.
PreparedWrite prepare_write(const PriorityChange& change) {
    PreparedWrite prepared{&change, change.root / "manifest.txt", {}};
    if (!change.archive.empty()) {
        // Registered again so the check reads the archive as it is now.
        (void)open_zip_archive(change.archive);
    }
    const std::vector<std::uint8_t> bytes = read_mod_file(prepared.path, kModManifestCap);
    // Besides comparing the priority, this refuses a manifest that no longer parses.
    if (parse_manifest(bytes).priority != change.old_priority) {
        throw std::runtime_error(change.mod_name +
                                 "'s manifest changed since it was read (priority is no longer " +
                                 std::to_string(change.old_priority) + ")");
    }
    prepared.text = set_manifest_key(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "priority",
        std::to_string(change.new_priority));
    return prepared;
}

void write_prepared(const PreparedWrite& prepared) {
    const std::vector<std::uint8_t> bytes(prepared.text.begin(), prepared.text.end());
    const PriorityChange& change = *prepared.change;
    if (!change.archive.empty()) {
        // The member name is the manifest's path below the archive: "mods/a.zip/sub/manifest.txt"
        // relative to "mods/a.zip" gives "sub/manifest.txt".
        const std::string member =
            forward_slashes(utf8_from_path(prepared.path.lexically_relative(change.archive)));
        replace_zip_member(change.archive, member, bytes);
        return;
    }
    try {
        write_file_replacing(prepared.path, bytes);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Cannot write " + utf8_from_path(prepared.path));
    }
}

}  // namespace

std::vector<PriorityChange> plan_priority_move(const std::vector<ModStatus>& list,
                                               std::size_t index, int direction) {
    // Counts the leading mods that have a manifest. The mods after them take no part in the move.
    std::size_t m = 0;
    while (m < list.size() && list[m].manifest) {
        ++m;
    }
    const bool up = direction < 0;
    // The pair must lie inside the first m places, so the last of them cannot move down past the
    // mods without a manifest.
    if (direction == 0 || index >= m || (up && index == 0) || (!up && index + 1 >= m)) {
        return {};
    }
    const std::size_t other = up ? index - 1 : index + 1;
    std::vector<Placed> placed(m);
    std::vector<std::int64_t> current(m);
    for (std::size_t k = 0; k < m; ++k) {
        // Fills the places in the wanted order, with the two mods exchanged. current[k] is the
        // priority held now by the mod that is to stand at place k, so the pair's values may be
        // out of order until a plan corrects them.
        const std::size_t from = k == index ? other : k == other ? index : k;
        placed[k] = {&list[from], upper_ascii(list[from].name)};
        current[k] = list[from].manifest->priority;
    }
    // The upper place of the pair; the lower one is l + 1, whichever way the mod moves.
    const std::size_t l = up ? other : index;

    // Raise the upper of the two, and whatever above it no longer comes first.
    std::vector<std::int64_t> raise = current;
    // Take A at 5, B at 5 and C at 3, with C moving up, so the new order is A, C, B. C needs 6 to
    // pass B, then A needs 6 to stay ahead of C: two changes. Lowering instead puts B at 2, below
    // C's 3: one change, so that plan is chosen.
    raise[l] = raise[l + 1] + needs_one_more(placed[l], placed[l + 1]);
    // Goes upward because each value depends on the one just settled below it. A mod that still
    // comes first keeps its priority; another gets the smallest value that restores the order.
    for (std::size_t f = l; f >= 1; --f) {
        if (!comes_before(placed[f - 1], raise[f - 1], placed[f], raise[f])) {
            raise[f - 1] = raise[f] + needs_one_more(placed[f - 1], placed[f]);
        }
    }
    // Or lower the lower of the two, and whatever below it no longer follows.
    std::vector<std::int64_t> lower = current;
    lower[l + 1] = lower[l] - needs_one_more(placed[l], placed[l + 1]);
    // The same repair in the other direction, starting at the first place below the pair.
    for (std::size_t k = l + 2; k < m; ++k) {
        if (!comes_before(placed[k - 1], lower[k - 1], placed[k], lower[k])) {
            lower[k] = lower[k - 1] - needs_one_more(placed[k - 1], placed[k]);
        }
    }

    const bool raise_fits = fits_priority(raise);
    const bool lower_fits = fits_priority(lower);
    if (!raise_fits && !lower_fits) {
        throw std::runtime_error(list[index].name + " cannot move " + (up ? "up" : "down") +
                                 ": the priorities would leave -2147483648..2147483647");
    }
    const std::size_t raise_changes = changes_between(raise, current);
    const std::size_t lower_changes = changes_between(lower, current);
    // Fewer rewritten manifests wins; on a tie, a move up raises and a move down lowers.
    bool take_raise = raise_changes != lower_changes ? raise_changes < lower_changes : up;
    if (!raise_fits || !lower_fits) {
        // Exactly one plan fits when this is reached, as the case of neither has thrown, so
        // raise_fits alone names it.
        take_raise = raise_fits;
    }
    const std::vector<std::int64_t>& chosen = take_raise ? raise : lower;

    std::vector<PriorityChange> changes;
    for (std::size_t k = 0; k < m; ++k) {
        if (chosen[k] == current[k]) {
            continue;
        }
        const ModStatus& mod = *placed[k].mod;
        // The casts lose nothing: the chosen plan passed fits_priority and the current values came
        // from 32-bit fields.
        changes.push_back({mod.name, mod.root, static_cast<std::int32_t>(current[k]),
                           static_cast<std::int32_t>(chosen[k]), mod.archive});
    }
    return changes;
}

void set_manifest_priority(const std::vector<PriorityChange>& changes) {
    // Every manifest is checked before the first is written, so a manifest
    // changed meanwhile leaves no half-made move.
    std::vector<PreparedWrite> writes;
    writes.reserve(changes.size());
    for (const PriorityChange& change : changes) {
        writes.push_back(prepare_write(change));
    }
    for (const PreparedWrite& prepared : writes) {
        write_prepared(prepared);
    }
}

// For example, setting "priority" to 7 turns the line "Priority = 3" into "priority=7" and copies
// the other lines as they are.
std::string set_manifest_key(std::string_view text, std::string_view key, std::string_view value) {
    const std::string new_line = std::string(key) + "=" + std::string(value);
    const std::string wanted = lower_trimmed_key(key);
    std::string result;
    result.reserve(text.size() + new_line.size() + 2);
    bool replaced = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const bool has_line_feed = end != std::string_view::npos;
        std::string_view line = text.substr(start, has_line_feed ? end - start : text.npos);
        start = has_line_feed ? end + 1 : text.size();
        std::string_view head;  // a byte-order mark the parser skips, kept in front
        // An empty result means this is the first line, since each line that ends in a line feed
        // has added at least that character.
        if (result.empty() && line.starts_with(kByteOrderMark)) {
            head = kByteOrderMark;
        }
        const std::size_t equals = line.find('=');
        // The mark is left out of the comparison, so a key on the first line is still found. A
        // comment such as "#priority=3" has the key "#priority" and does not match.
        if (!replaced && equals != std::string_view::npos &&
            lower_trimmed_key(line.substr(head.size(), equals - head.size())) == wanted) {
            result += head;
            result += new_line;
            // The line was cut before "\n", so a "\r" is still at its end and would be lost with
            // the old text.
            if (line.ends_with('\r')) {
                result += '\r';
            }
            replaced = true;
        } else {
            result += line;
        }
        if (has_line_feed) {
            result += '\n';
        }
    }
    if (!replaced) {
        const std::string_view ending = result.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        // Without this, the new line would run on from an unfinished last line.
        if (!result.empty() && result.back() != '\n') {
            result += ending;
        }
        result += new_line;
        result += ending;
    }
    (void)parse_manifest(
        std::span(reinterpret_cast<const std::uint8_t*>(result.data()), result.size()));
    // Reached when the parser has accepted the new text, so callers can write it without another
    // check.
    return result;
}

}  // namespace tovik::mods
