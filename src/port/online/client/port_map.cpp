/*
 * Asks the local router to forward a UDP port to this machine, and later renews or gives back that
 * mapping. map_udp_port tries UPnP, PCP and NAT-PMP in that order, as far as they are switched on,
 * and stops at the first grant. PCP and NAT-PMP share one path: a request builder fills the bytes,
 * udp_exchange sends them with growing waits, and a parser both filters and decodes the answers.
 * The returned PortMapping carries the gateway, ports and nonce that renewal and release need, so
 * it must be kept unchanged between the calls. A simulated gateway on the loopback address answers
 * both protocols from its own thread.
 */
#include "port_map.h"

#include "lan_session.h"

#include <algorithm>
#include <random>
#include <system_error>

namespace tovik::online {

namespace {

// Serves only as a destination for the routing table lookup that finds the default gateway;
// nothing is sent there.
constexpr std::uint32_t kRouteProbe = 0x08080808;  // 8.8.8.8
// The first byte of a datagram. NAT-PMP uses 0 there, which is how the two protocols are told
// apart on the same port.
constexpr std::uint8_t kPcpVersion = 2;
constexpr std::uint8_t kPcpMap = 1;
// An answer carries the request's opcode with the top bit set: 1 | 0x80 = 129.
constexpr std::uint8_t kPcpMapAnswer = 129;
constexpr std::uint8_t kNatPmpMap = 1;
constexpr std::uint8_t kNatPmpMapAnswer = 129;
// The answer to opcode 0, the question for the external address: 0 | 0x80 = 128.
constexpr std::uint8_t kNatPmpAddressAnswer = 128;
// The IP protocol number of UDP, as the PCP MAP request names it.
constexpr std::uint8_t kUdp = 17;
// The longest lifetime in seconds (two hours) the simulated gateway grants; it does not limit what
// a real one may give.
constexpr std::uint32_t kMostLifetime = 7200;

// Reads big-endian without checking the length, so the caller must have made sure that offset + 1
// exists. The bytes 0x1F 0x90 give 0x1F90 = 8080.
std::uint16_t be16(std::span<const unsigned char> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::uint32_t be32(std::span<const unsigned char> bytes, std::size_t offset) {
    // The bytes are widened first: a plain byte would be promoted to a signed int, and 0x80 or
    // more shifted by 24 would reach its sign bit.
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
}

// Overwrites bytes in place and does not grow the vector; the request builders size it in full
// beforehand.
void put16(std::vector<unsigned char>& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<unsigned char>(value >> 8);
    out[offset + 1] = static_cast<unsigned char>(value);
}

void put32(std::vector<unsigned char>& out, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0, so the highest byte comes first, as network order wants.
        out[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

// An IPv4 address as IPv4-mapped IPv6: ten zero bytes, two 0xFF bytes, the address.
void put_mapped(std::vector<unsigned char>& out, std::size_t offset, std::uint32_t address) {
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(offset), 10, 0);
    out[offset + 10] = 0xFF;
    out[offset + 11] = 0xFF;
    put32(out, offset + 12, address);
}

std::string endpoint_text(std::uint32_t address, std::uint16_t port) {
    return lan::format_ipv4(address) + ":" + std::to_string(port);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

// A granted port 0 forwards nothing, whatever the result code says.
std::string grant_problem(std::uint16_t external_port) {
    // An empty text means the grant is usable; callers test for that instead of a separate flag.
    return external_port == 0 ? "the gateway granted external port 0, which is no mapping" : "";
}

// A gateway may grant a lifetime without end (0xFFFFFFFF); the mapping is
// renewed at half of what was granted, so a grant past what was asked for is
// taken as what was asked for: the renewal then comes when it would have.
std::uint32_t granted_lifetime(std::uint32_t granted, std::uint32_t asked) {
    // With 7200 asked, a grant of 0xFFFFFFFF counts as 7200 and one of 3600 stays 3600. When 0 was
    // asked there is nothing to cap with, and the granted value is taken as it is.
    return asked == 0 ? granted : std::min(granted, asked);
}

// The log is optional; calling an empty std::function would throw.
void say(const PortMapLog& log, const std::string& line) {
    if (log) {
        log(line);
    }
}

// The one PCP round trip behind mapping, renewal and release: a lifetime of 0 asks the gateway to
// drop the mapping. No value means that no acceptable answer came, with the reason in `error`; a
// refusal is returned as a response for the caller to judge.
std::optional<pcp::Response> pcp_exchange(std::uint32_t gateway, const PortMapOptions& options,
                                          std::uint32_t client,
                                          const std::array<unsigned char, 12>& nonce,
                                          std::uint16_t internal_port, std::uint16_t external_port,
                                          std::uint32_t lifetime, std::string& error) {
    const auto request = pcp_map_request(client, nonce, internal_port, external_port, lifetime);
    const auto answer = udp_exchange(
        gateway, options.gateway_port, request, options.tries, options.first_timeout_ms,
        options.clock,
        [&](std::span<const unsigned char> datagram) {
            // A version-0 reply is a NAT-PMP gateway turning the request down. It has no nonce, so
            // it is accepted without that check. Otherwise the opcode and nonce must match, which
            // drops answers that belong to another request.
            const auto parsed = parse_pcp_response(datagram);
            return parsed && (parsed->version == 0 ||
                              (parsed->opcode == kPcpMapAnswer && parsed->nonce == nonce));
        },
        error);
    if (!answer) {
        return std::nullopt;
    }
    // Decodes the same bytes a second time, because udp_exchange hands back the raw datagram. The
    // filter has already parsed them once, so a value comes out.
    return parse_pcp_response(*answer);
}

std::optional<natpmp::Response> natpmp_map_exchange(std::uint32_t gateway,
                                                    const PortMapOptions& options,
                                                    std::uint16_t internal_port,
                                                    std::uint16_t external_port,
                                                    std::uint32_t lifetime, std::string& error) {
    const auto request = natpmp_map_request(internal_port, external_port, lifetime);
    const auto answer = udp_exchange(
        gateway, options.gateway_port, request, options.tries, options.first_timeout_ms,
        options.clock,
        [&](std::span<const unsigned char> datagram) {
            // NAT-PMP has no nonce, so the echoed internal port ties a grant to its request. A
            // refusal is accepted without that check, since a short one may not contain the port
            // and the parsed field then keeps its default.
            const auto parsed = parse_natpmp_response(datagram);
            return parsed && parsed->opcode == kNatPmpMapAnswer &&
                   (parsed->result != 0 || parsed->internal_port == internal_port);
        },
        error);
    if (!answer) {
        return std::nullopt;
    }
    return parse_natpmp_response(*answer);
}

// Makes the 12 bytes that identify a PCP mapping. The caller must store them, as renewal and
// release have to present the same ones. An injected source replaces the random generator when it
// is set.
std::array<unsigned char, 12> new_nonce(const PortMapOptions& options) {
    if (options.nonce_source) {
        return options.nonce_source();
    }
    std::random_device random;
    std::array<unsigned char, 12> nonce{};
    for (unsigned char& byte : nonce) {
        byte = static_cast<unsigned char>(random());
    }
    return nonce;
}

// Writes to `mapping` only after every check has passed. A failed attempt leaves it as it was, so
// map_udp_port can hand the same object to try_natpmp.
bool try_pcp(PortMapping& mapping, std::uint32_t gateway, const PortMapOptions& options,
             std::string& error, const PortMapLog& log) {
    // The request contains the client's own address, and a PCP server compares it with the sender
    // of the packet (result 12, ADDRESS_MISMATCH). It must therefore be the address used toward
    // this gateway.
    const auto local = default_route_address(gateway);
    if (!local) {
        error = "PCP: no local address toward " + lan::format_ipv4(gateway);
        return false;
    }
    const auto nonce = new_nonce(options);
    say(log, "PCP: asking the gateway " + endpoint_text(gateway, options.gateway_port) +
                 " to map UDP " + std::to_string(mapping.internal_port));
    std::string exchange_error;
    // The internal port is passed twice: the second one is only the suggested external port, and
    // the gateway may grant another.
    const auto answer = pcp_exchange(gateway, options, *local, nonce, mapping.internal_port,
                                     mapping.internal_port, options.lifetime, exchange_error);
    if (!answer) {
        error = "PCP: " + exchange_error;
        return false;
    }
    // Must come before the result test: this result uses NAT-PMP's numbering, in which the same
    // number can mean something else than in PCP.
    if (answer->version == 0) {
        error = "PCP: the gateway speaks only NAT-PMP (a version-0 " +
                port_map_result_text(answer->result) + " reply)";
        return false;
    }
    if (answer->result != 0) {
        error = "PCP: refused (" + pcp_result_text(answer->result) + ")";
        return false;
    }
    if (const std::string problem = grant_problem(answer->external_port); !problem.empty()) {
        error = "PCP: " + problem;
        return false;
    }
    mapping.ok = true;
    mapping.method = PortMapMethod::pcp;
    mapping.local_address = *local;
    mapping.external_port = answer->external_port;
    // An address of 0 means the gateway named no usable IPv4 address. The mapping still counts,
    // with the text left empty.
    mapping.external_address =
        answer->external_address != 0 ? lan::format_ipv4(answer->external_address) : "";
    mapping.lifetime = granted_lifetime(answer->lifetime, options.lifetime);
    // Kept because renewal and release have to show the gateway the nonce that made the mapping.
    mapping.nonce = nonce;
    return true;
}

// Works like try_pcp but needs a second exchange, since a NAT-PMP map answer does not contain the
// external address.
bool try_natpmp(PortMapping& mapping, std::uint32_t gateway, const PortMapOptions& options,
                std::string& error, const PortMapLog& log) {
    say(log, "NAT-PMP: asking the gateway " + endpoint_text(gateway, options.gateway_port) +
                 " to map UDP " + std::to_string(mapping.internal_port));
    std::string exchange_error;
    const auto answer =
        natpmp_map_exchange(gateway, options, mapping.internal_port, mapping.internal_port,
                            options.lifetime, exchange_error);
    if (!answer) {
        error = "NAT-PMP: " + exchange_error;
        return false;
    }
    if (answer->result != 0) {
        error = "NAT-PMP: refused (" + port_map_result_text(answer->result) + ")";
        return false;
    }
    if (const std::string problem = grant_problem(answer->external_port); !problem.empty()) {
        error = "NAT-PMP: " + problem;
        return false;
    }
    mapping.ok = true;
    mapping.method = PortMapMethod::natpmp;
    // The local address is not part of a NAT-PMP request, so a failed lookup gives 0 here and does
    // not undo the grant.
    mapping.local_address = default_route_address(gateway).value_or(0);
    mapping.external_port = answer->external_port;
    mapping.lifetime = granted_lifetime(answer->lifetime, options.lifetime);
    // Version 0 and opcode 0, the whole NAT-PMP question for the external address.
    const std::vector<unsigned char> ask{0, 0};
    std::string address_error;
    const auto address = udp_exchange(
        gateway, options.gateway_port, ask, options.tries, options.first_timeout_ms, options.clock,
        [](std::span<const unsigned char> datagram) {
            const auto parsed = parse_natpmp_response(datagram);
            return parsed && parsed->opcode == kNatPmpAddressAnswer;
        },
        address_error);
    // The port is already mapped at this point. When this question fails or is refused, the
    // external address just stays unset and the method still reports success.
    if (address) {
        const auto parsed = parse_natpmp_response(*address);
        if (parsed && parsed->result == 0 && parsed->external_address != 0) {
            mapping.external_address = lan::format_ipv4(parsed->external_address);
        }
    }
    return true;
}

}  // namespace

std::string port_map_method_name(PortMapMethod method) {
    switch (method) {
        case PortMapMethod::upnp:
            return "UPnP";
        case PortMapMethod::pcp:
            return "PCP";
        case PortMapMethod::natpmp:
            return "NAT-PMP";
        default:
            return "none";
    }
}

// The names are indexed by the NAT-PMP result code and already contain their number. 2 gives "2
// not authorized / refused", and 6 lies past the table and gives "6 unknown".
std::string port_map_result_text(std::uint16_t result) {
    static constexpr const char* kNames[] = {
        "0 success",         "1 unsupported version", "2 not authorized / refused",
        "3 network failure", "4 out of resources",    "5 unsupported opcode"};
    if (result < std::size(kNames)) {
        return kNames[result];
    }
    return std::to_string(result) + " unknown";
}

// PCP numbers its results differently, so the two tables must not be swapped: 3 is
// MALFORMED_REQUEST here but a network failure in NAT-PMP.
std::string pcp_result_text(std::uint8_t result) {
    static constexpr const char* kNames[] = {
        "SUCCESS",          "UNSUPP_VERSION",        "NOT_AUTHORIZED",   "MALFORMED_REQUEST",
        "UNSUPP_OPCODE",    "UNSUPP_OPTION",         "MALFORMED_OPTION", "NETWORK_FAILURE",
        "NO_RESOURCES",     "UNSUPP_PROTOCOL",       "USER_EX_QUOTA",    "CANNOT_PROVIDE_EXTERNAL",
        "ADDRESS_MISMATCH", "EXCESSIVE_REMOTE_PEERS"};
    if (result < std::size(kNames)) {
        return std::to_string(result) + " " + kNames[result];
    }
    return std::to_string(result) + " unknown";
}

// Lists the methods in the order map_udp_port tries them; a change there has to be repeated here.
// With UPnP and NAT-PMP on, the text is "UPnP, then NAT-PMP".
std::string describe_method_order(const PortMapOptions& options) {
    std::vector<std::string> names;
    if (options.upnp) {
        names.push_back("UPnP");
    }
    if (options.pcp) {
        names.push_back("PCP");
    }
    if (options.natpmp) {
        names.push_back("NAT-PMP");
    }
    return names.empty() ? "none" : joined(names, ", then ");
}

std::vector<unsigned char> natpmp_map_request(std::uint16_t internal_port,
                                              std::uint16_t external_port, std::uint32_t lifetime) {
    // The vector starts zeroed, which already supplies the version 0 in byte 0 and the reserved
    // bytes 2 and 3.
    std::vector<unsigned char> out(12, 0);
    out[1] = kNatPmpMap;
    put16(out, 4, internal_port);
    put16(out, 6, external_port);
    put32(out, 8, lifetime);
    return out;
}

std::vector<unsigned char> pcp_map_request(std::uint32_t client_address,
                                           const std::array<unsigned char, 12>& nonce,
                                           std::uint16_t internal_port, std::uint16_t external_port,
                                           std::uint32_t lifetime) {
    // 24 bytes of common header and 36 bytes of MAP data. The reserved bytes stay zero from the
    // initialisation.
    std::vector<unsigned char> out(60, 0);
    out[0] = kPcpVersion;
    out[1] = kPcpMap;
    put32(out, 4, lifetime);
    put_mapped(out, 8, client_address);
    // The MAP part starts at byte 24 with the nonce; the answer has the same layout, so
    // parse_pcp_response reads it back from there.
    std::copy(nonce.begin(), nonce.end(), out.begin() + 24);
    out[36] = kUdp;
    put16(out, 40, internal_port);
    put16(out, 42, external_port);
    // An all-zero IPv4 address, still in mapped form, asks for an IPv4 external address without
    // preferring a certain one.
    put_mapped(out, 44, 0);
    return out;
}

std::optional<natpmp::Response> parse_natpmp_response(std::span<const unsigned char> datagram) {
    // The first 8 bytes (version, opcode, result, epoch) are required. The top bit of the opcode
    // marks an answer, so a request that comes back is not mistaken for one.
    if (datagram.size() < 8 || datagram[0] != 0 || (datagram[1] & 0x80) == 0) {
        return std::nullopt;
    }
    natpmp::Response out;
    out.opcode = datagram[1];
    out.result = be16(datagram, 2);
    out.epoch = be32(datagram, 4);
    // The longer fields are read only when the datagram holds them. A short refusal is still
    // returned, with its result code and the other fields at their defaults.
    if (out.opcode == kNatPmpAddressAnswer && datagram.size() >= 12) {
        out.external_address = be32(datagram, 8);
    }
    // 129 and 130 answer the map opcodes 1 and 2, which share this layout.
    if ((out.opcode == 129 || out.opcode == 130) && datagram.size() >= 16) {
        out.internal_port = be16(datagram, 8);
        out.external_port = be16(datagram, 10);
        out.lifetime = be32(datagram, 12);
    }
    return out;
}

std::optional<pcp::Response> parse_pcp_response(std::span<const unsigned char> datagram) {
    pcp::Response out;
    if (datagram.size() >= 4 && datagram[0] == 0) {
        // A NAT-PMP gateway's refusal of the PCP version.
        out.opcode = datagram[1];
        const std::uint16_t result = be16(datagram, 2);
        // NAT-PMP results have 16 bits but this field has 8. Cutting 256 down would give 0, which
        // reads as success, so larger codes become 255.
        out.result = result >= 256 ? 255 : static_cast<std::uint8_t>(result);
        return out;
    }
    // The common PCP header is 24 bytes long, and the top opcode bit must mark an answer. Version
    // 0 was dealt with above.
    if (datagram.size() < 24 || datagram[0] != kPcpVersion || (datagram[1] & 0x80) == 0) {
        return std::nullopt;
    }
    out.version = datagram[0];
    out.opcode = datagram[1];
    out.result = datagram[3];
    out.lifetime = be32(datagram, 4);
    out.epoch = be32(datagram, 8);
    // Without the full 60 bytes the header alone is returned, and the ports, nonce and address
    // keep their defaults.
    if (out.opcode == kPcpMapAnswer && datagram.size() >= 60) {
        std::copy_n(datagram.begin() + 24, 12, out.nonce.begin());
        out.protocol = datagram[36];
        out.internal_port = be16(datagram, 40);
        out.external_port = be16(datagram, 42);
        // Checks for the IPv4-mapped prefix that put_mapped writes. A real IPv6 address gives 0,
        // which callers treat as an unknown external address.
        const bool mapped = std::all_of(datagram.begin() + 44, datagram.begin() + 54,
                                        [](unsigned char b) { return b == 0; }) &&
                            datagram[54] == 0xFF && datagram[55] == 0xFF;
        out.external_address = mapped ? be32(datagram, 56) : 0;
    }
    return out;
}

// Sends the request and resends it until `accept` takes an answer from the gateway or the tries
// run out. It blocks the calling thread meanwhile. `error` is filled on each path without a value,
// and the returned bytes are the raw datagram.
std::optional<std::vector<unsigned char>> udp_exchange(
    std::uint32_t gateway, std::uint16_t port, std::span<const unsigned char> request, int tries,
    int first_timeout_ms, const PortMapClock& clock,
    const std::function<bool(std::span<const unsigned char>)>& accept, std::string& error) {
    UdpPort socket;
    // Any local address and a port chosen by the system. The socket lives for one exchange, so
    // answers that arrive after it ended do not reach the next one.
    if (!socket.bind(0, 0, &error)) {
        return std::nullopt;
    }
    const int count = std::max(1, tries);
    // The wait doubles after each try: with 3 tries and 250 ms first it is 250, 500 and 1,000 ms,
    // so at most about 1.75 s. Zero or negative settings are raised to one try and 1 ms.
    std::int64_t wait = std::max(1, first_timeout_ms);
    for (int attempt = 0; attempt < count; ++attempt) {
        if (!socket.send_to(gateway, port, request)) {
            error = "cannot send to " + endpoint_text(gateway, port);
            return std::nullopt;
        }
        const std::int64_t sent = clock.now();
        // Time comes from the caller's clock, which can be a simulated one; its sleep must then
        // move now() forward, or this loop would not end without an answer.
        while (clock.now() - sent < wait) {
            const auto datagram = socket.receive_from();
            if (!datagram) {
                clock.sleep(2);
                continue;
            }
            // Datagrams from another address or port, and those `accept` rejects, are dropped
            // without ending the wait. A late answer to an earlier try still counts, because every
            // try sends the same bytes.
            if (datagram->address == gateway && datagram->port == port &&
                accept(datagram->payload)) {
                return datagram->payload;
            }
        }
        wait *= 2;
    }
    error =
        "no answer from " + endpoint_text(gateway, port) + " (" + std::to_string(count) + " tries)";
    return std::nullopt;
}

// Returns at the first method that succeeds. Otherwise the result has `ok` unset and `error` lists
// each method's failure in the order tried, separated by "; ".
PortMapping map_udp_port(std::uint16_t internal_port, const PortMapOptions& options,
                         const PortMapLog& log) {
    PortMapping mapping;
    mapping.internal_port = internal_port;
    std::vector<std::string> failures;
    if (options.upnp) {
        say(log, "UPnP IGD: searching for the router");
        UpnpGateway upnp = upnp_discover(internal_port, options, log);
        if (upnp.mapped) {
            mapping.ok = true;
            mapping.method = PortMapMethod::upnp;
            mapping.gateway = upnp.location;
            mapping.local_address = upnp.internal_client;
            mapping.external_port = upnp.external_port;
            mapping.external_address = upnp.external_address;
            // Moved last, after the fields above were copied out of it. The whole UPnP state is
            // kept because release_port_mapping needs it.
            mapping.upnp = std::move(upnp);
            return mapping;
        }
        failures.push_back("UPnP: " + upnp.error);
        say(log, failures.back());
    }
    if (options.pcp || options.natpmp) {
        // A gateway set in the options takes precedence; the routing table is asked only when it
        // is 0.
        std::uint32_t gateway = options.gateway;
        if (gateway == 0) {
            const auto route = net_platform::best_route(kRouteProbe);
            // On a direct route the destination is on the local link, so there is no router to
            // ask.
            if (route && route->next_hop != 0 && !route->direct) {
                gateway = route->next_hop;
            }
        }
        if (gateway == 0) {
            failures.push_back("PCP / NAT-PMP: no default gateway");
            say(log, "PCP / NAT-PMP: no IPv4 default gateway");
        } else {
            // Set before the attempts, as renewal and release send to this address. The fields
            // stay filled even if both methods fail.
            mapping.gateway_address = gateway;
            mapping.gateway_port = options.gateway_port;
            mapping.gateway = endpoint_text(gateway, options.gateway_port);
            // Shared by both attempts; each one sets it anew before it returns false.
            std::string error;
            if (options.pcp) {
                if (try_pcp(mapping, gateway, options, error, log)) {
                    return mapping;
                }
                failures.push_back(error);
                say(log, error);
            }
            if (options.natpmp) {
                if (try_natpmp(mapping, gateway, options, error, log)) {
                    return mapping;
                }
                failures.push_back(error);
                say(log, error);
            }
        }
    }
    // Reached with an empty list only when no method was switched on, so that `error` is not left
    // blank.
    if (failures.empty()) {
        failures.push_back("every method is off");
    }
    mapping.error = joined(failures, "; ");
    return mapping;
}

// Works on a copy and leaves the argument alone, so the caller must store the result. A mapping
// that is not ok, or one made by UPnP, comes back unchanged without any traffic.
PortMapping renew_port_mapping(const PortMapping& mapping, const PortMapOptions& options) {
    PortMapping renewed = mapping;
    if (!mapping.ok || mapping.method == PortMapMethod::upnp) {
        return renewed;
    }
    std::string failure;
    std::string error;
    if (mapping.method == PortMapMethod::pcp) {
        // Repeats the original nonce and suggests the external port already held, so the gateway
        // can recognise the mapping and extend it.
        const auto answer =
            pcp_exchange(mapping.gateway_address, options, mapping.local_address, mapping.nonce,
                         mapping.internal_port, mapping.external_port, options.lifetime, error);
        if (!answer) {
            failure = "PCP renewal: " + error;
        } else if (answer->version == kPcpVersion && answer->result == 0 &&
                   answer->external_port == 0) {
            failure = "PCP renewal: " + grant_problem(0);
        } else if (answer->version == kPcpVersion && answer->result == 0) {
            // The gateway may move the mapping to another port, so peers must be told the port
            // from the result and not the earlier one.
            renewed.external_port = answer->external_port;
            // An answer without a usable address keeps the one already known.
            if (answer->external_address != 0) {
                renewed.external_address = lan::format_ipv4(answer->external_address);
            }
            renewed.lifetime = granted_lifetime(answer->lifetime, options.lifetime);
            renewed.error.clear();
            return renewed;
        } else {
            // A version-0 reply carries a NAT-PMP code, so the version decides which table names
            // it.
            failure = "PCP renewal refused (" +
                      (answer->version == kPcpVersion ? pcp_result_text(answer->result)
                                                      : port_map_result_text(answer->result)) +
                      ")";
        }
    } else if (mapping.method == PortMapMethod::natpmp) {
        const auto answer =
            natpmp_map_exchange(mapping.gateway_address, options, mapping.internal_port,
                                mapping.external_port, options.lifetime, error);
        if (!answer) {
            failure = "NAT-PMP renewal: " + error;
        } else if (answer->result == 0 && answer->external_port == 0) {
            failure = "NAT-PMP renewal: " + grant_problem(0);
        } else if (answer->result == 0) {
            // Only port and lifetime are refreshed; the external address is not asked for again
            // and keeps its earlier value.
            renewed.external_port = answer->external_port;
            renewed.lifetime = granted_lifetime(answer->lifetime, options.lifetime);
            renewed.error.clear();
            return renewed;
        } else {
            failure = "NAT-PMP renewal refused (" + port_map_result_text(answer->result) + ")";
        }
    } else {
        return renewed;
    }
    // Each failing branch ends here. The gateway, ports and nonce are kept from the old mapping,
    // and only `ok` and `error` change.
    renewed.ok = false;
    renewed.error = failure;
    return renewed;
}

bool release_port_mapping(const PortMapping& mapping, const PortMapOptions& options,
                          std::string* error) {
    // There is nothing to give back, which counts as success.
    if (!mapping.ok) {
        return true;
    }
    std::string failure;
    switch (mapping.method) {
        case PortMapMethod::upnp:
            return upnp_map_port(mapping.upnp, options, error);
        case PortMapMethod::pcp: {
            // A lifetime of 0 asks for deletion; the nonce must be the one the mapping was made
            // with.
            const auto answer =
                pcp_exchange(mapping.gateway_address, options, mapping.local_address, mapping.nonce,
                             mapping.internal_port, mapping.external_port, 0, failure);
            if (answer && answer->version == kPcpVersion && answer->result == 0) {
                return true;
            }
            if (answer) {
                failure = "refused (" + pcp_result_text(answer->result) + ")";
            }
            break;
        }
        case PortMapMethod::natpmp: {
            // NAT-PMP deletes with external port and lifetime both 0. The answer then has external
            // port 0 as well, so unlike in a renewal that is no problem here.
            const auto answer = natpmp_map_exchange(mapping.gateway_address, options,
                                                    mapping.internal_port, 0, 0, failure);
            if (answer && answer->result == 0) {
                return true;
            }
            // When no answer came, `failure` already holds the text from udp_exchange and is left
            // as it is.
            if (answer) {
                failure = "refused (" + port_map_result_text(answer->result) + ")";
            }
            break;
        }
        default:
            return true;
    }
    if (error) {
        *error = failure;
    }
    return false;
}

// The match is exact and case-sensitive; other text, the empty one included, gives no value.
std::optional<FakePortMapGateway::Mode> parse_fake_gateway_mode(std::string_view text) {
    if (text == "pcp") {
        return FakePortMapGateway::Mode::pcp;
    }
    if (text == "natpmp") {
        return FakePortMapGateway::Mode::natpmp;
    }
    if (text == "refuse") {
        return FakePortMapGateway::Mode::refuse;
    }
    if (text == "silent") {
        return FakePortMapGateway::Mode::silent;
    }
    return std::nullopt;
}

// Keeps one external port per internal port. The caller must hold the mutex, since the map belongs
// to the shared state.
std::uint16_t FakePortMapGateway::State::assign_external_port(std::uint16_t internal,
                                                              std::uint16_t suggested,
                                                              std::uint32_t lifetime) {
    // Lifetime 0 is a deletion. Removing a port that was not mapped does nothing, and both cases
    // answer with port 0.
    if (lifetime == 0) {
        ports.erase(internal);
        return 0;
    }
    // A repeated request keeps its port whatever is suggested, so a renewal does not move the
    // mapping.
    if (const auto found = ports.find(internal); found != ports.end()) {
        return found->second;
    }
    // Without a suggestion the internal port is tried first. If 5000 is held by another mapping,
    // the search goes on to 5001.
    std::uint16_t candidate = suggested != 0 ? suggested : internal;
    const auto held = [&](std::uint16_t port) {
        return std::any_of(ports.begin(), ports.end(),
                           [&](const auto& entry) { return entry.second == port; });
    };
    while (held(candidate)) {
        ++candidate;
    }
    ports[internal] = candidate;
    return candidate;
}

// Plays the gateway for one datagram; an empty result means no reply is sent. The request must
// hold at least two bytes, which the thread loop ensures, and the mutex must be held because
// `requests` and `ports` change here.
std::vector<unsigned char> FakePortMapGateway::State::answer(
    std::span<const unsigned char> request) {
    // Seconds since the gateway started, the epoch value that both protocols put into their
    // answers.
    const auto epoch = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count());
    const bool refuse = mode == Mode::refuse;
    if (request[0] == kPcpVersion) {
        const std::uint16_t internal = request.size() >= 60 ? be16(request, 40) : 0;
        const std::uint32_t lifetime = request.size() >= 8 ? be32(request, 4) : 0;
        // Recorded before the mode is looked at, so requests() also shows what a silent gateway
        // received.
        requests.push_back("pcp map " + std::to_string(internal) + " lifetime " +
                           std::to_string(lifetime));
        if (mode == Mode::silent) {
            return {};
        }
        // Imitates a router that knows only NAT-PMP: a version-0 reply of 8 bytes with result 1,
        // unsupported version. parse_pcp_response recognises it, and try_pcp then fails with a
        // matching text.
        if (mode == Mode::natpmp) {
            std::vector<unsigned char> out(8, 0);
            out[1] = static_cast<unsigned char>(request[1] | 0x80);
            put16(out, 2, 1);
            put32(out, 4, epoch);
            return out;
        }
        if (request.size() < 60 || request[1] != kPcpMap) {
            return {};
        }
        std::vector<unsigned char> out(60, 0);
        out[0] = kPcpVersion;
        out[1] = kPcpMapAnswer;
        // Result 2 means "not authorized" in both protocols, so the refusals further down use it
        // too.
        out[3] = refuse ? 2 : 0;
        // A request for 10,000 s is granted 7,200; a deletion's 0 stays 0.
        put32(out, 4, refuse ? 0 : std::min(lifetime, kMostLifetime));
        put32(out, 8, epoch);
        // The nonce is echoed, as pcp_exchange would otherwise reject the answer.
        std::copy_n(request.begin() + 24, 12, out.begin() + 24);
        out[36] = kUdp;
        put16(out, 40, internal);
        // The port is assigned only when not refusing, so a refusal leaves the port table
        // untouched.
        put16(out, 42, refuse ? 0 : assign_external_port(internal, be16(request, 42), lifetime));
        put_mapped(out, 44, refuse ? 0 : external_address);
        return out;
    }
    // Neither PCP version 2 nor NAT-PMP, so it goes unanswered and unrecorded.
    if (request[0] != 0) {
        return {};
    }
    // Opcode 0 asks for the external address. Two bytes are enough for it, the length try_natpmp
    // sends.
    if (request[1] == 0) {
        requests.push_back("natpmp external address");
        if (mode == Mode::silent) {
            return {};
        }
        std::vector<unsigned char> out(12, 0);
        out[1] = kNatPmpAddressAnswer;
        put16(out, 2, refuse ? 2 : 0);
        put32(out, 4, epoch);
        put32(out, 8, refuse ? 0 : external_address);
        return out;
    }
    // Only the UDP map opcode is served; other opcodes and shorter requests get no answer.
    if (request[1] == kNatPmpMap && request.size() >= 12) {
        const std::uint16_t internal = be16(request, 4);
        const std::uint32_t lifetime = be32(request, 8);
        requests.push_back("natpmp map " + std::to_string(internal) + " lifetime " +
                           std::to_string(lifetime));
        if (mode == Mode::silent) {
            return {};
        }
        std::vector<unsigned char> out(16, 0);
        out[1] = kNatPmpMapAnswer;
        put16(out, 2, refuse ? 2 : 0);
        put32(out, 4, epoch);
        // Echoed because natpmp_map_exchange matches a grant by its internal port.
        put16(out, 8, internal);
        put16(out, 10, refuse ? 0 : assign_external_port(internal, be16(request, 6), lifetime));
        put32(out, 12, refuse ? 0 : std::min(lifetime, kMostLifetime));
        return out;
    }
    return {};
}

// Starts the answering thread only when the socket could be bound. Otherwise `error_` has the
// reason and no thread runs.
FakePortMapGateway::FakePortMapGateway(Mode mode, std::uint32_t external_address)
    : state_(std::make_shared<State>()) {
    state_->mode = mode;
    state_->external_address = external_address;
    if (!state_->socket.bind(0x7F000001, 0, &error_)) {
        return;
    }
    port_ = state_->socket.local_port();
    // The thread holds its own shared pointer to the state and does not capture the object itself.
    thread_ = std::thread([state = state_] {
        while (!state->stop.load()) {
            const auto datagram = state->socket.receive_from();
            if (!datagram) {
                // Receiving does not block, so a short pause keeps the idle loop from using a full
                // core while `stop` is still noticed quickly.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // answer() reads the first two bytes unchecked, so shorter datagrams are dropped here.
            if (datagram->payload.size() <= 1) {
                continue;
            }
            // Held over both the answer and the send, because requests() can be called from
            // another thread while this one changes the state.
            std::lock_guard lock(state->mutex);
            const auto reply = state->answer(datagram->payload);
            if (!reply.empty()) {
                state->socket.send_to(datagram->address, datagram->port, reply);
            }
        }
    });
}

FakePortMapGateway::~FakePortMapGateway() {
    // The order matters: set the flag, wait for the thread, then close the socket. Closing first
    // would take the socket away while the loop may still be receiving on it.
    state_->stop.store(true);
    // No thread was started when the bind failed, and joining a thread that is not joinable would
    // throw.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(state_->mutex);
    state_->socket.close();
}

// Returns a copy made under the lock, so the caller can read it while the thread goes on adding
// entries.
std::vector<std::string> FakePortMapGateway::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

}  // namespace tovik::online
