/*
 * Reads .COL words and to-hit settings out of their raw storage, and forwards NPC figure vectors
 * to the LAN core's level network.
 */
#include "play_session_callbacks.h"

#include <bit>
#include <stdexcept>
#include <variant>

#include "lan_net_core.h"
#include "script_value.h"
#include "lan_net_level_network.h"

namespace tovik::play {

// Subtracting avoids overflow for huge offsets: in 10 bytes, offset 6 passes and 7 throws. Bytes
// combine lowest first, so 78 56 34 12 gives 0x12345678.
std::uint32_t read_col_word(std::span<const std::uint8_t> col, std::uint64_t offset) {
    if (offset > col.size() || col.size() - offset < 4) {
        throw std::runtime_error("00231ec0: the .COL word at " + std::to_string(offset) +
                                 " lies past the end of the file");
    }
    const auto at = static_cast<std::size_t>(offset);
    return std::uint32_t{col[at]} | std::uint32_t{col[at + 1]} << 8 | std::uint32_t{col[at + 2]} << 16 |
           std::uint32_t{col[at + 3]} << 24;
}

float read_tohit_setting(EngineStruct& settings, const std::string& name) {
    // The field stores the float's bits; another value type throws.
    return std::bit_cast<float>(std::get<std::uint32_t>(settings.field(name).value));
}

void forward_npc_figure_vector(lan::LanNetCore& core, std::uint32_t key, std::uint8_t in_terrain,
                               const std::array<float, 4>& values) {
    // The fourth component is always sent as zero, whatever the caller passed.
    core.level_network().run_npc_figure_routine(key, in_terrain, {values[0], values[1], values[2], 0.0f});
}

std::array<float, 14> read_tohit_settings(EngineStruct& settings) {
    std::array<float, 14> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = read_tohit_setting(settings, kToHitSettingNames[i]);
    return values;
}

}  // namespace tovik::play
