/*
 * Reads and writes little-endian 32-bit words at byte offsets in the agent record, independent of
 * the machine's own byte order when reading; stat() goes through word() and shares its range
 * check.
 */
#include "agent_data.h"

#include <stdexcept>
#include <string>

#include "binary_writer.h"

namespace tovik {

std::int32_t AgentData::word(std::size_t offset) const {
    // The last accepted offset is 2932. Subtracting from the size, not adding to the offset, keeps
    // a huge offset from wrapping past the check.
    if (offset > record.size() - 4)
        throw std::out_of_range("Agent record word +" + std::to_string(offset) +
                                " lies past the 2936-byte record.");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(record[offset]) |
                                     (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
                                     (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
                                     (static_cast<std::uint32_t>(record[offset + 3]) << 24));
}

void AgentData::set_word(std::size_t offset, std::int32_t value) {
    if (offset > record.size() - 4)
        throw std::out_of_range("Agent record word +" + std::to_string(offset) +
                                " lies past the 2936-byte record.");
    put_u32_at(record, offset, static_cast<std::uint32_t>(value));
}

std::int32_t AgentData::stat(int i) const {
    // Statistic 3 is the word at offset 20.
    return word(8 + 4 * static_cast<std::size_t>(i));
}

}  // namespace tovik
