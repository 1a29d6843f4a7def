// The session's one agent (handle 0x1000) and the folder card: create,
// load, save and rename, the card slots of the save flow, the raw and
// derived profile views of the screens and the refill host that every
// refill of the agent goes through.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "agent_parts_filter.h"
#include "compact_appearance.h"
#include "agent_profile.h"
#include "agent_refill.h"
#include "agent_save.h"
#include "awards_agent_host.h"
#include "frontend_session.h"
#include "port_unlocks.h"

namespace tovik {

namespace {

// The one profile value that check_agent_profile() lets through. Methods taking a profile use it
// only for that check and then work on agent_ directly.
constexpr std::uint32_t kAgentHandle = 0x1000;
constexpr std::size_t kStatisticsOffset = 0x08;
constexpr std::size_t kStatisticsSize = 188;
constexpr std::size_t kRankWord = 0xB50;
constexpr std::size_t kUniverseName = 0x95C;
// A rank is stored in the agent record as a key, not as a row number: the base plus 36 for each
// row. Row 2 gives 0x1000000 + 72 = 0x1000048.
constexpr std::uint32_t kRankBase = 0x1000000;
constexpr std::uint32_t kRankStride = 36;

// This is the one place that turns a row into a key. Writing the rank word, refilling and looking
// a rank up must all use it, or agent_rank_row() finds no row for a stored word.
std::uint32_t rank_row_key(std::uint64_t row) {
    return kRankBase + static_cast<std::uint32_t>(row) * kRankStride;
}

// The record hands words out signed; the cast lets the result be compared with the unsigned rank
// keys.
std::uint32_t read_le32(const AgentData& agent, std::size_t offset) {
    return static_cast<std::uint32_t>(agent.word(offset));
}

}  // namespace

// The refill closure keeps a reference to the awards and the raw messages pointer, so both must
// outlive the returned host. A null messages pointer drops the messages of a run.
AgentRefillHost profile_refill_host(const ProfileAwards& awards, std::function<std::uint32_t(std::uint64_t)> rank_key,
                                    std::vector<std::string>* messages, std::optional<std::int32_t> rank) {
    AgentRefillHost host;
    host.rank_key = std::move(rank_key);
    host.refill = [&awards, messages, rank](std::span<std::uint8_t, kAgentRecordSize> bytes, AgentLoadState& state) {
        // Each run collects into its own list, which is appended only after the refill returns. A
        // refill that throws adds nothing to the caller's list.
        std::vector<std::string> run;
        awards_refill_host(awards, run, rank, nullptr).refill(bytes, state);
        if (messages) messages->insert(messages->end(), run.begin(), run.end());
    };
    return host;
}

// Stores the key of the last registered row, so with 20 rows the word becomes 0x1000000 + 19 * 36
// = 0x10002AC. The check for zero rows comes first because ranks - 1 would wrap around.
void set_highest_rank(AgentData& agent, const ProfileAwards& awards) {
    const std::size_t ranks = awards.registries.ranks.size();
    if (ranks == 0) throw std::runtime_error("port max rank: no registered rank rows");
    agent.set_word(kRankWord, static_cast<std::int32_t>(rank_row_key(ranks - 1)));
}

void FrontendSession::check_agent_profile(std::uint32_t profile) {
    if (profile != kAgentHandle)
        throw std::runtime_error("Front end: profile " + std::to_string(static_cast<std::int32_t>(profile)) +
                                 " is not the agent");
}

// Builds the plain host and wraps it only if a hook or an unlock switch asks for more. The wrapped
// closure holds this session's pointer, so the host must not outlive the session.
AgentRefillHost FrontendSession::refill_host() {
    const ProfileAwards& awards = *services_.boot;
    const std::size_t ranks = awards.registries.ranks.size();
    std::optional<std::int32_t> rank;
    // The rank goes in as a zero-based row number, not as a key. It stays empty when no rows are
    // registered, which keeps ranks - 1 from wrapping.
    if (unlocks_.max_rank && ranks > 0) rank = static_cast<std::int32_t>(ranks - 1);
    AgentRefillHost host = profile_refill_host(awards, rank_row_key, nullptr, rank);
    const bool any = unlocks_.all || unlocks_.weapons || unlocks_.levels || unlocks_.max_rank || unlocks_.rank_rewards;
    if (!refill_hook && !any) return host;
    // The capture moves the plain refill out before the new closure is assigned to the same
    // member, so the wrapper calls the old function and not itself.
    host.refill = [this, plain = std::move(host.refill), &awards](std::span<std::uint8_t, kAgentRecordSize> bytes,
                                                                   AgentLoadState& state) {
        // The order matters: the hook sees the record as the plain refill left it, and the unlock
        // switches come last so that neither step before them can overwrite what they set.
        plain(bytes, state);
        if (refill_hook) refill_hook(bytes, state, awards);
        apply_unlock_switches(bytes, state);
    };
    // With max rank on, the key of the last row answers whichever row is asked for.
    if (unlocks_.max_rank && ranks > 0) host.rank_key = [key = rank_row_key(ranks - 1)](std::uint64_t) { return key; };
    return host;
}

// Works on the raw bytes in three stages: copy them into an AgentData, apply the switches to that,
// and copy the record back on leaving. The switch for everything replaces the weapon and level
// switches, while rank rewards and max rank apply in addition to either.
void FrontendSession::apply_unlock_switches(std::span<std::uint8_t, kAgentRecordSize> bytes, AgentLoadState& state) {
    const PortUnlockSwitches& on = unlocks_;
    if (!on.all && !on.weapons && !on.levels && !on.max_rank && !on.rank_rewards) return;
    const ProfileAwards& awards = *services_.boot;
    // The unlocks work on a record; what they changed before an error is
    // written back all the same.
    AgentData record;
    std::copy(bytes.begin(), bytes.end(), record.record.begin());
    // The copy back sits in a destructor so that it also runs when an unlock throws. The guard
    // must be declared after the record it refers to, because locals are destroyed in reverse
    // order.
    struct WriteBack {
        const AgentData& from;
        std::span<std::uint8_t, kAgentRecordSize> to;
        ~WriteBack() { std::copy(from.record.begin(), from.record.end(), to.begin()); }
    } write_back{record, bytes};
    if (on.all) {
        port_unlock_all(record, state, awards, runtime_->level_unlock_check);
    } else {
        if (on.weapons) port_unlock_weapons(record, awards);
        if (on.levels) awards.unlock_levels(record, runtime_->level_unlock_check);
    }
    // Reads the list that port_rank_rewards() builds but does not build it here, so that call has
    // to come first.
    if (on.rank_rewards) awards.unlock_rank_parts(record, rank_rewards_);
    // Runs last, so the rank word ends up as the last row's key whatever the earlier unlocks left
    // in it.
    if (on.max_rank) set_highest_rank(record, awards);
}

// Collects the bits that some rank unlocks and that are not already in the set for rank -1. If
// that set is {1, 2}, row 0 gives {1, 5} and row 1 gives {2, 5, 9}, the result is {5, 9}, sorted
// and without duplicates. It is computed once and then kept.
const std::vector<std::uint32_t>& FrontendSession::port_rank_rewards() {
    if (rank_rewards_filled_) return rank_rewards_;
    const ProfileAwards& awards = *services_.boot;
    const std::size_t ranks = awards.registries.ranks.size();
    // Rows are passed on as signed 32-bit numbers, so a larger count could not be cast without
    // changing its value.
    if (ranks > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("port rank rewards: too many registered rank rows");
    const std::set<std::uint32_t> reference = rank_unlock_set(awards, -1);
    std::set<std::uint32_t> rewards;
    for (std::size_t i = 0; i < ranks; ++i)
        for (const std::uint32_t bit : rank_unlock_set(awards, static_cast<std::int32_t>(i)))
            if (!reference.contains(bit)) rewards.insert(bit);
    rank_rewards_.assign(rewards.begin(), rewards.end());
    // A separate flag marks the list as done, since an empty list is a valid result. It is set
    // only at the end, so a call that threw is simply repeated next time.
    rank_rewards_filled_ = true;
    return rank_rewards_;
}

// The pair of loaded flag and character count that goes into each card status query. Load and save
// also copy both values into the naming options, so the query and the file naming rest on the same
// character map.
std::pair<unsigned char, std::uint32_t> FrontendSession::card_request() const {
    const gui::GuiCharMap& map = runtime_->char_map;
    return {static_cast<unsigned char>(map.loaded ? 1 : 0), static_cast<std::uint32_t>(map.count)};
}

std::uint32_t FrontendSession::agent_create(std::int32_t profile, std::int32_t slot, std::uint32_t nosave) {
    check_agent_profile(static_cast<std::uint32_t>(profile));
    // Cleared before the agent is created, because the save callback below ends in
    // save_agent_profile(), which writes nothing while this flag is set.
    stand_in_agent_ = false;
    const AgentRefillHost host = refill_host();
    AgentSaveHost save;
    // The callback ignores its arguments and saves agent_ itself. That is the same data, since
    // create_agent() is given agent_.data and agent_.state to work on.
    save.save = [this, profile](AgentData&, AgentLoadState&) {
        return save_agent_profile(static_cast<std::uint32_t>(profile));
    };
    const auto result = static_cast<std::uint32_t>(create_agent(agent_.data, agent_.state, services_.boot->tables,
                                                                slot, static_cast<std::int32_t>(nosave), 0, host, save));
    note_once("00333f60 agent create slot " + std::to_string(slot) + " nosave " + std::to_string(nosave) + ": " +
              std::to_string(result));
    return result;
}

void FrontendSession::hand_off_at_start(const std::string& level) {
    if (flow_.state != 9 || visited_)
        throw std::runtime_error("Front end: a level chosen at the start after the front end's first frame");
    boot_init();
    // The level's equipment screen and debrief read a whole agent record: a
    // new agent's, never saved, so that no agent of the card is changed by a
    // level nobody chose one for.
    agent_create(static_cast<std::int32_t>(kAgentHandle), 0, 1);
    // Must come after agent_create(), which clears the flag. Set earlier it would be lost, and a
    // later save would write this agent to the card.
    stand_in_agent_ = true;
    runtime_->level_name = level;
    runtime_->start_requested = false;
    // The level name is kept in two places, the runtime and the flow, and both must be given the
    // same one.
    flow_.level_name = level;
    flow_.level_start1 = 0;
    flow_.level_start2 = 0;
    start_.requests = {};
    start_.level_index = -1;
    flow_.previous = 13;
    flow_.state = 14;
}

// Loads by name through the folder card and refills the agent through refill_host(), so hooks and
// unlock switches apply to loaded agents as well as new ones. The card word travels from the
// runtime into the agent state before the load and back again after it.
std::int32_t FrontendSession::agent_load(std::uint32_t profile, const std::string& name, std::int32_t slot) {
    check_agent_profile(profile);
    // Cleared before the load is tried, so it stays cleared even if the load fails.
    stand_in_agent_ = false;
    agent_.state.card_word = static_cast<std::uint32_t>(runtime_->agent_card_id);
    const auto [flag, count] = card_request();
    const FolderCardStatus status = card_.status(flag, count);
    AgentLoadOptions options;
    options.agent_name = name;
    options.slot = slot;
    options.card.naming.error = status.reserved;
    options.card.naming.present = status.present ? 1 : 0;
    options.card.naming.named_files = flag != 0;
    options.card.naming.char_limit = count;
    options.card.has_agents = status.ready;
    options.card.card_word = status.identity;
    options.reader = [this](std::string_view file, std::span<std::uint8_t> buffer) {
        return card_.read_entry(file, buffer);
    };
    AgentLoadResult result;
    load_agent_with_refill(result, *services_.boot, refill_host(), save_stream_, agent_.data, agent_.state, options);
    runtime_->agent_card_id = static_cast<std::int32_t>(agent_.state.card_word);
    note_once("00334790 agent load '" + name + "' slot " + std::to_string(slot) + ": " + std::to_string(result.status));
    // Only the low byte of the status is returned: 0x101 would come back as 1. The note above
    // keeps the full value.
    return result.status & 0xFF;
}

// Publishes the appearance held in agent_.state to the runtime, so it has to be called after a
// load has filled that state.
void FrontendSession::agent_loaded(std::uint32_t profile) {
    check_agent_profile(profile);
    runtime_->shown_appearance_flag = 0;
    runtime_->shown_appearance = agent_.state.appearance;
    note_once("00292c54 byte 00493a60 = 0, the appearance block to 0055d510");
}

// Gathers the level records, messages and appearance from the agent state, hands them with the
// record to write_agent_save(), and returns the writer's answer.
std::int32_t FrontendSession::save_agent_profile(std::uint32_t profile) {
    check_agent_profile(profile);
    if (stand_in_agent_) {
        // Answered as a save that went well: the debrief goes on to the
        // front end, and the card keeps only the player's own agents.
        note_once("00334110 agent save: none, the agent of a level chosen at the start (--level) is no agent "
                  "of the card");
        return 1;
    }
    std::vector<std::uint8_t> levels;
    levels.reserve(agent_.state.level_records.size() * kAgentLevelRecordSize);
    for (const AgentLevelRecord& r : agent_.state.level_records) {
        // The order of these eight words is the layout of a level record in the save and must not
        // change. Each is written low byte first whatever the machine's own byte order, so 0x0102
        // becomes 02 01 00 00.
        for (const std::int32_t word : {r.best_time_mode0, r.best_time_mode1, r.first_par, r.second_par, r.min_stat25,
                                        r.min_stat26, r.objective_count, r.completed_objectives})
            for (int i = 0; i < 4; ++i) levels.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> (8 * i)));
    }
    // The key only has to differ from save to save: the frame number and
    // a count of saves, spread over the word.
    ++saves_;
    // Both products are 64 bits wide and only the low half of the result is kept. As the count is
    // raised first, the first save at frame 0 gets 0x85EBCA77 and not zero.
    const auto key = static_cast<std::uint32_t>((static_cast<std::uint64_t>(frames_) * 0x9E3779B1ULL) ^
                                                (saves_ * 0x85EBCA77ULL));
    // The count is forced into 0 to 64 because it sets the length of the span below: 70 becomes 64
    // and -1 becomes 0.
    const std::int32_t extras = std::clamp<std::int32_t>(agent_.state.message_count, 0, 64);
    static const std::array<std::uint8_t, kAgentExtraRecordSize> kZeroExtra{};
    AgentSaveSources sources;
    sources.appearance = agent_.state.appearance;
    sources.level_records = levels;
    sources.extra_count = extras;
    // The messages are passed as one run of bytes starting at the first, which holds only while
    // they lie back to back and each takes kAgentExtraRecordSize bytes.
    sources.extra_records = std::span<const std::uint8_t>(agent_.state.messages.front().data(),
                                                          static_cast<std::size_t>(extras) * kAgentExtraRecordSize);
    sources.default_extra = kZeroExtra;
    sources.seed = key;
    const auto [flag, count] = card_request();
    const FolderCardStatus status = card_.status(flag, count);
    AgentCardNaming naming;
    naming.error = status.reserved;
    naming.present = status.present ? 1 : 0;
    naming.named_files = flag != 0;
    naming.char_limit = count;
    const AgentSaveResult result = write_agent_save(save_stream_, agent_.data, sources, naming, card_.writer());
    // The screens list the card from the runtime's copy of its entries: a
    // file the session wrote shows there at once, not only after the next
    // status refresh (Load agent would list an agent whose file this save
    // replaced, and fail to load it).
    if (result.written) runtime_->card_entries = card_.list_entries();
    // The longest text is 42 characters, with a 20-character frame number, so the buffer holds it
    // with room to spare.
    std::array<char, 64> tail{};
    std::snprintf(tail.data(), tail.size(), " key 0x%08x frame %lld", key, static_cast<long long>(frames_));
    note_once("00334110 agent save: written " + std::to_string(result.written) + " result " +
              std::to_string(result.writer_answer) + " size " + std::to_string(result.size) + tail.data());
    return result.writer_answer;
}

