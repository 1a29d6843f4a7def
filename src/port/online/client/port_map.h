#pragma once
// Port mapping for a hosted online game: asks the home router to forward the
// game's UDP port by UPnP, then PCP (RFC 6887), then NAT-PMP (RFC 6886),
// renews the mapping and removes it. Every operation blocks for seconds at
// most and reports failures as text; the host runs them on tasks.
// FakePortMapGateway is a small PCP and NAT-PMP server on 127.0.0.1 for the
// front end's test mode and the tests.

#include "port_map_options.h"
#include "upnp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tovik::online {

enum class PortMapMethod : std::uint8_t { none = 0, upnp = 1, pcp = 2, natpmp = 3 };
std::string port_map_method_name(PortMapMethod method);

struct PortMapping {
    bool ok = false;
    PortMapMethod method = PortMapMethod::none;
    std::string error{};
    std::string gateway{};
    std::uint32_t gateway_address = 0;
    std::uint16_t gateway_port = 0;
    std::uint32_t local_address = 0;
    std::uint16_t internal_port = 0;
    std::uint16_t external_port = 0;
    std::string external_address{};
    std::uint32_t lifetime = 0;
    std::array<unsigned char, 12> nonce{};
    UpnpGateway upnp{};
};

namespace natpmp {
struct Response {
    std::uint8_t version = 0;
    std::uint8_t opcode = 0;
    std::uint16_t result = 0;
    std::uint32_t epoch = 0;
    std::uint32_t external_address = 0;
    std::uint16_t internal_port = 0;
    std::uint16_t external_port = 0;
    std::uint32_t lifetime = 0;
};
}  // namespace natpmp

namespace pcp {
struct Response {
    std::uint8_t version = 0;
    std::uint8_t opcode = 0;
    std::uint8_t result = 0;
    std::uint32_t lifetime = 0;
    std::uint32_t epoch = 0;
    std::array<unsigned char, 12> nonce{};
    std::uint8_t protocol = 0;
    std::uint16_t internal_port = 0;
    std::uint16_t external_port = 0;
    std::uint32_t external_address = 0;
};
}  // namespace pcp

PortMapping map_udp_port(std::uint16_t internal_port, const PortMapOptions& options,
                         const PortMapLog& log);
PortMapping renew_port_mapping(const PortMapping& mapping, const PortMapOptions& options);
bool release_port_mapping(const PortMapping& mapping, const PortMapOptions& options,
                          std::string* error = nullptr);
std::string describe_method_order(const PortMapOptions& options);
std::string port_map_result_text(std::uint16_t result);
std::string pcp_result_text(std::uint8_t result);

std::vector<unsigned char> natpmp_map_request(std::uint16_t internal_port,
                                              std::uint16_t external_port, std::uint32_t lifetime);
std::vector<unsigned char> pcp_map_request(std::uint32_t client_address,
                                           const std::array<unsigned char, 12>& nonce,
                                           std::uint16_t internal_port, std::uint16_t external_port,
                                           std::uint32_t lifetime);
std::optional<natpmp::Response> parse_natpmp_response(std::span<const unsigned char> datagram);
std::optional<pcp::Response> parse_pcp_response(std::span<const unsigned char> datagram);

// Sends the request up to `tries` times, waiting `first_timeout_ms`, then
// twice that and so on, for a datagram from the gateway that `accept` takes.
std::optional<std::vector<unsigned char>> udp_exchange(
    std::uint32_t gateway, std::uint16_t port, std::span<const unsigned char> request, int tries,
    int first_timeout_ms, const PortMapClock& clock,
    const std::function<bool(std::span<const unsigned char>)>& accept, std::string& error);

class FakePortMapGateway {
public:
    enum class Mode { pcp = 0, natpmp = 1, refuse = 2, silent = 3 };

    FakePortMapGateway(Mode mode, std::uint32_t external_address);
    ~FakePortMapGateway();
    FakePortMapGateway(const FakePortMapGateway&) = delete;
    FakePortMapGateway& operator=(const FakePortMapGateway&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& error() const { return error_; }
    std::vector<std::string> requests() const;

    struct State {
        Mode mode = Mode::pcp;
        std::uint32_t external_address = 0;
        std::atomic<bool> stop{false};
        UdpPort socket;
        mutable std::mutex mutex;
        std::vector<std::string> requests;
        std::map<std::uint16_t, std::uint16_t> ports;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

        std::uint16_t assign_external_port(std::uint16_t internal, std::uint16_t suggested,
                                           std::uint32_t lifetime);
        // The answer to one datagram; empty for none.
        std::vector<unsigned char> answer(std::span<const unsigned char> request);
    };

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    std::string error_;
};

std::optional<FakePortMapGateway::Mode> parse_fake_gateway_mode(std::string_view text);

}  // namespace tovik::online
