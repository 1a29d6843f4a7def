// The lockstep run of LAN test consoles: members on threads of their own,
// each held up by a different made-up amount of work, receive in each tick
// exactly what the others sent in the one before, in one order; notes appear
// between ticks; a member that leaves or is removed lets the others go on.

#include "lan_lockstep.h"
#include "lan_impaired_socket.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovik::lan::test {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;

// A made-up amount of work for member `member` in tick `tick`: up to three
// milliseconds, so the threads finish their ticks in every order.
void work(std::uint32_t member, std::uint64_t tick) {
    const std::uint64_t mixed = (tick * 2654435761u + member * 40503u) % 7;
    std::this_thread::sleep_for(std::chrono::microseconds(mixed * 450));
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(LanLockstep, EachTickGivesEveryMemberWhatTheOthersSentInTheTickBeforeInOneOrder) {
    constexpr std::uint32_t kMembers = 3;
    constexpr std::uint64_t kTicks = 40;
    LockstepServer run(kMembers);
    std::vector<std::unique_ptr<LockstepMember>> members;
    std::vector<std::unique_ptr<LanSocket>> sockets;
    std::vector<std::uint16_t> ports;
    for (std::uint32_t i = 0; i < kMembers; ++i) {
        members.push_back(std::make_unique<LockstepMember>(run.port(), i));
        sockets.push_back(members.back()->socket_factory(kLoopback)());
        ASSERT_TRUE(sockets.back()->open(0, {}));
        ports.push_back(sockets.back()->local_port());
    }
    // What member `to` takes in tick `tick`: each other member's datagrams
    // of the tick before, by sender, in the order sent (one more each tick
    // and member, so the counts differ from tick to tick).
    const auto sent_in = [&](std::uint32_t from, std::uint32_t to, std::uint64_t tick) {
        std::vector<std::string> lines;
        for (std::uint64_t k = 0; k < 1 + (tick + from + to) % 4; ++k)
            lines.push_back(std::to_string(from) + " to " + std::to_string(to) + " in tick " +
                            std::to_string(tick) + " #" + std::to_string(k));
        return lines;
    };
    std::vector<std::vector<std::string>> taken(kMembers);
    std::vector<std::thread> threads;
    for (std::uint32_t i = 0; i < kMembers; ++i)
        threads.emplace_back([&, i] {
            LockstepMember& member = *members[i];
            LanSocket& socket = *sockets[i];
            std::vector<unsigned char> buffer(2048);
            for (std::uint64_t tick = 0; tick < kTicks; ++tick) {
                EXPECT_EQ(member.tick(), tick);
                EXPECT_EQ(member.now_ms(), 1 + tick * kLockstepTickMicroseconds / 1000);
                work(i, tick);
                LanAddress from;
                while (const std::optional<std::size_t> got = socket.receive_from(from, buffer))
                    taken[i].push_back(
                        "tick " + std::to_string(tick) + ": " +
                        std::string(buffer.begin(),
                                    buffer.begin() + static_cast<std::ptrdiff_t>(*got)));
                for (std::uint32_t to = 0; to < kMembers; ++to) {
                    if (to == i) continue;
                    for (const std::string& line : sent_in(i, to, tick)) {
                        ASSERT_TRUE(socket.send_to({kLoopback, ports[to]}, bytes_of(line)));
                        work(to, tick + 1);
                    }
                }
                member.step();
            }
            socket.close();
            member.leave();
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(run.finish(), "");
    for (std::uint32_t i = 0; i < kMembers; ++i) {
        std::vector<std::string> wanted;
        for (std::uint64_t tick = 1; tick < kTicks; ++tick)
            for (std::uint32_t from = 0; from < kMembers; ++from)
                if (from != i)
                    for (const std::string& line : sent_in(from, i, tick - 1))
                        wanted.push_back("tick " + std::to_string(tick) + ": " + line);
        EXPECT_EQ(taken[i], wanted) << "member " << i;
    }
}

// Members that share their process's memory, one at a time: what each finds
// there in a tick is what the members before it left in that tick and the
// others in the ticks before, whatever the threads' pace.
TEST(LanLockstep, MembersOneAtATimeFindWhatTheOthersLeftInOneOrder) {
    constexpr std::uint32_t kMembers = 3;
    LockstepServer run(kMembers, LockstepTurns::one_at_a_time);
    std::mutex lock;
    std::vector<std::string> log;
    std::vector<std::thread> threads;
    for (std::uint32_t i = 0; i < kMembers; ++i)
        threads.emplace_back([&, i] {
            LockstepMember member(run.port(), i);
            member.step();
            for (std::uint64_t tick = 1; tick < 12; ++tick) {
                work(i, tick);
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    log.push_back(std::to_string(tick) + ":" + std::to_string(i) + " after " +
                                  std::to_string(log.size()));
                }
                work(i, tick + 7);
                member.step();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(run.finish(), "");
    std::vector<std::string> wanted;
    for (std::uint64_t tick = 1; tick < 12; ++tick)
        for (std::uint32_t i = 0; i < kMembers; ++i)
            wanted.push_back(std::to_string(tick) + ":" + std::to_string(i) + " after " +
                             std::to_string(wanted.size()));
    EXPECT_EQ(log, wanted);
}

// Over an impaired socket on the run's clock the same seed loses, copies and
// holds back the same datagrams, and a held one comes out in the tick its
// delay in frames ends, whatever the threads' pace.
TEST(LanLockstep, AnImpairedSocketOnTheRunsClockDrawsTheSameEveryRun) {
    const auto one_run = [] {
        LockstepServer run(2);
        LockstepMember sender(run.port(), 0);
        LockstepMember taker(run.port(), 1);
        auto stats = std::make_shared<LanImpairmentStats>();
        const LanImpairment impairment{
            .loss = 0.2, .dup = 0.2, .reorder = 0.3, .reorder_ms = 120, .seed = 5};
        std::unique_ptr<LanSocket> out = lan_impaired_socket_factory(
            sender.socket_factory(kLoopback), impairment, stats, sender.clock())();
        std::unique_ptr<LanSocket> in = taker.socket_factory(kLoopback)();
        EXPECT_TRUE(out->open(0, {}));
        EXPECT_TRUE(in->open(0, {}));
        const std::uint16_t port = in->local_port();
        std::vector<std::string> taken;
        std::thread sending([&] {
            for (std::uint64_t tick = 0; tick < 30; ++tick) {
                work(0, tick);
                if (tick < 20)
                    out->send_to({kLoopback, port}, bytes_of("datagram " + std::to_string(tick)));
                // A receive lets the held ones that are due go out.
                LanAddress from;
                std::vector<unsigned char> buffer(64);
                out->receive_from(from, buffer);
                sender.step();
            }
            out->close();
            sender.leave();
        });
        for (std::uint64_t tick = 0; tick < 31; ++tick) {
            work(1, tick);
            LanAddress from;
            std::vector<unsigned char> buffer(64);
            while (const std::optional<std::size_t> got = in->receive_from(from, buffer))
                taken.push_back(std::to_string(tick) + ": " +
                                std::string(buffer.begin(),
                                            buffer.begin() + static_cast<std::ptrdiff_t>(*got)));
            if (tick < 30) taker.step();
        }
        sending.join();
        in->close();
        taker.leave();
        EXPECT_GT(stats->dropped, 0u);
        EXPECT_GT(stats->duplicated, 0u);
        EXPECT_GT(stats->delayed, 0u);
        return taken;
    };
    const std::vector<std::string> first = one_run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(one_run(), first);
}

TEST(LanLockstep, ANoteLeftInATickAppearsToEveryMemberFromTheNextTickOn) {
    const tovik::test::TempDir dir;
    const std::filesystem::path note = dir.path() / "go";
    LockstepServer run(2);
    std::vector<std::optional<std::uint64_t>> seen_at(2);
    std::vector<std::thread> threads;
    for (std::uint32_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            LockstepMember member(run.port(), i);
            for (std::uint64_t tick = 0; tick < 8; ++tick) {
                work(i, tick);
                if (!seen_at[i] && std::filesystem::exists(note)) seen_at[i] = tick;
                if (i == 1 && tick == 3) member.note(note, "go\n");
                work(1 - i, tick);
                member.step();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(run.finish(), "");
    EXPECT_EQ(seen_at[0], std::optional<std::uint64_t>(4));
    EXPECT_EQ(seen_at[1], std::optional<std::uint64_t>(4));
    std::ifstream in(note);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "go");
    EXPECT_FALSE(std::filesystem::exists(note.string() + ".part"));
}

// A member that leaves is counted in its last tick (its datagrams of that
// tick still reach the others); one the harness removes between two ticks
// (its process was ended there) is waited for no more; a message that is no
// member's end of a tick is dropped with a line.
TEST(LanLockstep, AMemberThatLeavesOrIsRemovedLetsTheOthersGoOn) {
    std::vector<std::uint64_t> boundaries;
    LockstepServer run(3, LockstepTurns::at_once,
                       [&](LockstepCoordinator& coordinator, std::uint64_t tick) {
                           boundaries.push_back(tick);
                           if (tick == 4) coordinator.remove(2);
                       });
    testing::internal::CaptureStderr();
    {
        auto stray = lan_udp_socket_factory(kLoopback)();
        ASSERT_TRUE(stray->open(0, {}));
        stray->send_to({kLoopback, run.port()}, bytes_of("TBLS not a member"));
    }
    LockstepMember stays(run.port(), 0);
    std::unique_ptr<LanSocket> socket = stays.socket_factory(kLoopback)();
    ASSERT_TRUE(socket->open(0, {}));
    std::thread leaving([&, port = socket->local_port()] {
        LockstepMember member(run.port(), 1);
        std::unique_ptr<LanSocket> out = member.socket_factory(kLoopback)();
        ASSERT_TRUE(out->open(0, {}));
        for (int tick = 0; tick < 2; ++tick) member.step();
        out->send_to({kLoopback, port}, bytes_of("the last word"));
        out->close();
        member.leave();
    });
    std::string removed_error;
    std::thread removed([&] {
        // As a console whose process is ended while it waits: it waits no
        // longer than this test allows.
        LockstepMember member(run.port(), 2, std::chrono::seconds(3));
        try {
            for (int tick = 0; tick < 10; ++tick) member.step();
        } catch (const std::runtime_error& e) {
            removed_error = e.what();
        }
    });
    std::vector<std::string> taken;
    for (std::uint64_t tick = 0; tick < 8; ++tick) {
        LanAddress from;
        std::vector<unsigned char> buffer(64);
        while (const std::optional<std::size_t> got = socket->receive_from(from, buffer))
            taken.push_back(
                std::to_string(tick) + ": " +
                std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)));
        stays.step();
    }
    leaving.join();
    removed.join();
    socket->close();
    stays.leave();
    EXPECT_EQ(run.finish(), "");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, std::vector<std::string>{"3: the last word"});
    EXPECT_EQ(boundaries, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(removed_error, "The lockstep coordinator did not begin tick 5 in time.");
    EXPECT_NE(
        errors.find("Lockstep: the coordinator dropped a message of 17 bytes from 127.0.0.1:"),
        std::string::npos)
        << errors;
}

}  // namespace
}  // namespace tovik::lan::test