// The flag goes into set_agent_name() as true if the agent has messages. If it comes back false,
// the messages are dropped by zeroing their count; their bytes stay in place.
void FrontendSession::rename_agent(std::uint32_t profile, const std::string& name) {
    check_agent_profile(profile);
    bool changed = agent_.state.message_count != 0;
    set_agent_name(agent_.data, name, changed);
    if (agent_.state.message_count != 0 && !changed) agent_.state.message_count = 0;
    note_once("003340b0 agent name '" + name + "'");
}

// Raises when the session was given no part service. store_appearance() dereferences the answer at
// once, so the service has to return a cache.
AgentPartCache* FrontendSession::load_part_cache() {
    if (!services_.agent_parts)
        raise_not_hosted(0x0022a220, "the front end's character part cache (0055dda0) without the disc");
    return services_.agent_parts();
}

// Keeps the appearance twice: the full block in the agent state and a compact form in the record.
// Both must change together. The record bytes passed in are not used.
void FrontendSession::store_appearance(std::uint32_t profile, const gui::AppearanceBlock& appearance,
                                       const gui::AgentRecordBytes&) {
    check_agent_profile(profile);
    // Fetched before anything is changed, so that a missing part service leaves the old appearance
    // intact.
    AgentPartCache& cache = *load_part_cache();
    agent_.state.appearance = appearance;
    AppearanceBlock block;
    block.bytes = appearance;
    CompactAppearance list;
    make_compact_appearance(list, cache, block);
    constexpr std::size_t kCompactOffset = 0x9A8;
    constexpr std::size_t kCompactSize = 256;
    // The whole field is cleared first so that a shorter list leaves no tail of the previous one:
    // after a 40-byte list, bytes 40 to 255 are zero. Anything past 256 bytes is cut off, though
    // the note gives the uncut length.
    std::fill_n(agent_.data.record.begin() + kCompactOffset, kCompactSize, 0);
    std::copy_n(list.begin(), std::min(list.size(), kCompactSize), agent_.data.record.begin() + kCompactOffset);
    note_once("00334000 agent appearance stored (" + std::to_string(list.size()) + " compact bytes)");
}

