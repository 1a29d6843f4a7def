/*
 * Reads a saved agent out of a buffer into the record and its load state, with the layout chosen
 * by the version word at the start. load_agent_profile works out the file name, resets the
 * profile, lets the host fill the buffer and hands it to read_agent_stream; an error thrown there
 * becomes status 2 after another reset. read_agent_stream writes into the caller's objects as it
 * goes and sets the loaded mark at its end. StreamReader carries the position through the body, so
 * a field must be consumed even when its value is not kept.
 */
#include "agent_load.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "agent_profile.h"
#include "binary_reader.h"
#include "host_slot.h"

namespace tovik {
namespace {

constexpr std::size_t kAgentLoadStatistics = 8;
constexpr std::size_t kAgentLoadObjectiveSetA = 132;
constexpr std::size_t kZiriCount = 216;
constexpr std::size_t kZiriEntries = 220;
// 220 + 2000 = 2220, so the entries end exactly where the name begins.
constexpr std::size_t kZiriBytes = 2000;
constexpr std::size_t kAgentLoadName = 2220;
constexpr std::size_t kAgentLoadSecondField = 2236;
constexpr std::size_t kAgentLoadThirdField = 2252;
constexpr std::size_t kStringEnd = 2468;
constexpr std::size_t kVersionTenBlock = 2472;
constexpr std::size_t kLoadedMark = 2928;
constexpr std::size_t kChangedMark = 2930;
constexpr std::size_t kVersion13Byte = 2920;
constexpr std::size_t kCountedStringLimit = 128;

[[noreturn]] void agent_load_fail(const std::string& reason) {
    throw std::runtime_error("Agent load: " + reason);
}

class StreamReader {
public:
    StreamReader(std::span<const std::uint8_t> stream, std::size_t at) : stream_(stream), at_(at) {}

