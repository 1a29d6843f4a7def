/*
 * Builds an agent's save image in a caller's buffer, scrambles it and hands the used part to a
 * writer callback. write_agent_save checks its inputs first, then lays the pieces end to end
 * through StreamFill, whose running offset gives both the span of the check word and the final
 * size. The check word is taken over plain bytes, so a reader has to unscramble before verifying.
 * The header stays plain because the cipher starts from its bytes 4 and 5.
 */
#include "agent_save.h"

#include <algorithm>
#include <stdexcept>

#include "agent_file_names.h"
#include "binary_writer.h"

namespace tovik {

namespace {

constexpr std::size_t kHeaderSize = 8;
// The sum of the fixed pieces written ahead of the level records; resizing any of them moves this
// offset.
constexpr std::size_t kLevelRecordsOffset = 3756;

// Copies pieces into the stream in order; pieces from the level records on
// are checked against the buffer's end.
class StreamFill {
public:
    explicit StreamFill(std::span<std::uint8_t> stream) : stream_(stream) {}

    // Earlier pieces have fixed sizes that fit the buffer size write_agent_save demands, so they
    // go untested. Comparing the piece with the whole buffer first keeps the subtraction from
    // wrapping below zero.
    void bytes(std::span<const std::uint8_t> piece) {
        if (at_ >= kLevelRecordsOffset &&
            (piece.size() > stream_.size() || at_ > stream_.size() - piece.size())) {
            throw std::runtime_error("Agent save: the stream overruns the 0x4e20 buffer");
        }
        std::copy(piece.begin(), piece.end(), stream_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += piece.size();
    }
    void agent(const AgentData& agent, std::size_t begin, std::size_t end) {
        bytes(std::span<const std::uint8_t>(agent.record).subspan(begin, end - begin));
    }
    void u32(std::uint32_t value) {
        std::array<std::uint8_t, 4> le{};
        store_le(le.data(), value, 4);
        bytes(le);
    }
    std::size_t at() const { return at_; }

private:
    std::span<std::uint8_t> stream_;
    std::size_t at_ = 0;
};

void require_size(std::span<const std::uint8_t> piece, std::size_t size, const char* what) {
    if (piece.size() != size) {
        throw std::invalid_argument(std::string("Agent save: the ") + what + " has " +
                                    std::to_string(piece.size()) + " bytes, not " +
                                    std::to_string(size) + ".");
    }
}

}  // namespace

// XOR undoes itself, so a second pass with the same header and key restores the bytes. The addend
// s moves by step after each full run through the key: with bytes 4 and 5 holding 2 and 3 and a
// nine-character key, bytes 8 to 16 use s = 2 and bytes 17 to 25 use s = 5. Sums wrap at 8 bits.
void agent_save_cipher(std::span<std::uint8_t> buffer, std::string_view key) {
    if (buffer.size() < kHeaderSize)
        throw std::runtime_error("Agent save cipher: the buffer is shorter than the header");
    if (key.empty()) throw std::runtime_error("Agent save cipher: empty key");
    std::uint8_t s = buffer[4];
    const std::uint8_t step = buffer[5];
    std::size_t i = 0;
    for (std::size_t at = kHeaderSize; at < buffer.size(); ++at) {
        buffer[at] ^= static_cast<std::uint8_t>(s + static_cast<std::uint8_t>(key[i]));
        if (++i == key.size()) {
            i = 0;
            s = static_cast<std::uint8_t>(s + step);
        }
    }
}

std::optional<std::string> agent_file_name(std::span<const std::uint8_t> name_bytes,
                                           std::int32_t slot, bool named_files,
                                           std::uint32_t char_limit) {
    const auto nul = std::find(name_bytes.begin(), name_bytes.end(), std::uint8_t{0});
    if (nul == name_bytes.end())
        throw std::runtime_error("Agent file name: the name has no terminating NUL");
    const std::string name(name_bytes.begin(), nul);
    return encode_agent_file_name(name, slot, named_files, char_limit);
}

AgentSaveResult write_agent_save(std::span<std::uint8_t> stream, AgentData& agent,
                                 const AgentSaveSources& sources, const AgentCardNaming& naming,
                                 const AgentSaveFileWriter& writer) {
    AgentSaveResult result;
    // An empty name leaves attempted at 0, whereas a card error or absent card returns attempted 1
    // with written 0.
    if (agent.record[kAgentNameOffset] == 0) return result;
    result.attempted = 1;
    if (naming.error != 0 || naming.present == 0) return result;
    const std::int32_t count = std::max(agent.word(kAgentLevelCountOffset), 0);
    // The 64-bit product keeps a huge count from wrapping into a false match.
    if (static_cast<std::uint64_t>(count) * kAgentLevelRecordSize != sources.level_records.size()) {
        throw std::runtime_error("Agent save: level records do not match the agent's +c8 count");
    }
    if (stream.size() != kAgentSaveBufferSize) {
        throw std::invalid_argument("Agent save: the stream buffer is not 0x4e20 bytes.");
    }
    require_size(sources.appearance, kAgentAppearanceBlockSize, "appearance block");
    require_size(sources.default_extra, kAgentExtraRecordSize, "default extra record");
    if (sources.extra_count < 0 ||
        static_cast<std::size_t>(sources.extra_count) > kAgentExtraRecordCount) {
        throw std::invalid_argument("Agent save: " + std::to_string(sources.extra_count) +
                                    " extra records are more than the file's 64.");
    }
    const std::size_t extras = static_cast<std::size_t>(sources.extra_count);
    // first() needs a length within the span, so min lets a short list reach require_size and be
    // reported; records beyond extra_count are ignored.
    require_size(sources.extra_records.first(
                     std::min(sources.extra_records.size(), extras * kAgentExtraRecordSize)),
                 extras * kAgentExtraRecordSize, "extra record list");

    std::fill(stream.begin(), stream.end(), std::uint8_t{0});
    StreamFill fill(stream);
    fill.u32(kAgentSaveVersion);
    fill.u32(sources.seed);
    // The order is the file's layout, not the record's: 2252 to 2268 precedes 2236 to 2252, and
    // 2396 to 2460 goes in twice.
    fill.agent(agent, 8, 64);
    fill.agent(agent, 132, 164);
    fill.agent(agent, 2220, 2236);
    fill.agent(agent, 2252, 2268);
    fill.agent(agent, 2236, 2252);
    fill.agent(agent, 2268, 2332);
    fill.agent(agent, 2332, 2460);
    fill.u32(static_cast<std::uint32_t>(agent.word(2460)));
    fill.agent(agent, 2396, 2460);
    fill.u32(static_cast<std::uint32_t>(agent.word(2464)));
    fill.bytes(sources.appearance);
    fill.agent(agent, 2472, 2728);
    fill.u32(static_cast<std::uint32_t>(agent.word(216)));
    fill.agent(agent, 220, 2220);
    fill.bytes(sources.level_records);
    fill.agent(agent, 2920, 2921);
    // Pads the single byte from 2920 to a full word, as the check loop reads four bytes at a time.
    fill.bytes(std::array<std::uint8_t, 3>{});
    fill.u32(static_cast<std::uint32_t>(extras));
    // Every slot is written, so the size varies with the level count alone: 14776 bytes plus 32
    // per level, which lets 163 levels fit (19992 of 20000).
    for (std::size_t i = 0; i < kAgentExtraRecordCount; ++i) {
        fill.bytes(i < extras ? sources.extra_records.subspan(i * kAgentExtraRecordSize,
                                                              kAgentExtraRecordSize)
                              : sources.default_extra);
    }
    const std::size_t check_at = fill.at();
    std::uint32_t check = 0;
    for (std::size_t at = 0; at < check_at; at += 4) {
        check ^= static_cast<std::uint32_t>(stream[at]) |
                 static_cast<std::uint32_t>(stream[at + 1]) << 8 |
                 static_cast<std::uint32_t>(stream[at + 2]) << 16 |
                 static_cast<std::uint32_t>(stream[at + 3]) << 24;
    }
    fill.u32(check);
    const std::size_t size = fill.at();
    // The zero tail is scrambled too, but the writer gets just the first `size` bytes.
    agent_save_cipher(stream, kAgentSaveKey);

    const std::optional<std::string> name =
        agent_file_name(std::span<const std::uint8_t>(agent.record).subspan(kAgentNameOffset),
                        agent.word(kAgentCardSlotOffset), naming.named_files, naming.char_limit);
    const bool answer = writer ? writer(name.value_or(""), stream.first(size)) : false;
    agent.record[kAgentUnsavedFlag] = 0;
    result.written = answer ? 1 : 0;
    result.writer_answer = answer ? 1 : 0;
    result.size = static_cast<std::uint32_t>(size);
    return result;
}

}  // namespace tovik