// The agent screens blank the parts by name in the part cache's key lists.
std::vector<std::string> FrontendSession::locked_parts(std::uint32_t profile) {
    check_agent_profile(profile);
    const std::vector<std::int32_t> rows = agent_locked_rows();
    const ProfileAwards& awards = *services_.boot;
    std::vector<std::string> names;
    names.reserve(rows.size());
    // The row can index the parts directly because agent_locked_rows() builds its rows from this
    // same list in the same order and has checked the range.
    for (const std::int32_t row : rows) names.push_back(awards.parts[static_cast<std::size_t>(row)].name);
    return names;
}

std::vector<std::int32_t> FrontendSession::agent_locked_rows() {
    const ProfileAwards& awards = *services_.boot;
    std::vector<AgentPartRow> rows;
    rows.reserve(awards.parts.size());
    for (const PartsPrnRow& part : awards.parts) rows.push_back({part.name, part.number, 0});
    const std::int32_t points = agent_rank_points(agent_.data, agent_.state, awards.tables);
    std::vector<std::int32_t> locked;
    filter_agent_parts(locked, agent_.data, AgentExtras{}, rows, points);
    // Callers use these numbers as indexes without a check of their own, so a negative or too
    // large one is stopped here.
    for (const std::int32_t index : locked)
        if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
            throw std::out_of_range("invalid vector subscript");
    return locked;
}

