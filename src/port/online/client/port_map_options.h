#pragma once
// The settings that every port-mapping task copies: which methods to try and
// how the UPnP search, its HTTP actions and the PCP and NAT-PMP exchanges
// wait. Copied by value into each task.

#include "net_utils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tovik::online {

// The time the exchanges wait by. Empty members mean the steady clock and a
// real sleep; tests set both to run the waits on a made-up clock.
struct PortMapClock {
    std::function<std::int64_t()> now_ms{};
    std::function<void(int ms)> sleep_ms{};

    std::int64_t now() const;
    void sleep(int ms) const;
};

struct PortMapOptions {
    bool upnp = true;
    bool pcp = true;
    bool natpmp = true;
    std::uint32_t ssdp_address = 0xEFFFFFFA;  // 239.255.255.250
    std::uint16_t ssdp_port = 1900;
    std::int32_t ssdp_wait_ms = 2000;
    std::int32_t http_timeout_ms = 3000;
    std::int32_t upnp_port_attempts = 4;
    std::string mapping_description = "Tovik Brenth (PC port) in-level";
    ExchangeFunction http_exchange{};
    std::uint32_t gateway = 0;
    std::uint16_t gateway_port = 5351;
    std::int32_t tries = 4;
    std::int32_t first_timeout_ms = 250;
    std::uint32_t lifetime = 7200;
    std::function<std::array<unsigned char, 12>()> nonce_source{};
    PortMapClock clock{};
};

}  // namespace tovik::online
