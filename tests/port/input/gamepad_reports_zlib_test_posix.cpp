// The Bluetooth output reports' checksum beside zlib's crc32.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "gamepad_reports.h"

namespace tovik {
namespace {

TEST(GamepadReportsZlib, BluetoothChecksumIsZlibsCrc32) {
    std::mt19937 rng(99);
    for (int i = 0; i < 1000; ++i) {
        const auto model = i % 2 ? PadModel::Sorvane4 : PadModel::Meridex;
        const auto small = static_cast<std::uint8_t>(rng() % 2);
        const auto large = static_cast<std::uint8_t>(rng() % 256);
        const std::vector<std::uint8_t> r = build_pad_output_report(model, true, 0, small, large);
        ASSERT_EQ(r.size(), 78u);
        // 0xA2 counts towards the checksum but isn't part of the report, so it goes in front of
        // the 74 bytes before the stored value.
        std::vector<std::uint8_t> covered = {0xA2};
        covered.insert(covered.end(), r.begin(), r.begin() + 74);
        const uLong expected = crc32(0L, covered.data(), static_cast<uInt>(covered.size()));
        // Stored lowest byte first. The top byte is widened before its shift, as 0x80 or more
        // moved up 24 bits doesn't fit an int.
        const std::uint32_t stored = r[74] | r[75] << 8 | r[76] << 16 | std::uint32_t(r[77]) << 24;
        ASSERT_EQ(stored, expected);
    }
}

}  // namespace
}  // namespace tovik