    std::span<const std::uint8_t> bytes(std::size_t count) {
        // The min keeps the unsigned subtraction from wrapping when the position lies past the
        // end; the second test then refuses even a read of zero bytes.
        if (count > stream_.size() - std::min(at_, stream_.size()) || at_ > stream_.size())
            agent_load_fail("the stream overruns the 0x4e20 buffer");
        const auto out = stream_.subspan(at_, count);
        at_ += count;
        return out;
    }
    std::uint32_t word() { return read_u32_at(bytes(4), 0); }
    // Copies the bytes as they are. The stream side alone is checked, so offset and count must fit
    // the record.
    void into(AgentData& record, std::size_t offset, std::size_t count) {
        const auto b = bytes(count);
        std::copy(b.begin(), b.end(), record.record.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::size_t position() const { return at_; }

private:
    std::span<const std::uint8_t> stream_;
    std::size_t at_;
};

// The text up to and including its first NUL, stored at `offset`.
void store_string(AgentData& record, std::size_t offset, std::span<const std::uint8_t> bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (nul == bytes.end()) agent_load_fail("a string has no NUL in the bytes it was copied from");
    const auto length = static_cast<std::size_t>(nul - bytes.begin()) + 1;
    if (offset + length > kStringEnd)
        agent_load_fail("a string overruns the appearance pointer +9a4");
    // Bytes after the NUL are not copied, so the record keeps what it held there.
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
              record.record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A length word, the text, then padding to a multiple of four. A length of 0 is refused, since the
// text must contain its NUL.
void counted_string(StreamReader& in, AgentData& record, std::size_t offset) {
    const std::uint32_t length = in.word();
    if (length > kCountedStringLimit)
        agent_load_fail("a string length overruns the 0052fe00 scratch");
    const auto bytes = in.bytes(length);
    // Length 5 skips 3 bytes and length 8 skips none; the outer % 4 turns a padding of 4 into 0.
    in.bytes((4 - length % 4) % 4);
    store_string(record, offset, bytes);
}

// Consumes the whole field even when the text ends early, which keeps the next read aligned with
// the layout.
void fixed_string(StreamReader& in, AgentData& record, std::size_t offset, std::size_t size) {
    store_string(record, offset, in.bytes(size));
}

void clear_ziri(AgentData& record) {
    record.set_word(kZiriCount, 0);
    std::fill_n(record.record.begin() + kZiriEntries, kZiriBytes, std::uint8_t{0});
}

void agent_load_put_word(AgentData& record, std::size_t offset, std::uint32_t value) {
    record.set_word(offset, static_cast<std::int32_t>(value));
}

}  // namespace

AgentLoadResult read_agent_stream(std::span<std::uint8_t> stream, AgentData& record,
                                  std::int32_t slot, AgentLoadState& state) {
    AgentLoadResult result;
    StreamReader header(stream, 0);
    // Read as signed, so a word with its top bit set counts as a version below 4.
    const auto version = static_cast<std::int32_t>(header.word());
    std::size_t start = 4;
    if (version >= 12) {
        header.bytes(4);  // the whole header lies inside the buffer
        // Works on the buffer in place and must run before the body is read. The XOR check of
        // version 17 also sees the buffer as it is after this call.
        agent_save_cipher(stream, kAgentSaveKey);
        start = 8;
    }
    StreamReader in(stream, start);
    // 28 bytes are statistics 0 to 6 and 56 bytes are 0 to 13. Later statistics are not in the
    // stream and keep the record's values.
    in.into(record, kAgentLoadStatistics, version <= 10 ? 28 : 56);
    in.into(record, kAgentLoadObjectiveSetA, 32);
    in.into(record, kAgentLoadName, 16);
    in.into(record, kAgentLoadThirdField, 16);
    in.into(record, kAgentLoadSecondField, 16);
    if (version < 16) {
        counted_string(in, record, 2268);
        counted_string(in, record, 2332);
        agent_load_put_word(record, 2460, in.word());
        counted_string(in, record, 2396);
        agent_load_put_word(record, 2464, in.word());
    } else {
        fixed_string(in, record, 2268, 64);
        fixed_string(in, record, 2332, 128);
        agent_load_put_word(record, 2460, in.word());
        fixed_string(in, record, 2396, 64);
        agent_load_put_word(record, 2464, in.word());
    }
    // Set for the versions whose stream stops early: below 4 after the strings, version 4 after
    // the appearance.
    bool ended = false;
    if (version < 4) {
        clear_ziri(record);
        ended = true;
    }
    if (!ended) {
        const auto appearance = in.bytes(state.appearance.size());
        std::copy(appearance.begin(), appearance.end(), state.appearance.begin());
        if (version >= 10) in.into(record, kVersionTenBlock, 256);
        if (version == 4) {
            clear_ziri(record);
            ended = true;
        } else if (version == 5) {
            // Version 5 has no count word, yet its entries still follow and are read below.
            record.set_word(kZiriCount, 0);
        } else {
            agent_load_put_word(record, kZiriCount, in.word());
        }
    }
    if (!ended) {
        in.into(record, kZiriEntries, kZiriBytes);
        // The stream gives no level count: one record is read for each element already in
        // level_records, so that list must have its size beforehand.
        if (version >= 8)
            for (AgentLevelRecord& level : state.level_records) {
                const auto b = in.bytes(kAgentLevelRecordSize);
                std::int32_t words[8];
                for (std::size_t i = 0; i < 8; ++i) words[i] = read_i32_at(b, 4 * i);
                level = {words[0], words[1], words[2], words[3],
                         words[4], words[5], words[6], words[7]};
            }
        // A whole word is consumed and its first byte kept.
        if (version >= 13) record.record[kVersion13Byte] = in.bytes(4)[0];
        if (version >= 14) {
            const auto count = static_cast<std::int32_t>(in.word());
            // A negative count is as corrupt as one above 64.
            if (count > 64 || count < 0) {
                result.status = 2;
                result.position = in.position();
                return result;
            }
            // The stream holds a record for each message slot whatever the count, so the unused
            // ones are read and dropped to reach the next field.
            for (std::size_t m = 0; m < state.messages.size(); ++m) {
                const auto b = in.bytes(kAgentExtraRecordSize);
                if (m < static_cast<std::size_t>(count))
                    std::copy(b.begin(), b.end(), state.messages[m].begin());
            }
            state.message_count = count;
        }
        if (version >= 17) {
            // Taken before the check word is read, so the sum covers the words in front of it,
            // from the version word on. Words 5 and 3 would need a check word of 6.
            const std::size_t at = in.position();
            const std::uint32_t stored = in.word();
            std::uint32_t sum = 0;
            StreamReader words(stream, 0);
            for (std::size_t i = 0; i < at / 4; ++i) sum ^= words.word();
            if (sum != stored) {
                result.status = 2;
                result.position = in.position();
                return result;
            }
        }
    }
    result.position = in.position();
    // Reached when no check has refused the stream; slot and marks are written last.
    record.set_word(4, slot);
    record.record[kChangedMark] = 0;
    record.record[kChangedMark + 1] = 0;
    record.record[kLoadedMark] = 1;
    result.status = 0;
    result.version_3_or_later = version >= 3;
    return result;
}

AgentLoadResult load_agent_profile(std::span<std::uint8_t> stream, AgentData& record,
                                   const std::optional<std::string>& agent_name, std::int32_t slot,
                                   AgentLoadState& state, const AgentCardStatus& card,
                                   const AgentCardReader& reader) {
    if (stream.size() != kAgentSaveBufferSize)
        agent_load_fail("the stream overruns the 0x4e20 buffer");
    AgentLoadResult result;
    std::vector<std::uint8_t> name_bytes;
    // The name must be taken before the reset below, as the record may be its source. A given name
    // gets the NUL that the 16-byte field is expected to bring itself.
    if (agent_name) {
        name_bytes.assign(agent_name->begin(), agent_name->end());
        name_bytes.push_back(0);
    } else {
        name_bytes.assign(record.record.begin() + kAgentLoadName,
                          record.record.begin() + kAgentLoadName + 16);
    }
    result.file_name = agent_file_name(name_bytes, slot < 0 ? record.word(4) : slot,
                                       card.naming.named_files, card.naming.char_limit)
                           .value_or("");
    reset_agent_profile(record, state);
    // Status stays 1 and attempted false, but the profile has already been reset. A failed read
    // below differs by leaving attempted true.
    if (card.naming.error != 0 || card.naming.present == 0 || !card.has_agents) return result;
    result.attempted = true;
    if (!host_slot(reader, "AgentCardReader", "read")(result.file_name, stream)) return result;
    state.card_word = card.card_word;
    // Kept aside because the assignment below replaces the whole result, including file_name and
    // attempted.
    const std::string file_name = result.file_name;
    try {
        result = read_agent_stream(stream, record, slot, state);
    } catch (const std::runtime_error&) {
        // The reader's refusals all come from the file's bytes: a damaged
        // save is told as a corrupt card file, and the profile is left as
        // reset, never half loaded.
        reset_agent_profile(record, state);
        result = AgentLoadResult{};
        result.status = 2;
    }
    result.file_name = file_name;
    result.attempted = true;
    return result;
}

}  // namespace tovik