// The size in the return type has to equal kStatisticsSize, as arrays of different sizes do not
// convert. The copy covers record bytes 0x08 to 0xC3.
std::array<std::uint8_t, 188> FrontendSession::agent_statistics() const {
    std::array<std::uint8_t, kStatisticsSize> block{};
    std::copy_n(agent_.data.record.begin() + kStatisticsOffset, kStatisticsSize, block.begin());
    return block;
}

// The card slots.

void FrontendSession::refresh_card_status() {
    const auto [flag, count] = card_request();
    const FolderCardStatus status = card_.status(flag, count);
    runtime_->card_present = status.present ? 1 : 0;
    // The names cross over here: this field follows the status's ready flag, while
    // card_.formatted() answers whether there is a save directory.
    runtime_->card_formatted = status.ready ? 1 : 0;
    const std::uint64_t kb = card_.free_bytes() >> 10;
    // Capped because the field is a signed 32-bit number: 4 TiB free is 4294967296 KB and is shown
    // as 2147483647.
    runtime_->card_free_kb = static_cast<std::int32_t>(std::min<std::uint64_t>(kb, 2147483647U));
    runtime_->card_id = static_cast<std::int32_t>(status.identity);
    runtime_->card_has_save_directory = card_.formatted() ? 1 : 0;
    runtime_->card_entries = card_.list_entries();
}

