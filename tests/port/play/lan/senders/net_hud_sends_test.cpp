#include "net_hud_sends.h"
#include "lan_net_received.h"
#include "lan_net_typed_receives_takes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "play_lan_fixture.h"
#include "received_world_messages.h"
#include "lan_net_typed_receives.h"

namespace net_hud_sends_test {

using tovik::lan::LanNetCore;
using tovik::play_lan_test::PeerCores;
using Message = tovik::MissionScriptHost::NetHudMessage;

std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Sent at once while the HUD side is ready; a callout's extras travel in
// the words of the callout record and come back as the same message.
TEST(NetHudSends, CalloutsAndObjectNoticesTravelWhole) {
    PeerCores cores;
    std::ostringstream lines;
    tovik::play::NetHudSends sends;
    sends.core = cores.sender.core.get();
    sends.run_or_defer = [](std::function<void()> call) { call(); };
    sends.out = &lines;

    Message callout;
    callout.kind = 1;
    callout.clear = true;
    callout.id = 4;
    callout.slot = 2;
    callout.number = -3.0f;
    callout.extra = 9;
    callout.first_flag = true;
    tovik::play::receive_net_hud_message(sends, callout);
    Message notice;
    notice.kind = 3;
    notice.id = 5;
    tovik::play::receive_net_hud_message(sends, notice);
    // Without the play's texts the label key has no identifier.
    EXPECT_EQ(lines.str(), "LAN (134on3): NetCalloutMsg sent: clear object 4 key (null) = -1\n");
    ASSERT_EQ(cores.sent.size(), 2u);
    EXPECT_EQ(cores.sent[0].bytes.size(), 32u);
    EXPECT_EQ(word_at(cores.sent[0].bytes, 12), 0xFFFFFFFFu);
    EXPECT_EQ(word_at(cores.sent[0].bytes, 16), 4u);

    EXPECT_EQ(cores.deliver(cores.sent[0].bytes, 0x002C50E0), 32u);
    const std::vector<tovik::lan::RemoteCallout> received = cores.receiver.core->typed_receives().take_received_callouts();
    ASSERT_EQ(received.size(), 1u);
    const tovik::lan::RemoteCallout& r = received[0];
    Message back = tovik::play::callout_hud_message(r.clear, r.words[1], r.words[2], r.words[3],
                                                    r.words[4], r.style_a, r.style_b);
    EXPECT_EQ(back, callout);
    // The object notice is the HUD objective notice's own small message.
    EXPECT_EQ(word_at(cores.sent[1].bytes, 8), 5u);
}

}  // namespace net_hud_sends_test
