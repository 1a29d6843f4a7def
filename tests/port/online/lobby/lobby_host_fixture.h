#pragma once
// The lobby host against the Python lobby server (lobby_server.py): hosts
// made with a chosen server capability word, scripted answers for the next
// request of a type, frames pushed by the server at once, the list of frame
// types the server received, answer records built at their offsets, and the
// host's log lines gathered for checks.

#include "eventually.h"
#include "lobby_records.h"
#include "online_lobby_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace lobby_host_fixture {

using Bytes = std::vector<unsigned char>;
using tovik::online::LobbyFrame;

// An answer record: `size` bytes, the message id at 0 and the status at 24.
inline Bytes answer(std::size_t size, std::int32_t status = 0) {
    Bytes out(size, 0);
    tovik::online::write_fixed_field(out, 0, 21, "1");
    tovik::online::write_u32(out, 24, static_cast<std::uint32_t>(status));
    return out;
}

inline Bytes& put(Bytes& record, std::size_t offset, std::uint32_t value) {
    tovik::online::write_u32(record, offset, value);
    return record;
}

inline Bytes& put_text(Bytes& record, std::size_t offset, std::size_t width,
                       const std::string& text) {
    tovik::online::write_fixed_field(record, offset, width, text);
    return record;
}

inline void append_frames(Bytes& out, const std::vector<LobbyFrame>& frames) {
    const auto count = static_cast<std::uint16_t>(frames.size());
    out.push_back(static_cast<unsigned char>(count));
    out.push_back(static_cast<unsigned char>(count >> 8));
    for (const LobbyFrame& frame : frames) {
        out.push_back(static_cast<unsigned char>(frame.type));
        out.push_back(static_cast<unsigned char>(frame.type >> 8));
        const auto size = static_cast<std::uint32_t>(frame.payload.size());
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<unsigned char>(size >> (8 * i)));
        }
        out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    }
}

class LobbyHostServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("TOVIK_LOBBY_SERVER_PORT");
        if (port == nullptr) {
            GTEST_SKIP() << "TOVIK_LOBBY_SERVER_PORT is not set; the lobby server fixture runs "
                            "these";
        }
        server_ = std::string("127.0.0.1:") + port;
    }

    // A started host whose server grants `flags`; the clock is the steady
    // clock moved on by `offset_ms`.
    std::unique_ptr<tovik::OnlineLobbyHost> make_host(std::uint32_t flags = 0x111,
                                                      int timeout_ms = 20000) {
        tovik::online::LobbyClientOptions options;
        options.server = server_;
        options.client_value = 0x80000000u | flags;
        options.timeout_ms = timeout_ms;
        auto host = std::make_unique<tovik::OnlineLobbyHost>(options);
        host->clock = [this] {
            return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset_ms);
        };
        EXPECT_TRUE(host->online_start()) << host->client().last_error();
        // The hello's answer and pushes come in before the session begins.
        return host;
    }

    std::unique_ptr<tovik::OnlineLobbyHost> signed_in_host(std::uint32_t flags = 0x111,
                                                           int timeout_ms = 20000) {
        auto host = make_host(flags, timeout_ms);
        EXPECT_EQ(host->login("agent", "secret"), 1) << host->last_error();
        return host;
    }

    // The next request of `type` gets exactly these frames back.
    static void script(tovik::OnlineLobbyHost& host, std::uint16_t type,
                       const std::vector<LobbyFrame>& replies) {
        Bytes payload{static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8)};
        append_frames(payload, replies);
        host.client().connection().send_frame(0xFFF1, payload);
    }

    static void push(tovik::OnlineLobbyHost& host, const std::vector<LobbyFrame>& frames) {
        Bytes payload;
        append_frames(payload, frames);
        host.client().connection().send_frame(0xFFF2, payload);
    }

    // The frame types the server received since the last call.
    static std::vector<int> seen(tovik::OnlineLobbyHost& host) {
        auto& connection = host.client().connection();
        connection.take_server_lines();
        connection.send_frame(0xFFF3, {});
        std::string line;
        const bool came = tovik::test::eventually([&] {
            connection.pump(10);
            for (std::string& pushed : connection.take_server_lines()) {
                if (pushed.starts_with("seen")) {
                    line = std::move(pushed);
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(came);
        std::vector<int> types;
        std::size_t at = 5;
        while (at < line.size()) {
            const std::size_t comma = line.find(',', at);
            types.push_back(std::stoi(line.substr(at, comma - at)));
            if (comma == std::string::npos) {
                break;
            }
            at = comma + 1;
        }
        return types;
    }

    static bool saw(const std::vector<int>& types, int type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    // Takes the host's lines into `log_` and tells whether one equals `line`.
    bool logged(tovik::OnlineLobbyHost& host, const std::string& line) {
        for (auto& taken : host.take_log_lines()) {
            log_.push_back(std::move(taken));
        }
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }

    // Where `line` stands in the gathered log; -1 when it is not there.
    long position(tovik::OnlineLobbyHost& host, const std::string& line) {
        logged(host, line);
        const auto found = std::find(log_.begin(), log_.end(), line);
        return found == log_.end() ? -1 : static_cast<long>(found - log_.begin());
    }

    std::string server_;
    std::int64_t offset_ms = 0;
    std::vector<std::string> log_;
};

}  // namespace lobby_host_fixture