// Judges mostly by the runtime's copies, so refresh_card_status() has to have run. Only the
// directory check asks the card directly.
bool FrontendSession::card_has_agents() {
    const gui::GuiCharMap& map = runtime_->char_map;
    return card_has_agent_save(runtime_->card_present != 0, runtime_->card_formatted != 0, card_.formatted(),
                               runtime_->card_entries, map.loaded, static_cast<std::uint32_t>(map.count));
}

std::int32_t FrontendSession::card_state(std::int32_t size) { return save_size_kb(size, card_.formatted()); }

// Does not touch runtime_->card_has_save_directory; refresh_card_status() brings that up to date.
std::int32_t FrontendSession::card_create_directory() {
    const bool made = card_.create_save_directory();
    note_once(std::string("0040d740 card directory: ") + (made ? "1" : "0"));
    return made ? 1 : 0;
}

std::int32_t FrontendSession::card_format() {
    if (!card_.simulation.enabled)
        raise_not_hosted(0x0040db10, "a card format (the folder card always reads formatted)");
    const bool done = card_.format();
    // Refreshed whether or not the format succeeded, so the runtime shows the card as it now is.
    refresh_card_status();
    note_once(std::string("0040db10 card format (PORT-ONLY simulated card): ") + (done ? "1" : "0"));
    return done ? 1 : 0;
}

