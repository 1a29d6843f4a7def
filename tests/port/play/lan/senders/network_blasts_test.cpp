#include "network_blasts.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <sstream>

#include "lan_net_received.h"

namespace network_blasts_test {
namespace {

using tovik::lan::LanNetCore;

// A peer's blast whose centre holds a NaN or an infinity is dropped with
// its line, before the level looks for its source or sets anything off.
TEST(NetworkBlasts, APeersBlastWithoutAFiniteCentreIsDroppedWithItsLine) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (std::size_t word = 2; word < 5; ++word)
        for (const float value : bad) {
            SCOPED_TRACE(word);
            std::ostringstream out;
            tovik::play::netbind::NetworkBlastWorld world;
            world.out = &out;
            tovik::lan::RemoteBlast blast;
            blast.words = {0x00E00005u, 100u, std::bit_cast<std::uint32_t>(1.0f),
                           std::bit_cast<std::uint32_t>(2.0f), std::bit_cast<std::uint32_t>(0.5f)};
            blast.words[word] = std::bit_cast<std::uint32_t>(value);
            tovik::play::netbind::receive_network_blast(world, blast);
            EXPECT_EQ(out.str(), "LAN: ID22 blast from 0x00e00005 dropped: its centre is not a finite point\n");
        }
}

}  // namespace
}  // namespace network_blasts_test
