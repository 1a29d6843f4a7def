#pragma once
// The UPnP Internet Gateway Device client of the port mapping: the SSDP
// search for the router, its description over HTTP/1.1, the choice of the
// WANIPConnection or WANPPPConnection service and the SOAP actions
// AddPortMapping, GetExternalIPAddress and DeletePortMapping, with the small
// text tools they need. No state of its own: the caller keeps the gateway
// record until the mapping is removed. Every wait is bounded.
//
// Only the router that answered may be steered at: an SSDP answer whose
// LOCATION names another host than the answer's sender is dropped, and a
// control URL on another host than the description's is refused, so no host
// on the network can aim the description fetch or the actions elsewhere.

#include "port_map_options.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::online {

struct UpnpGateway {
    bool mapped = false;
    std::string error{};
    std::string location{};
    std::uint32_t control_address = 0;
    std::uint16_t control_port = 0;
    std::string control_path{};
    std::string service_type{};
    std::uint32_t internal_client = 0;
    std::uint16_t internal_port = 0;
    std::uint16_t external_port = 0;
    std::string external_address{};
};

struct UpnpActionResult {
    bool ok = false;
    std::string body{};
    std::string error{};
    std::int32_t upnp_error = 0;
};

struct ParsedUrl {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::string path{};

    friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

struct WanService {
    std::string service_type{};
    std::string control_url{};

    friend bool operator==(const WanService&, const WanService&) = default;
};

using PortMapLog = std::function<void(const std::string& line)>;

UpnpGateway upnp_discover(std::uint16_t internal_port, const PortMapOptions& options,
                          const PortMapLog& log);
// Removes the mapping the record describes (DeletePortMapping); true when
// there was none to remove.
bool upnp_map_port(const UpnpGateway& gateway, const PortMapOptions& options,
                   std::string* error = nullptr);
UpnpActionResult upnp_action(const PortMapOptions& options, const UpnpGateway& gateway,
                             const std::string& action, const std::string& arguments);
std::string soap_request(std::uint32_t address, std::uint16_t port, const std::string& path,
                         const std::string& service_type, const std::string& action,
                         const std::string& arguments);
std::string decode_chunked(std::string_view response);
std::optional<WanService> find_wan_service(std::string_view description);
std::optional<std::string> http_header_value(std::string_view message, std::string_view name);
std::optional<ParsedUrl> parse_http_url(std::string_view url);
std::optional<std::string> xml_element_text(std::string_view document, std::string_view name,
                                            std::size_t start = 0, std::size_t* end = nullptr);

}  // namespace tovik::online
