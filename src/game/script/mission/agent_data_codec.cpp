/*
 * Packs an agent record and its level times into a byte packet, unpacks such a packet into an
 * AgentDataUpdate, and writes that update into a receiving record. The packet has no field tags,
 * so encoder and decoder must keep the same field order and widths. The number of levels is not
 * sent either: the encoder takes it from the load state and the decoder from its caller. Encoding
 * and applying address the record through the byte offsets below. Decoding checks the shape of the
 * packet; applying checks a full record against the receiver's award tables before a refill
 * rebuilds the derived fields.
 */
#include "agent_data_codec.h"

#include <algorithm>
#include <stdexcept>

#include "agent_profile.h"
#include "agent_refill.h"
#include "binary_reader.h"

namespace tovik {
namespace {

constexpr std::size_t kStatistics = 8;
// Statistic 14 of the array at 8: 8 + 4 * 14 = 64. The short form sends 17 words from here,
// statistics 14 to 30.
constexpr std::size_t kStatistic14 = 64;
constexpr std::size_t kObjectiveSetA = 132;
constexpr std::size_t kLevelCountWord = 200;
constexpr std::size_t kLevelTime = 212;
constexpr std::size_t kName = 2220;
constexpr std::size_t kNameField = 16;
constexpr std::size_t kSuccess = 2932;

[[noreturn]] void fail(const std::string& reason) {
    throw std::runtime_error("AgentData network codec: " + reason);
}

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void put_word(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A cursor that checks before it moves, so at_ never passes the end and the subtraction in left()
// cannot wrap.
class PacketReader {
public:
    explicit PacketReader(std::span<const std::uint8_t> packet) : packet_(packet) {}

    std::uint8_t byte() {
        if (at_ >= packet_.size()) fail("truncated packet");
        return packet_[at_++];
    }
    std::uint32_t word() {
        return read_u32_at(bytes(4), 0);
    }
    std::size_t left() const { return packet_.size() - at_; }
    std::span<const std::uint8_t> bytes(std::size_t count) {
        if (left() < count) fail("truncated packet");
        const auto out = packet_.subspan(at_, count);
        at_ += count;
        return out;
    }
    void end() const {
        if (at_ != packet_.size()) fail("trailing packet bytes");
    }

private:
    std::span<const std::uint8_t> packet_;
    std::size_t at_ = 0;
};

[[noreturn]] void agent_data_codec_refuse(const std::string& reason) {
    throw std::runtime_error("AgentData network receive: " + reason);
}

constexpr std::size_t kObjectiveSetB = 164;
constexpr std::size_t kSecondField = 2236;
constexpr std::size_t kThirdField = 2252;
constexpr std::size_t kUnlockWords = 2824;
constexpr std::size_t kUnlockCopies = 2860;
constexpr std::size_t kLevelCompleted = 2929;
constexpr std::size_t kRankWord = 2896;
constexpr std::size_t kPreviousRankWord = 2900;
constexpr std::uint32_t kMinusOne = 0xBF800000u;  // -1.0f: the mission clock is asked

}  // namespace

std::vector<std::uint8_t> encode_agent_data(std::uint8_t client, std::uint8_t kind,
                                            std::uint8_t continuing, const AgentData& record,
                                            const AgentLoadState& state) {
    if (client >= kAgentDataClientSlots) fail("client outside four slots");
    std::vector<std::uint8_t> out{client, kind, continuing};
    if (kind != 0) {
        for (std::size_t i = 0; i < 17; ++i)
            put_word(out, static_cast<std::uint32_t>(record.word(kStatistic14 + 4 * i)));
    } else {
        // The receiver splits the packet by its own level count, so a record that disagrees with
        // the list being sent is refused here.
        if (record.word(kLevelCountWord) != static_cast<std::int64_t>(state.level_records.size()))
            fail("+c8 level count differs from state");
        for (std::size_t i = 0; i < 8; ++i)
            put_word(out, static_cast<std::uint32_t>(record.word(kObjectiveSetA + 4 * i)));
        for (std::size_t i = 0; i < 31; ++i)
            put_word(out, static_cast<std::uint32_t>(record.word(kStatistics + 4 * i)));
        for (const AgentLevelRecord& level : state.level_records)
            put_word(out, static_cast<std::uint32_t>(level.best_time_mode0));
        const auto name_begin = record.record.begin() + kName;
        const auto nul = std::find(name_begin, name_begin + kNameField, std::uint8_t{0});
        if (nul == name_begin + kNameField) fail("name lacks NUL in 16 bytes");
        // The length counts the NUL, so it runs from 1 for an empty name to 16 for 15 characters.
        const auto length = static_cast<std::uint16_t>(nul - name_begin + 1);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.insert(out.end(), name_begin, nul + 1);
        put_word(out, static_cast<std::uint32_t>(record.word(kLevelTime)));
        out.push_back(record.record[kSuccess]);
    }
    // A full record takes 166 bytes plus 4 per level plus the name with its NUL: 18 levels and a
    // 16-byte name make 254, and a 19th level would not fit.
    if (out.size() > kAgentDataPacketLimit) fail("stream exceeds 256-byte packet data");
    return out;
}

AgentDataUpdate decode_agent_data(std::span<const std::uint8_t> packet,
                                  std::size_t expected_level_count) {
    if (packet.size() > kAgentDataPacketLimit) fail("stream exceeds 256-byte packet data");
    if (packet.size() < 3) fail("truncated packet");
    PacketReader in(packet);
    AgentDataUpdate update;
    update.client = in.byte();
    if (update.client >= kAgentDataClientSlots) fail("client outside four slots");
    update.kind = in.byte();
    update.continuing = in.byte();
    if (update.kind != 0) {
        // The short form fills this array alone; the full-record fields keep their defaults.
        for (std::int32_t& stat : update.statistics_14_to_30)
            stat = static_cast<std::int32_t>(in.word());
        in.end();
        return update;
    }
    for (std::uint32_t& word : update.objective_set_a) word = in.word();
    for (std::int32_t& stat : update.statistics) stat = static_cast<std::int32_t>(in.word());
    // Dividing the bytes left avoids an overflow in 4 * count and stops the reserve below from
    // allocating for more levels than the packet can hold.
    if (in.left() / 4 < expected_level_count) fail("level records exceed packet");
    update.level_times.reserve(expected_level_count);
    for (std::size_t i = 0; i < expected_level_count; ++i)
        update.level_times.push_back(static_cast<std::int32_t>(in.word()));
    // The low byte is read in its own statement because the two operands of | have no fixed order
    // of evaluation.
    const std::uint16_t low = in.byte();
    const std::uint16_t length = static_cast<std::uint16_t>(low | (in.byte() << 8));
    if (length < 1 || length > kNameField) fail("name length outside 1..16");
    const auto name = in.bytes(length);
    // The first NUL must also be the last byte: a second one, or none, is refused.
    if (std::find(name.begin(), name.end(), std::uint8_t{0}) != name.end() - 1)
        fail("name is not a single NUL-terminated string");
    update.name.assign(name.begin(), name.end() - 1);
    update.level_time_word = in.word();
    update.success = in.byte();
    in.end();
    return update;
}

void apply_agent_data_update(const AgentDataUpdate& update, AgentData& record,
                             AgentLoadState& state, const AwardTables& tables,
                             const AgentRefillHost& refill_host, bool& updated) {
    if (update.client >= kAgentDataClientSlots) agent_data_codec_refuse("client outside four slots");
    // The short form overwrites 17 statistics in place and runs no refill, so load state, tables
    // and hosts stay unused.
    if (update.kind != 0) {
        for (std::size_t i = 0; i < update.statistics_14_to_30.size(); ++i)
            record.set_word(kStatistic14 + 4 * i, update.statistics_14_to_30[i]);
        updated = true;
        return;
    }
    // The negative test comes first because the cast would turn -1 into a huge count. Equal counts
    // give one received time to each level of the tables.
    if (state.level_count < 0 ||
        static_cast<std::size_t>(state.level_count) != tables.levels.size() ||
        update.level_times.size() != tables.levels.size())
        agent_data_codec_refuse("level count differs from receiving registry");
    // refill_agent throws without these services, so their absence is told before any copying.
    if (!refill_host.refill || (!tables.levels.empty() && !refill_host.rank_key))
        agent_data_codec_refuse("AWARDS refill services are unavailable");
    if (update.name.size() >= kNameField || update.name.find('\0') != std::string::npos)
        agent_data_codec_refuse("name does not fit the 16-byte field");

    AgentData next = record;
    AgentLoadState next_state = state;
    // The reset goes first so that the packet's values land on top of it.
    reset_agent_profile(next, next_state);
    next.record[kName] = 0;
    next.record[kSecondField] = 0;
    next.set_word(kThirdField, 0);
    for (std::size_t i = 0; i < 8; ++i)
        next.set_word(kObjectiveSetA + 4 * i, static_cast<std::int32_t>(update.objective_set_a[i]));
    for (std::size_t i = 0; i < 31; ++i) next.set_word(kStatistics + 4 * i, update.statistics[i]);
    for (std::size_t i = 0; i < update.level_times.size(); ++i)
        next_state.level_records.at(i).best_time_mode0 = update.level_times[i];
    std::copy(update.name.begin(), update.name.end(), next.record.begin() + kName);
    next.record[kName + update.name.size()] = 0;
    next.set_word(kLevelTime, static_cast<std::int32_t>(update.level_time_word));
    next.record[kSuccess] = update.success != 0 ? 1 : 0;
    if (update.continuing != 0) {
        // No recount: statistics 14 to 17 arrived in the packet and would be overwritten by one.
        refill_agent(next, next_state, tables, false, false, refill_host);
    } else {
        // Cleared before the refill, so a rating based on one of these statistics is judged at
        // zero.
        for (std::size_t s = 18; s <= 30; ++s) next.set_word(kStatistics + 4 * s, 0);
        refill_agent(next, next_state, tables, true, false, refill_host);
        for (std::size_t i = 0; i < 8; ++i) next.set_word(kObjectiveSetB + 4 * i, 0);
        // Copies the nine words at 2824 to 2859 onto 2860 to 2895, just below the rank word. It
        // has to follow the refill, which rebuilds the source words.
        std::copy(next.record.begin() + kUnlockWords, next.record.begin() + kUnlockCopies,
                  next.record.begin() + kUnlockCopies);
        next.record[kLevelCompleted] = 0;
        // Read after the refill, which may have stored a new rank word.
        next.set_word(kPreviousRankWord, next.word(kRankWord));
        // A negative time makes end_agent_level fetch the clock and store its value here.
        next.set_word(kLevelTime, static_cast<std::int32_t>(kMinusOne));
    }
    record = std::move(next);
    state = std::move(next_state);
    updated = true;
}

}  // namespace tovik