void FrontendSession::card_remove_entry(const std::string& name) {
    const bool removed = card_.remove_entry(name);
    if (removed) runtime_->card_entries = card_.list_entries();
    note_once("0040dc80 card remove '" + name + "': " + (removed ? "1" : "0"));
}

void FrontendSession::card_rename_entry(const std::string& old_name, const std::string& new_name) {
    const bool renamed = card_.rename_entry(old_name, new_name);
    if (renamed) {
        // The name is replaced in place, which keeps the entry's position in the list, instead of
        // reading the list again. If the old name is not in the copy, the copy stays as it is.
        auto& entries = runtime_->card_entries;
        const auto it = std::find(entries.begin(), entries.end(), old_name);
        if (it != entries.end()) *it = new_name;
    }
    note_once("0040ddc0 card rename '" + old_name + "' -> '" + new_name + "': " + (renamed ? "1" : "0"));
}

// Asks the card itself and not the runtime's copy, so it also sees changes made since the last
// refresh. The name must match exactly, including case.
bool FrontendSession::card_find_entry(const std::string& name) {
    const std::vector<std::string> entries = card_.list_entries();
    return std::find(entries.begin(), entries.end(), name) != entries.end();
}

void FrontendSession::card_wait() { note_once("0040d5d0 card sync (no card command pending)"); }

// Profile accessors.

std::uint8_t FrontendSession::profile_byte(std::uint32_t profile, std::int32_t offset) {
    check_agent_profile(profile);
    // The cast turns a negative offset into a very large one, -1 into 0xFFFFFFFF, so a single
    // comparison rejects both ends. The other accessors rely on the same step.
    const auto at = static_cast<std::uint32_t>(offset);
    if (at >= kAgentRecordSize) throw std::runtime_error("Front end: profile byte past the agent record");
    return agent_.data.record[at];
}

