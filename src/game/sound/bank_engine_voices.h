#pragma once
// Small helpers the bank engine's play path and tick share: where a voice's
// record lies, how a voice names its processor entries, and the per-core
// voice masks.

#include <cstdint>

#include "bank_engine.h"
#include "bank_engine_addresses.h"

namespace tovik::snd743::voices {

inline constexpr std::uint32_t kCallbackRoutine = 0x6ad4;

// A pan in degrees brought into 0..359.
inline std::int32_t wrap_degrees(std::int32_t pan) {
    pan %= 360;
    return pan < 0 ? pan + 360 : pan;
}

// A 32-bit product as the console's multiply leaves it.
inline std::int32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

inline std::uint32_t record(std::int32_t v) {
    return addresses::kVoiceTable + addresses::voice::kSize * static_cast<std::uint32_t>(v);
}

inline std::uint32_t core(std::int32_t v) {
    return static_cast<std::uint32_t>(v) / 24;
}

inline std::uint32_t bit(std::int32_t v) {
    return 1u << (static_cast<std::uint32_t>(v) % 24);
}

// The processor entry of voice register `number`.
inline std::uint16_t entry(std::uint32_t number, std::int32_t v) {
    return static_cast<std::uint16_t>(number * 256 + (static_cast<std::uint32_t>(v) % 24) * 2 +
                                      core(v));
}

// A core-wide switch entry.
inline std::uint16_t switch_entry(std::uint32_t number, std::uint32_t core_number) {
    return static_cast<std::uint16_t>(number * 256 + core_number);
}

inline bool mask_has(const BankEngine& e, std::uint32_t pair, std::int32_t v) {
    return (e.read_u32(pair + 4 * core(v)) & bit(v)) != 0;
}

inline void mask_set(BankEngine& e, std::uint32_t pair, std::int32_t v, bool on) {
    const std::uint32_t word = pair + 4 * core(v);
    e.write_u32(word, on ? e.read_u32(word) | bit(v) : e.read_u32(word) & ~bit(v));
}

}  // namespace tovik::snd743::voices
