#pragma once
// The ports of the port-mapping responder (port_map_responder.py) that the
// lobby server fixture starts, and its logs read over HTTP.

#include "net_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tovik::online::test {

// No value outside the fixture.
inline std::optional<std::map<std::string, std::uint16_t>> responder_ports() {
    const char* text = std::getenv("TOVIK_PORT_MAP_RESPONDER");
    if (text == nullptr) {
        return std::nullopt;
    }
    std::map<std::string, std::uint16_t> ports;
    std::string all = text;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t comma = std::min(all.find(',', start), all.size());
        const std::string item = all.substr(start, comma - start);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) {
            ports[item.substr(0, equals)] =
                static_cast<std::uint16_t>(std::atoi(item.c_str() + equals + 1));
        }
        start = comma + 1;
    }
    return ports;
}

// The body of GET path on the responder's HTTP port.
inline std::string responder_get(std::uint16_t http_port, const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto answer = tcp_exchange(
        0x7F000001, http_port,
        std::span(reinterpret_cast<const unsigned char*>(request.data()), request.size()), 20000);
    if (!answer) {
        return "no answer";
    }
    const std::string text(answer->begin(), answer->end());
    const std::size_t body = text.find("\r\n\r\n");
    return body == std::string::npos ? text : text.substr(body + 4);
}

// The tests that need the responder; skipped outside the fixture.
class ResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ports = responder_ports();
        if (!ports) {
            GTEST_SKIP()
                << "TOVIK_PORT_MAP_RESPONDER is not set; the lobby server fixture runs these";
        }
        ports_ = *ports;
    }

    std::map<std::string, std::uint16_t> ports_;
};

}  // namespace tovik::online::test