std::int32_t FrontendSession::profile_word(std::uint32_t profile, std::int32_t offset) {
    check_agent_profile(profile);
    const auto at = static_cast<std::uint32_t>(offset);
    // The sum is taken in 64 bits because offset 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and
    // pass.
    if (at % 4 != 0 || static_cast<std::uint64_t>(at) + 4 > kAgentRecordSize)
        throw std::runtime_error("Front end: bad profile word offset");
    return agent_.data.word(at);
}

std::string FrontendSession::profile_string(std::uint32_t profile, std::int32_t offset) {
    check_agent_profile(profile);
    const auto at = static_cast<std::uint32_t>(offset);
    const auto& bytes = agent_.data.record;
    if (at < kAgentRecordSize) {
        // The terminating zero must lie inside the record. Text that reaches the end without one
        // is an error and is not returned cut short.
        const auto end = std::find(bytes.begin() + at, bytes.end(), 0);
        if (end != bytes.end()) return std::string(bytes.begin() + at, end);
    }
    throw std::runtime_error("Front end: a profile string runs past the agent record");
}

void FrontendSession::profile_byte_store(std::uint32_t profile, std::int32_t offset, std::int32_t value) {
    check_agent_profile(profile);
    const auto at = static_cast<std::uint32_t>(offset);
    if (at > kAgentRecordSize - 1) throw std::runtime_error("Front end: profile byte store past the agent record");
    // Only the low eight bits are stored, so 0x1FF is written as 0xFF.
    agent_.data.record[at] = static_cast<std::uint8_t>(value & 0xFF);
}

