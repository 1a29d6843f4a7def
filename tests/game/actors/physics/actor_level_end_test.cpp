/*
 * Checks the random delay of timed events and the way a level end runs from request to conclusion.
 * A request normally starts a fade on the shared ActorFader; once that has run out finish_fade
 * moves the state to kLevelEnded, and conclude then reports the result once. Kind 3 goes to
 * kLevelEnded without a fade. Remote counts the messages that multiplayer requests send through
 * the host.
 */
#include "actor_level_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_level_end_test {

using test::error_of;

TEST(TimedEventDelay, RangeByKind) {
    struct Case {
        std::uint8_t kind;
        std::uint32_t random;
        std::int32_t delay;
    };
    // The draw is scaled linearly over the range and both ends are reachable. Half of 2^31 gives
    // 70 + 30 / 2 = 85 for kind 0 and 20 + 20 / 2 = 30 for kind 1.
    for (const Case& c :
         {Case{0, 0, 70}, Case{0, 0x7FFFFFFF, 100}, Case{1, 0, 20}, Case{1, 0x7FFFFFFF, 40},
          Case{0, 0x40000000, 85}, Case{1, 0x40000000, 30}}) {
        const auto [kind, delay] = timed_event_delay(c.kind, c.random);
        EXPECT_EQ(kind, c.kind);
        // The cast prints the kind as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(delay, c.delay) << int(c.kind) << " " << c.random;
    }
    // The first value past the accepted range, one above the 0x7FFFFFFF that gives 100.
    EXPECT_EQ(error_of([] { timed_event_delay(0, 0x80000000u); }),
              "Actor timed event: RNG value outside 0..2^31-1");
    EXPECT_EQ(error_of([] { timed_event_delay(2, 0); }), "Actor timed event: unknown kind");
}

struct Remote {
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> kinds;
    int sent = 0;
    // The callbacks write through this, so the Remote must outlive the host and any copy of it.
    ActorLevelEndHost host(std::uint8_t side) {
        ActorLevelEndHost h;
        h.host_side = side;
        h.send_end_level = [this] { ++sent; };
        h.notify_remote_slots = [this](std::uint8_t code, std::uint8_t kind, bool) {
            codes.push_back(code);
            kinds.push_back(kind);
        };
        return h;
    }
};

TEST(LevelEnd, FadeThenFinalState) {
    for (bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer);
        Remote remote;
        const ActorLevelEndHost host = remote.host(1);
        ActorLevelEndState s;
        s.state = 15;
        std::vector<bool> heard;
        // Called on repeated requests too, which is why two entries are expected after the second
        // one.
        s.listener = [&](bool local) { heard.push_back(local); };
        ActorFader fader;
        EXPECT_EQ(s.request(0, fader, multiplayer, &host), 0x0101);
        EXPECT_EQ(s.state, kLevelEnding);
        EXPECT_EQ(s.previous_state, 15);
        EXPECT_EQ(fader.duration, 1.0f);
        // A second request during the fade changes neither the fade nor the
        // previous state.
        fader.step(0.5f);
        // Restarting the fade would reset this value, so it must be unchanged after the second
        // request.
        const float elapsed = fader.elapsed;
        EXPECT_EQ(s.request(0, fader, multiplayer, &host), 0);
        EXPECT_EQ(fader.elapsed, elapsed);
        EXPECT_EQ(s.previous_state, 15);
        EXPECT_EQ(s.request_count, 2);
        EXPECT_EQ(heard, (std::vector<bool>{true, true}));
        EXPECT_FALSE(s.finish_fade(fader, true));  // still fading
        while (fader.duration != 0.0f) fader.step(0.05f);
        // The fader shows its end by a zero duration, which the loop above waits for. Even then a
        // false second argument holds the state back, and a later call can still finish it.
        EXPECT_FALSE(s.finish_fade(fader, false));
        EXPECT_TRUE(s.finish_fade(fader, true));
        EXPECT_EQ(s.state, kLevelEnded);
        const std::pair<std::uint8_t, bool> concluded{multiplayer ? 1 : 12, true};
        EXPECT_EQ(s.conclude(), concluded);
        EXPECT_EQ(s.previous_state, kLevelEnded);
        // Concluding sets previous_state to kLevelEnded, and a repeated call reports false, so a
        // caller can act on the end just once.
        EXPECT_EQ(s.conclude().second, false);
        EXPECT_EQ(remote.sent, multiplayer ? 1 : 0);
        // In multiplayer the end-level message goes out once although there were two requests,
        // while the remote slots are notified twice.
        const std::vector<std::uint8_t> codes =
            multiplayer ? std::vector<std::uint8_t>{5, 5} : std::vector<std::uint8_t>{};
        EXPECT_EQ(remote.codes, codes);
    }
}

TEST(LevelEnd, KindThreeSkipsTheFade) {
    ActorLevelEndState s;
    ActorFader fader;
    // A null host is accepted when multiplayer is false.
    EXPECT_EQ(s.request(3, fader, false, nullptr), 0x0001);
    EXPECT_EQ(s.state, kLevelEnded);
    EXPECT_EQ(fader.duration, 0.0f);
    EXPECT_EQ(s.local_request, 0);
    // Gives 1 here, where the faded single-player end above gives 12.
    EXPECT_EQ(s.conclude().first, 1);

    Remote remote;
    const ActorLevelEndHost client = remote.host(0);
    ActorLevelEndState t;
    ActorFader f2;
    t.request(2, f2, true, &client);
    EXPECT_EQ(remote.codes, std::vector<std::uint8_t>{1});
    EXPECT_EQ(t.end_now_a, 1);
    EXPECT_EQ(t.state, kLevelEnding);

    // Copying the client host and clearing one callback makes that callback the only reason for
    // the error.
    ActorLevelEndHost partial = client;
    partial.notify_remote_slots = nullptr;
    ActorLevelEndState u;
    EXPECT_EQ(error_of([&] { u.request(0, f2, true, &partial); }),
              "Level end: multiplayer (0012eee0, ENDLEVEL +20, the remote slots) is not hosted");
    // The host is checked before anything is counted, so a refused request leaves the count at
    // zero.
    EXPECT_EQ(u.request_count, 0);
}

}  // namespace tovik::actor_level_end_test
