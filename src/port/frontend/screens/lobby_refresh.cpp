/*
 * Turns the lobby's records into list entries and marks each list it changes as dirty; nothing
 * here clears the mark. An online refresh first updates the game status of entries already listed,
 * then appends chat, and last rebuilds the people or games lists that the screen's source calls
 * for. A LAN refresh builds one set of entries and offers it to both people and games. The
 * revision numbers stay in the screen's lists between calls and decide which online lists are
 * rebuilt.
 */
#include "lobby_refresh.h"

#include <cstddef>
#include <limits>

namespace tovik::frontend_screens {

namespace {

constexpr std::size_t kNameLimit = 31;
constexpr std::size_t kChatTextLimit = 63;
// Reading stops at this length, and a name that reaches it is rejected, so the longest accepted
// name has 31 characters.
constexpr std::size_t kDescriptionNameLimit = 32;
constexpr std::size_t kProtectedSpan = 64;
constexpr char kProtectedSpace = '\xFF';

// The NUL cut comes before the length cut, so bytes after a NUL never count towards the limit.
std::string refresh_cut(const std::string& text, std::size_t limit) {
    std::string cut = text.substr(0, text.find('\0'));
    if (cut.size() > limit) cut.resize(limit);
    return cut;
}

// The C library's white space in the "C" locale; the protected space 0xFF is
// not white space, which is what keeps a game's name in one piece.
bool refresh_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one signed decimal number; none when there are no digits or the
// value leaves the 32-bit range.
std::optional<std::int32_t> refresh_number(const std::string& text, std::size_t& at) {
    while (at < text.size() && refresh_space(text[at])) ++at;
    bool negative = false;
    // The position moves past what was read, so the next call continues there. A number ends at
    // the first non-digit, with no white space needed: "3-1" reads as 3 and then -1.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        // One above the maximum is let through here so that -2147483648 can be read; the check
        // after the sign is applied refuses 2147483648 itself. Testing at each digit also keeps
        // the 64-bit value from overflowing on long input.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The entry's id, name, status and game_id stay as they are, so a later status record can still
// find it.
void refresh_take_status(LobbyListEntry& entry, const LobbyGameStatusRecord& status) {
    entry.open = status.open;
    entry.players = status.players;
    entry.max_players = status.max_players;
    entry.extra = status.extra;
    entry.level = status.level;
    entry.filter_type = status.filter_type;
}

// A list built anew is dirty when it held entries before or holds some now.
void refresh_replace(LobbyEntryList& list, std::vector<LobbyListEntry> entries) {
    // This test must come before the move, which takes the new entries away.
    if (!list.entries.empty() || !entries.empty()) list.dirty = 1;
    list.entries = std::move(entries);
}

// The chat text and chat flag are not compared; the LAN entries checked here leave both at their
// defaults.
bool refresh_same(const LobbyListEntry& a, const LobbyListEntry& b) {
    return a.id == b.id && a.name == b.name && a.status == b.status && a.kind == b.kind &&
           a.spare == b.spare && a.open == b.open && a.players == b.players &&
           a.max_players == b.max_players && a.extra == b.extra && a.level == b.level &&
           a.filter_type == b.filter_type && a.game_id == b.game_id && a.spare2 == b.spare2 &&
           a.lan_key == b.lan_key && a.version_mismatch == b.version_mismatch;
}

// Position counts: the same games in another order replace the list. The entries are copied, since
// the caller offers one vector to two lists.
void refresh_keep_or_take(LobbyEntryList& list, const std::vector<LobbyListEntry>& entries) {
    bool same = list.entries.size() == entries.size();
    for (std::size_t k = 0; same && k < entries.size(); ++k) same = refresh_same(list.entries[k], entries[k]);
    if (same) return;
    list.entries = entries;
    list.dirty = 1;
}

}  // namespace

std::int32_t lobby_status_of_presence(std::int32_t presence) {
    if (presence == 3) return 1;
    if (presence == 2) return 2;
    return 3;
}

// With both counts at -1 and type 5, people tie on those sort keys and fall through to their
// names. A contact who is in a game may have these values replaced by the game's status
// afterwards.
LobbyListEntry lobby_member_entry(std::int32_t id, const std::string& name, std::int32_t presence) {
    LobbyListEntry entry;
    entry.id = id;
    entry.name = refresh_cut(name, kNameLimit);
    entry.status = lobby_status_of_presence(presence);
    entry.kind = 2;
    entry.spare = 0;
    entry.open = 0;
    entry.players = -1;
    entry.max_players = -1;
    entry.extra = -1;
    entry.level = -1;
    entry.filter_type = 5;
    entry.game_id = 0;
    return entry;
}

// "My Game", a tab and "4 2 1 77" give the name "My Game", max_players 4, level 2, filter_type 1
// and id 77.
std::optional<LobbyListEntry> parse_lobby_game(const LobbyGameRecord& game) {
    std::string text = game.description.substr(0, game.description.find('\0'));
    // The name may hold spaces: those before the tab are protected from the
    // white-space split below, but only within the description's first 64
    // characters.
    const std::size_t tab = text.substr(0, kProtectedSpan).find('\t');
    // Without a tab in that span nothing is protected, and the name ends at its first white space.
    if (tab != std::string::npos)
        for (std::size_t k = 0; k < tab; ++k)
            if (text[k] == ' ') text[k] = kProtectedSpace;
    std::size_t at = 0;
    while (at < text.size() && refresh_space(text[at])) ++at;
    std::string name;
    while (at < text.size() && !refresh_space(text[at]) && name.size() < kDescriptionNameLimit)
        name.push_back(text[at++]);
    if (name.empty()) return std::nullopt;
    std::int32_t numbers[4] = {};
    // All four numbers must be present; text after the fourth is ignored.
    for (std::int32_t& number : numbers) {
        const std::optional<std::int32_t> read = refresh_number(text, at);
        if (!read) return std::nullopt;
        number = *read;
    }
    // The name is now separated from the numbers, so its spaces can be put back.
    for (char& c : name)
        if (c == kProtectedSpace) c = ' ';
    const std::int32_t limit = numbers[0];
    const std::int32_t mission = numbers[1];
    const std::int32_t filter = numbers[2];
    // The name check also catches a longer name whose remaining characters happened to read as
    // numbers.
    if (name.size() >= kDescriptionNameLimit || limit < 1 || limit > 4 || mission < 0 || mission > 8 ||
        filter < 0 || filter > 5)
        return std::nullopt;
    LobbyListEntry entry;
    // This id comes from the description, while game_id comes from the record. Status updates
    // match on game_id.
    entry.id = numbers[3];
    entry.name = name;
    entry.status = 0;
    entry.kind = 0;
    entry.spare = 0;
    entry.extra = 0;
    entry.spare2 = 0;
    entry.open = game.state;
    entry.players = game.players;
    entry.max_players = limit;
    entry.level = mission;
    entry.filter_type = filter;
    entry.game_id = game.game_id;
    return entry;
}

void append_lobby_chat(LobbyEntryList& chat_lines, const std::vector<LobbyChatRecord>& records,
                       std::int32_t history_lines) {
    // The limit is at least 5, so a full list always has a line to erase.
    const std::size_t limit = static_cast<std::size_t>(history_lines >= 6 ? history_lines : 5);
    for (const LobbyChatRecord& record : records) {
        // One line leaves for each record added: a list of 8 at a limit of 8 stays at 8.
        if (chat_lines.entries.size() >= limit) chat_lines.entries.erase(chat_lines.entries.begin());
        LobbyListEntry line;
        line.id = record.id;
        line.name = refresh_cut(record.name, kNameLimit);
        line.text = refresh_cut(record.text, kChatTextLimit);
        line.chat_flag = record.flag != 0 ? 1 : 0;
        chat_lines.entries.push_back(std::move(line));
        chat_lines.dirty = 1;
    }
}

void lobby_refresh_from(LobbyRefreshLists& lists, LobbyPeopleSource source, const LobbySnapshot& snapshot,
                        const std::vector<LobbyGameStatusRecord>& contact_game_status) {
    // This runs before the rebuilds, so it reaches the entries of the previous refresh. Every
    // match is updated, because several contacts may be in the same game, and the list becomes
    // dirty even if the values were the same.
    for (const LobbyGameStatusRecord& status : snapshot.game_status) {
        for (LobbyEntryList* list : {&lists.games, &lists.people}) {
            for (LobbyListEntry& entry : list->entries) {
                if (entry.game_id != status.game_id) continue;
                refresh_take_status(entry, status);
                list->dirty = 1;
            }
        }
    }
    append_lobby_chat(lists.chat_lines, snapshot.chat_records, snapshot.chat_history_lines);

    switch (source) {
    // No revision is consulted, so a list with members is dirty after every refresh.
    case LobbyPeopleSource::cell_members: {
        std::vector<LobbyListEntry> people;
        for (const LobbyPersonRecord& member : snapshot.people)
            people.push_back(lobby_member_entry(member.id, member.name, member.presence));
        refresh_replace(lists.people, std::move(people));
        break;
    }
    case LobbyPeopleSource::contacts: {
        // Any difference counts, not just a higher number. Both sides start at 0, so a snapshot of
        // revision 0 leaves the list as it is.
        if (snapshot.people_revision == lists.people_revision) break;
        lists.people_revision = snapshot.people_revision;
        std::vector<LobbyListEntry> people;
        for (const LobbyPersonRecord& contact : snapshot.people) {
            LobbyListEntry entry = lobby_member_entry(contact.id, contact.name, contact.presence);
            if (contact.presence == 3) {
                // Keeping the game's id lets later status records find this contact, even when no
                // status is known yet and the counts remain -1.
                entry.game_id = contact.game_id;
                for (const LobbyGameStatusRecord& status : contact_game_status) {
                    if (status.game_id != contact.game_id) continue;
                    refresh_take_status(entry, status);
                    break;
                }
            }
            people.push_back(std::move(entry));
        }
        refresh_replace(lists.people, std::move(people));
        break;
    }
    case LobbyPeopleSource::players: {
        if (snapshot.people_revision != lists.people_revision) {
            lists.people_revision = snapshot.people_revision;
            std::vector<LobbyListEntry> people;
            for (const LobbyPersonRecord& player : snapshot.people)
                if (player.presence > 1) people.push_back(lobby_member_entry(player.id, player.name, player.presence));
            refresh_replace(lists.people, std::move(people));
        }
        // Games have a revision of their own, so a change among the players does not rebuild them.
        if (snapshot.games_revision != lists.games_revision) {
            lists.games_revision = snapshot.games_revision;
            std::vector<LobbyListEntry> games;
            // A game whose description does not parse is dropped, and is not tried again until the
            // games revision changes.
            for (const LobbyGameRecord& game : snapshot.games)
                if (std::optional<LobbyListEntry> entry = parse_lobby_game(game)) games.push_back(std::move(*entry));
            refresh_replace(lists.games, std::move(games));
        }
        break;
    }
    }
}

void lobby_refresh_lan_from(LobbyRefreshLists& lists, const std::vector<LobbyLanGameRecord>& games) {
    std::vector<LobbyListEntry> entries;
    for (const LobbyLanGameRecord& game : games) {
        LobbyListEntry entry;
        entry.id = lobby_lan_game_id(game.key);
        entry.name = refresh_cut(game.name, kNameLimit);
        entry.status = 0;
        entry.kind = 0;
        entry.spare = 0;
        entry.extra = 0;
        entry.spare2 = 0;
        // Either byte being non-zero closes the game to joining. The version byte is also kept in
        // the entry, so that cause can still be told apart.
        entry.open = (game.blocked == 0 && game.other_version == 0) ? 1 : 0;
        entry.players = game.players;
        entry.max_players = game.max_players;
        entry.level = game.level;
        entry.filter_type = game.filter_type;
        // Both ids hold the value derived from the key; lan_key carries the whole key.
        entry.game_id = entry.id;
        entry.lan_key = game.key;
        entry.version_mismatch = game.other_version;
        entries.push_back(std::move(entry));
    }
    // Each list is compared and marked separately, so one can stay clean while the other is
    // replaced.
    refresh_keep_or_take(lists.people, entries);
    refresh_keep_or_take(lists.games, entries);
}

std::vector<LobbyLanGameRecord> lobby_lan_game_records(const std::vector<gui::GuiHost::LanGame>& games) {
    std::vector<LobbyLanGameRecord> records;
    for (const gui::GuiHost::LanGame& game : games) {
        LobbyLanGameRecord record;
        record.key = game.id;
        record.name = game.name;
        record.level = game.mission;
        record.players = game.agents;
        record.max_players = game.capacity;
        // The order of these three bytes matters: the first becomes the entry's type, and the
        // other two decide whether it is open.
        record.filter_type = game.advertised[0];
        record.blocked = game.advertised[1];
        record.other_version = game.advertised[2];
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace tovik::frontend_screens