void FrontendSession::profile_word_store(std::uint32_t profile, std::int32_t offset, std::int32_t value) {
    check_agent_profile(profile);
    const auto at = static_cast<std::uint32_t>(offset);
    if (static_cast<std::uint64_t>(at) + 4 > kAgentRecordSize)
        throw std::runtime_error("Front end: profile word store past the agent record");
    // Written low byte first, so 0x01020304 puts 04 at the offset and 01 three bytes later. Going
    // byte by byte also means the offset need not be a multiple of four, as profile_word()
    // requires.
    for (std::size_t i = 0; i < 4; ++i)
        agent_.data.record[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

void FrontendSession::profile_string_store(std::uint32_t profile, std::int32_t offset, const std::string& text) {
    check_agent_profile(profile);
    const auto at = static_cast<std::uint32_t>(offset);
    // The extra byte is for the terminator: three characters still fit at four bytes before the
    // end. Only the end of the record is checked, so the caller has to keep the text within its
    // own field.
    if (static_cast<std::uint64_t>(text.size()) + at + 1 > kAgentRecordSize)
        throw std::runtime_error("Front end: profile string store past the agent record");
    std::copy(text.begin(), text.end(), agent_.data.record.begin() + at);
    agent_.data.record[at + text.size()] = 0;
    if (at == kUniverseName)
        note_once("00129360 agent +95c (the universe name, CMDCENTR's Region) = '" + text.substr(0, text.find('\0')) +
                  "'");
}

ProfileLevelContext FrontendSession::level_context() const {
    return ProfileLevelContext{runtime_->level_running != 0, false, runtime_->level_index};
}

std::optional<std::string> FrontendSession::profile_agent_name(std::uint32_t profile) {
    check_agent_profile(profile);
    // The namespace prefix is needed: without it the name would find this member and not the free
    // function. The same holds for the other calls written this way.
    return tovik::profile_agent_name(agent_.data, level_context(), key_text());
}

std::optional<std::string> FrontendSession::profile_rank_string(std::uint32_t profile) {
    check_agent_profile(profile);
    return rank_text(agent_.data);
}

std::optional<std::string> FrontendSession::rank_text(const AgentData& agent) {
    return tovik::profile_rank_string(agent, level_context(), key_text(), services_.boot->registries,
                                      [](std::size_t row) { return rank_row_key(row); });
}

// A missing text service is reported when a text is asked for, not when the lookup is made. A key
// without text gives an empty string. The lookup holds this session's pointer and must not outlive
// it.
ProfileTextLookup FrontendSession::key_text() {
    return [this](std::string_view key) -> std::string {
        if (!services_.text_for_key)
            raise_not_hosted(0x003fdb50, "the string table's text of '" + std::string(key) + "'");
        return services_.text_for_key(std::string(key)).value_or(std::string());
    };
}

std::int32_t FrontendSession::profile_clp(std::uint32_t profile) {
    check_agent_profile(profile);
    return tovik::profile_clp(agent_.data, agent_.state.award_lists, services_.boot->registries);
}

bool FrontendSession::profile_flag(std::uint32_t profile, const std::string& name) {
    check_agent_profile(profile);
    return tovik::profile_flag(agent_.data, services_.boot->registries, services_.boot->pool, name);
}

std::string FrontendSession::profile_lookup(std::uint32_t profile, const std::string& key) {
    check_agent_profile(profile);
    return level_key(key);
}

// Passes a default level context, where profile_agent_name() passes that of the running level. The
// argument is ignored.
std::string FrontendSession::agent_name(std::int32_t) {
    return tovik::profile_agent_name(agent_.data, ProfileLevelContext{}, key_text());
}

// Statistics run from 0 to 30; other numbers answer 0 and never reach the record.
std::int32_t FrontendSession::agent_statistic(std::int32_t, std::int32_t statistic) {
    return statistic >= 0 && statistic <= 30 ? agent_.data.stat(statistic) : 0;
}

std::string FrontendSession::agent_rank() { return rank_text(agent_.data).value_or(std::string()); }

namespace {

gui::RankRow gui_rank_row(const std::vector<AwardRankRecord>& ranks, std::size_t i) {
    gui::RankRow row;
    row.name_key = ranks[i].name;
    row.clp = ranks[i].value;
    row.number = static_cast<std::int32_t>(i);
    return row;
}

}  // namespace

gui::RankRow FrontendSession::agent_rank_row(std::uint32_t profile) {
    check_agent_profile(profile);
    const std::uint32_t word = read_le32(agent_.data, kRankWord);
    const auto& ranks = services_.boot->registries.ranks;
    // Turns the stored key back into a row by comparing it with each row's key: 0x1000048 matches
    // row 2. A word that matches none, such as one between two keys, is raised as an error.
    for (std::size_t i = 0; i < ranks.size(); ++i)
        if (rank_row_key(i) == word) return gui_rank_row(ranks, i);
    raise_not_hosted(0x0045fb40, "a +b50 that is no rank row");
}

std::vector<gui::RankRow> FrontendSession::rank_registry() {
    const auto& ranks = services_.boot->registries.ranks;
    std::vector<gui::RankRow> rows;
    for (std::size_t i = 0; i < ranks.size(); ++i) rows.push_back(gui_rank_row(ranks, i));
    return rows;
}

std::vector<gui::DossierRow> FrontendSession::dossier_registry() {
    std::vector<gui::DossierRow> rows;
    for (const AwardRankRecord& entry : services_.boot->registries.dossiers) {
        gui::DossierRow row;
        row.name_key = entry.name.value_or("");
        // The text is a fixed array that ends at its first zero, or at its full length if it has
        // none. Without a text the key stays empty, but the row is still added so that positions
        // match the registry.
        if (entry.text_present)
            row.text_key.assign(entry.text.data(), std::find(entry.text.begin(), entry.text.end(), '\0'));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int32_t FrontendSession::agent_statistic_word(std::uint32_t profile, std::int32_t statistic) {
    check_agent_profile(profile);
    // Only the low byte counts, so 261 reads statistic 5 and -1 becomes 255 and answers 0.
    // agent_statistic() tests the full number instead and answers 0 for 261.
    const std::uint8_t index = static_cast<std::uint8_t>(statistic & 0xFF);
    if (index >= 31) return 0;
    return agent_.data.stat(index);
}

// Returns the full block from the agent state, not the compact form that store_appearance() writes
// into the record.
gui::AppearanceBlock FrontendSession::agent_appearance(std::uint32_t profile) {
    check_agent_profile(profile);
    return agent_.state.appearance;
}

}  // namespace tovik
