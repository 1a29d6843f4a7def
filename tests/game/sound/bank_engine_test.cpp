/*
 * Checks the engine's 512 KiB memory image and its handle lookup without loading a bank or playing
 * a sound. One test fills two image sections through the constructor and reads them back, then
 * probes byte order, wrapping and section bounds. The other writes a handler record straight into
 * memory and asks the engine to find it and walk its voices.
 */
#include "bank_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "bank_engine_addresses.h"
#include "error_text.h"
#include "nlar_voices.h"

namespace tovik::snd743 {
namespace {

using test::error_of;
namespace map = addresses;

// The engine is built from the members above it, so it must stay last: members are initialized in
// declaration order.
struct ImageEngine {
    audio::NlarVoices voices;
    VolumeState volumes;
    std::vector<std::uint8_t> read_only = std::vector<std::uint8_t>(0x40, 0xaa);
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(0x20, 0x55);
    BankEngine engine{0x1d7f0, read_only, 0x1e1a4, data, voices, volumes};
};

TEST(BankEngine, ImageAndSections) {
    ImageEngine e;
    EXPECT_EQ(e.engine.read_u8(0x1d7f0), 0xaa);
    EXPECT_EQ(e.engine.read_u8(0x1d7f0 + 0x40), 0);
    EXPECT_EQ(e.engine.read_u32(0x1e1a4), 0x55555555u);
    EXPECT_EQ(e.engine.voice_semaphore(), 1);
    EXPECT_EQ(e.engine.child_depth(), 0);

    // Little-endian, unaligned, and wrapping at the end of the image.
    e.engine.write_u32(0x7fffe, 0x11223344);
    EXPECT_EQ(e.engine.read_u8(0x7fffe), 0x44);
    EXPECT_EQ(e.engine.read_u8(0x7ffff), 0x33);
    EXPECT_EQ(e.engine.read_u8(0), 0x22);
    EXPECT_EQ(e.engine.read_u8(1), 0x11);
    EXPECT_EQ(e.engine.read_u32(0xfffffffe), 0x11223344u);  // console addresses are masked
    e.engine.write_u16(0x30001, 0xbeef);
    EXPECT_EQ(e.engine.read_u16(0x30001), 0xbeef);
    EXPECT_EQ(e.engine.read_u32(0x30000), 0x00beef00u);

    audio::NlarVoices voices;
    VolumeState volumes;
    const std::vector<std::uint8_t> bytes(0x100);
    // 0x7ff01 + 0x100 ends one byte beyond 0x80000, and 0x80000 leaves no room even for one byte.
    // Both section arguments must refuse both cases.
    for (auto [address, size] : {std::pair{0x7ff01u, 0x100u}, std::pair{0x80000u, 1u}}) {
        EXPECT_EQ(error_of([&] {
                      BankEngine(address, std::span(bytes.data(), size), 0, {}, voices, volumes);
                  }),
                  "743snd: KMX sections outside the bank engine memory")
            << address;
        EXPECT_EQ(error_of([&] {
                      BankEngine(0, {}, address, std::span(bytes.data(), size), voices, volumes);
                  }),
                  "743snd: KMX sections outside the bank engine memory")
            << address;
    }
    // 0x7ff00 + 0x100 is exactly 0x80000, the largest end that fits.
    EXPECT_NO_THROW(BankEngine(0x7ff00, bytes, 0, {}, voices, volumes));
}

TEST(BankEngine, Handles) {
    ImageEngine e;
    const std::uint32_t slot = 9;
    const std::uint32_t record = map::kHandlerTable + map::handler::kSize * slot;
    // Here 0x85091234: active bit 31, type 5 from bit 24, slot 9 from bit 16 and a 16-bit serial.
    const std::uint32_t handle = 0x80000000u | (5u << 24) | (slot << 16) | 0x1234;
    e.engine.write_u32(record, handle);
    EXPECT_EQ(e.engine.find_handler(handle), record);
    EXPECT_EQ(e.engine.find_handler(handle ^ 1), 0u);  // another serial
    EXPECT_EQ(e.engine.find_handler(0), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
    EXPECT_EQ(e.engine.find_handler(0xffffffffu), 0u);
    // Bits 22 and 23 lie above the six bits that 64 slots need, and each adds code 0x65; the stale
    // serial and the zero handle above added none.
    EXPECT_EQ(e.engine.find_handler(handle | (1u << 22)), 0u);
    EXPECT_EQ(e.engine.find_handler(handle | (1u << 23)), 0u);
    EXPECT_EQ(e.engine.error_codes(), (std::vector<std::int32_t>{0x64, 0x65, 0x65}));
    EXPECT_EQ(e.engine.find_handler((3u << 24) | 0x10), 0u);
    EXPECT_EQ(e.engine.error_codes().size(), 3u);
    EXPECT_EQ(error_of([&] { e.engine.find_handler((4u << 24) | 7); }),
              "743snd 0000dee4 not hosted: a stream handle in the bank engine");

    // The handler's voices, core 0 then core 1.
    e.engine.write_u32(record + map::handler::kVoiceMask, (1u << 3) | (1u << 23));
    e.engine.write_u32(record + map::handler::kVoiceMask + 4, 1u << 0);
    EXPECT_EQ(e.engine.next_handler_voice(record, 0), 3);
    // The search includes its starting voice, so 4 passes over voice 3, and bit 0 of the second
    // mask word is voice 24.
    EXPECT_EQ(e.engine.next_handler_voice(record, 4), 23);
    EXPECT_EQ(e.engine.next_handler_voice(record, 24), 24);
    EXPECT_EQ(e.engine.next_handler_voice(record, 25), -1);
    EXPECT_EQ(e.engine.next_handler_voice(record, 48), -1);
}

}  // namespace
}  // namespace tovik::snd743
