#pragma once
// Port-mapping options that reach the fake PCP and NAT-PMP gateway on
// 127.0.0.1: no UPnP, two tries, and a fixed PCP nonce.

#include "port_map_options.h"

#include <array>
#include <cstdint>

namespace tovik::online::test {

inline PortMapOptions gateway_options(std::uint16_t port) {
    PortMapOptions options;
    options.upnp = false;
    options.gateway = 0x7F000001;
    options.gateway_port = port;
    options.tries = 2;
    options.first_timeout_ms = 10000;
    options.nonce_source = [] {
        std::array<unsigned char, 12> nonce{};
        nonce.fill(0x5A);
        return nonce;
    };
    return options;
}

}  // namespace tovik::online::test
