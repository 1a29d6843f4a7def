// The agents of a network game: the session's own for the local client and
// one record for every other client slot, the wire form play sends and
// receives, the debrief and SCORES views of every player and the start of a
// level on the local agent.

#include <stdexcept>

#include "agent_data_codec.h"
#include "agent_parts_filter.h"
#include "agent_refill.h"
#include "frontend_session.h"

namespace tovik {

namespace {

// The statistics run from 0x08 up to but not including 0xC4, which is 188 bytes, the size of the
// live array that scores_row takes. The two bounds and that array have to change together.
constexpr std::size_t kStatistics = 0x08;
constexpr std::size_t kStatisticsEnd = 0xC4;
// The word holds the bits of a float, so it is copied as a word and not converted.
constexpr std::size_t kLevelTime = 0xD4;
// Set when the client's agent data was created, loaded or came whole.
constexpr std::size_t kNetworkLoadedFlag = 0xB70;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

}  // namespace

// Finds a client's record: agent_ for the local client, otherwise the network slot. A number above
// 3 throws even before boot, while null means not booted or an empty slot. The session keeps
// ownership of what is returned.
AgentSlot* FrontendSession::agent_data_client(std::uint8_t client) {
    if (client > 3) fail("Front end: AgentData client outside four slots");
    if (!boot_done_) return nullptr;
    if (client == local_client_) return &agent_;
    return network_[client].get();
}

AgentSlot& FrontendSession::debrief_client(std::uint8_t client) {
    AgentSlot* slot = agent_data_client(client);
    // Turns the null answer into an error, so the debrief readers below can use the reference
    // without a test of their own.
    if (!slot) fail("Front end: network debrief agent slot is unavailable");
    return *slot;
}

std::uint8_t FrontendSession::debrief_byte(std::uint8_t client, std::uint32_t offset) {
    if (offset >= kAgentRecordSize) fail("Front end: network debrief byte past AgentData");
    return debrief_client(client).data.record[offset];
}

std::uint32_t FrontendSession::debrief_word(std::uint8_t client, std::uint32_t offset) {
    // The bound subtracts from the constant because adding 4 to an offset such as 0xFFFFFFFC would
    // wrap to 0 and pass. The last word accepted begins 4 bytes before the record's end.
    if (offset % 4 != 0 || offset > kAgentRecordSize - 4) fail("Front end: bad network debrief AgentData word offset");
    return static_cast<std::uint32_t>(debrief_client(client).data.word(offset));
}

std::int32_t FrontendSession::network_debrief_statistic(std::int32_t client, std::int32_t statistic) {
    // The unsigned cast lets one test cover both ends: -1 becomes 0xFFFFFFFF and is refused along
    // with 31, leaving 0 to 30.
    if (static_cast<std::uint32_t>(statistic) > 30) fail("Front end: network debrief statistic outside AgentData");
    return debrief_client(static_cast<std::uint8_t>(client & 0xFF)).data.stat(statistic);
}

std::optional<std::string> FrontendSession::client_rank_string(std::uint8_t client) {
    AgentSlot* slot = agent_data_client(client);
    if (!slot) return std::nullopt;
    return rank_text(slot->data);
}

std::vector<std::uint8_t> FrontendSession::encode_agent_data(std::uint8_t kind, std::uint8_t value) {
    if (!boot_done_) fail("Front end: AgentData not constructed before network encode");
    // The namespace has to be spelled out, since the method of the same name hides the free
    // function here.
    return tovik::encode_agent_data(local_client_, kind, value, agent_.data, agent_.state);
}

void FrontendSession::receive_network_agent_data(std::span<const std::uint8_t> message,
                                                 const std::function<void(std::uint8_t)>& received) {
    if (!boot_done_) fail("Front end: AgentData not constructed before network receive");
    if (message.empty() || message[0] >= 4) fail("Front end: network AgentData client outside four slots");
    const std::uint8_t client = message[0];
    AgentSlot* slot = client == local_client_ ? &agent_ : network_[client].get();
    if (!slot) fail("Front end: network AgentData slot is unavailable");
    // The word at 0xC8 is read from the record as it stood before this message. A negative value
    // is raised to 0 first, because widening -1 to size_t would give an enormous number.
    const AgentDataUpdate update =
        decode_agent_data(message, static_cast<std::size_t>(std::max(slot->data.word(0xC8), 0)));
    const ProfileAwards& awards = *services_.boot;
    // Each row is turned into a number 36 apart from the next: row 2 gives 0x1000000 + 72, or
    // 0x1000048.
    const AgentRefillHost host = profile_refill_host(
        awards, [](std::uint64_t row) { return static_cast<std::uint32_t>(0x1000000 + 36 * row); }, nullptr,
        std::nullopt);
    bool updated = false;
    apply_agent_data_update(update, slot->data, slot->state, awards.tables, host, updated);
    // A whole record marks the client's agent data loaded: the hand-off
    // cleared the mark, so a shared ending waits for the record each client
    // sends at its level's end.
    if (updated && update.kind == 0) slot->data.record[kNetworkLoadedFlag] = 1;
    // Messages whose second byte is not 0 have been applied by now and end here; the size test
    // keeps a one-byte message from being read past its end.
    if (message.size() < 2 || message[1] != 0) return;
    if (received) received(client);
    // Client 0's level time is taken over by the other clients. This comes after the callback,
    // which therefore still sees the local record's earlier time.
    if (client == 0 && local_client_ != 0) agent_.data.set_word(kLevelTime, slot->data.word(kLevelTime));
}

std::optional<ScoresRow> FrontendSession::scores_row(std::uint32_t player, bool network_id,
                                                     const std::array<std::uint8_t, 188>* live) {
    std::uint32_t client = local_client_;
    if (network_id) {
        // The client sits one higher in the id's top byte, with the highest bit masked off:
        // 0x02000005 gives 2 and so client 1. Zero names no client and leaves the local one
        // chosen.
        const std::uint32_t encoded = (player >> 24) & 0x7F;
        if (encoded > 4) fail("Front end: SCORES player id encodes a client outside four slots");
        if (encoded != 0) client = encoded - 1;
    }
    if (client >= 4) fail("Front end: AgentData client outside four slots");
    AgentSlot* slot = agent_data_client(static_cast<std::uint8_t>(client));
    if (!slot) return std::nullopt;
    ScoresRow row;
    row.client = static_cast<std::uint8_t>(client);
    row.loaded = slot->data.record[kNetworkLoadedFlag] != 0 ? 1 : 0;
    row.name = tovik::profile_agent_name(slot->data, ProfileLevelContext{}, key_text());
    // The live statistics belong to the local client alone. Other players' rows come from their
    // slot's record, so they are as recent as the last data received.
    if (live && client == local_client_)
        row.statistics = *live;
    else
        std::copy(slot->data.record.begin() + kStatistics, slot->data.record.begin() + kStatisticsEnd,
                  row.statistics.begin());
    row.present = 1;
    return row;
}

void FrontendSession::set_local_client(std::uint8_t client) {
    if (client > 3) fail("Front end: local AgentData client outside four slots");
    if (client == local_client_) return;
    if (!boot_done_) {
        local_client_ = client;
        return;
    }
    // After boot the local client's own network slot must be empty, as agent_ stands for it. Going
    // from client 0 to 2 moves the record of slot 2 into slot 0 and leaves slot 2 empty, while
    // agent_ stays in place and now stands for client 2.
    if (network_[local_client_] || !network_[client]) fail("Front end: AgentData slot mapping is incomplete");
    network_[local_client_] = std::move(network_[client]);
    local_client_ = client;
}

bool FrontendSession::clients_loaded(const std::array<std::uint8_t, 4>& flags) {
    if (!boot_done_) return true;
    for (std::uint8_t c = 0; c < 4; ++c) {
        // Only clients with a nonzero flag are waited for. With local client 0 and flags 1, 1, 0,
        // 0 the answer depends on client 1 alone, and a flagged client without a slot does not
        // hold it up.
        if (c == local_client_ || flags[c] == 0) continue;
        if (network_[c] && network_[c]->data.record[kNetworkLoadedFlag] == 0) return false;
    }
    return true;
}

bool FrontendSession::all_remote_records_final(const std::array<std::uint8_t, 4>& present) {
    // Without shared endings there is nothing to wait for, so the answer is true at once.
    return !shared_endings_ || clients_loaded(present);
}

void FrontendSession::clear_other_loaded_flags() {
    if (!boot_done_) return;
    for (std::uint8_t c = 0; c < 4; ++c)
        if (c != local_client_ && network_[c]) network_[c]->data.record[kNetworkLoadedFlag] = 0;
}

void FrontendSession::other_players_reset(std::int32_t) {
    clear_other_loaded_flags();
    note_once("0012ee30 other players' +b70 cleared");
}

void FrontendSession::start_agent_level() {
    AgentData& r = agent_.data;
    // These 52 bytes are cleared before the refill and the 32 bytes from 0xA4 after it, so what
    // the refill writes in the first range stays and what it writes in the second is dropped.
    std::fill(r.record.begin() + 0x50, r.record.begin() + 0x84, 0);
    refill_agent(r, agent_.state, services_.boot->tables, true, true, refill_host());
    std::fill(r.record.begin() + 0xA4, r.record.begin() + 0xC4, 0);
    // Copies the 36 bytes as the refill left them, so this has to follow it. The source ends at
    // 0xB2C, just where the copy begins, so the ranges do not overlap.
    std::copy_n(r.record.begin() + 0xB08, 36, r.record.begin() + 0xB2C);
    r.record[kNetworkLoadedFlag] = 1;
    r.record[0xB71] = 0;
    r.set_word(0xB54, r.word(0xB50));
    r.set_word(kLevelTime, static_cast<std::int32_t>(0xBF800000U));  // -1.0f
    note_once("00335d50 agent level start " + flow_.level_name);
}

void FrontendSession::end_agent_level(std::uint32_t completed, const std::function<float()>& mission_clock,
                                      const std::vector<std::string>& part_names) {
    const ProfileAwards& awards = *services_.boot;
    AgentLevelResult request;
    request.level_name = flow_.level_name;
    request.success = completed != 0;
    // The resume word's low byte picks the level's second time limit.
    request.mode = (flow_.resume_word & 0xFF) != 0;
    std::size_t locked_count = 0;
    AgentEndLevelHost host;
    host.mission_clock = mission_clock;
    const AgentRefillHost refill = refill_host();
    // The hooks hold references to locals of this method, so the host must not be kept beyond this
    // call.
    host.refill = [&](AgentData& record, AgentLoadState& state) {
        refill_agent(record, state, awards.tables, false, true, refill);
    };
    host.parts_tail = [&](AgentData&, AgentLoadState& state) {
        const std::vector<std::int32_t> locked = agent_locked_rows();
        locked_count = locked.size();
        std::vector<std::string> names;
        names.reserve(locked.size());
        // The at() call throws for a row outside the parts table, and a negative row becomes a
        // huge index and throws too.
        for (const std::int32_t row : locked) names.push_back(awards.parts.at(static_cast<std::size_t>(row)).name);
        settle_patch_textures(state.appearance.data(), state.appearance.size(), names, part_names);
    };
    tovik::end_agent_level(agent_.data, agent_.state, awards.tables, request, host);
    // Read after the level's end has been applied, so the note shows the resulting values; the
    // locked count stays 0 if the parts hook was not run.
    const AgentData& r = agent_.data;
    note_once("00335830 agent end level " + flow_.level_name + " completed " + std::to_string(completed) + " (+b71 " +
              std::to_string(unsigned{r.record[0xB71]}) + ", 00332500 locked parts " + std::to_string(locked_count) +
              ", +b6c " + std::to_string(r.word(0xB6C)) + ", +b68 " + std::to_string(unsigned{r.record[0xB68]}) + ")");
}

}  // namespace tovik
