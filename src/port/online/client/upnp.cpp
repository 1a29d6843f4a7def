/*
 * Finds a home router by SSDP search, asks it over SOAP to forward a UDP port, and removes that
 * forward again. upnp_discover does the whole sequence in one blocking call: multicast search,
 * description download, service choice, AddPortMapping, then GetExternalIPAddress. It fills one
 * UpnpGateway as it goes; on failure it returns early with `error` set and `mapped` false. That
 * same struct is later handed to upnp_map_port, which reuses its control address, path and service
 * type to delete the mapping. The text helpers for headers, chunked bodies and XML are small
 * scanners that give an empty result for input they can't match. PortMapClock's two methods, by
 * which the search waits, are defined at the end.
 */
#include "upnp.h"

#include "lan_session.h"
#include "udp_socket.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tovik::online {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Milliseconds slept between two looks at the empty SSDP socket; with the default wait of 2000 ms
// that is at most about 200 looks.
constexpr int kSsdpPoll = 10;
// The one UPnP error on which upnp_discover tries the next external port: another mapping already
// holds the one asked for.
constexpr std::int32_t kConflictInMappingEntry = 718;

std::string upnp_dotted(std::uint32_t address) {
    return lan::format_ipv4(address);
}

// Narrows the range from both ends; text of nothing but blanks gives an empty string, as `last`
// never passes `first`.
std::string trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first])) {
        ++first;
    }
    while (last > first && blank(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

// Ignores case. An https URL fails here, as its fifth character is not the colon.
bool starts_with_http(std::string_view url) {
    return url.size() >= 7 && to_lower(url.substr(0, 7)) == "http://";
}

std::string text_of(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// One HTTP round trip as text, with the timeout and the replaceable exchange function taken from
// the options. The result is the raw response with its status line and headers, so callers still
// check the status and run decode_chunked. On none, `refusal` may hold the reason, and callers
// cope with it being empty.
std::optional<std::string> exchange_text(const PortMapOptions& options, std::uint32_t address,
                                         std::uint16_t port, const std::string& request,
                                         std::string* refusal) {
    ExchangeOptions exchange;
    exchange.timeout_ms = options.http_timeout_ms;
    exchange.exchange = options.http_exchange;
    const auto bytes =
        std::span(reinterpret_cast<const unsigned char*>(request.data()), request.size());
    const auto response = exchange_request(exchange, address, port, bytes, refusal);
    if (!response) {
        return std::nullopt;
    }
    return text_of(*response);
}

std::string search_datagram(std::string_view target) {
    std::string text = "M-SEARCH * HTTP/1.1\r\n";
    text += "HOST: 239.255.255.250:1900\r\n";
    text += "MAN: \"ssdp:discover\"\r\n";
    // MX lets a device delay its answer by up to 2 seconds to spread replies, so an ssdp_wait_ms
    // below 2000 can miss a router that is present.
    text += "MX: 2\r\n";
    text += "ST: " + std::string(target) + "\r\n\r\n";
    return text;
}

// The router of an SSDP answer, or none when the answer is not a gateway's
// or names another host than the one that sent it.
std::optional<ParsedUrl> router_of(const UdpDatagram& datagram, std::string* location) {
    const std::string text = text_of(datagram.payload);
    const auto where = http_header_value(text, "LOCATION");
    if (!where) {
        return std::nullopt;
    }
    // An answer without an ST header is let through; one that names another kind of device is
    // dropped. 21 is the length of the name searched for, so a shorter target can't contain it.
    if (const auto target = http_header_value(text, "ST")) {
        const std::string lower = to_lower(*target);
        if (lower.size() < 21 || lower.find("internetgatewaydevice") == std::string::npos) {
            return std::nullopt;
        }
    }
    // The described host must be the one that sent the datagram, so an answer can't point the
    // later HTTP requests at some other machine. `location` is written only once this holds.
    auto url = parse_http_url(*where);
    if (!url || url->address != datagram.address) {
        return std::nullopt;
    }
    *location = *where;
    return url;
}

}  // namespace

// Matches the name without regard to case, and only straight after a newline and straight before a
// colon, so the status line can't match and LOCATION isn't found inside a longer header name. The
// offset comes from the lowercase copy but cuts the original, which relies on to_lower keeping the
// length. The first match wins, and a header with no value gives an empty string, not none.
std::optional<std::string> http_header_value(std::string_view message, std::string_view name) {
    const std::string lower = to_lower(message);
    const std::string wanted = "\n" + to_lower(name) + ":";
    const std::size_t found = lower.find(wanted);
    if (found == std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = found + wanted.size();
    while (start < message.size() && (message[start] == ' ' || message[start] == '\t')) {
        ++start;
    }
    std::size_t end = start;
    while (end < message.size() && message[end] != '\r' && message[end] != '\n') {
        ++end;
    }
    return std::string(message.substr(start, end - start));
}

// Returns the body of a raw HTTP response, joined from its chunks when the headers say it is
// chunked and unchanged otherwise. A response without the blank line after its headers gives an
// empty string. A chunked body that was cut short gives the part that arrived.
std::string decode_chunked(std::string_view response) {
    const std::size_t split =
        response.size() < 4 ? std::string_view::npos : response.find("\r\n\r\n");
    if (split == std::string_view::npos) {
        return {};
    }
    const std::string_view body = response.substr(split + 4);
    // Only the headers are searched, so body text that looks like a Transfer-Encoding line has no
    // effect.
    const std::string headers = std::string(response.substr(0, split)) + "\r\n";
    const auto encoding = http_header_value(headers, "Transfer-Encoding");
    if (!encoding || encoding->size() < 7 ||
        to_lower(*encoding).find("chunked") == std::string::npos) {
        return std::string(body);
    }
    std::string out;
    std::size_t position = 0;
    while (position + 2 <= body.size()) {
        const std::size_t line_end = body.find(kCrLf, position);
        if (line_end == std::string_view::npos) {
            break;
        }
        std::size_t size = 0;
        // Reads hex digits up to the first other character, which also skips chunk extensions:
        // "1A;x" goes 1, then 1 * 16 + 10 = 26, and stops at the semicolon.
        for (std::size_t i = position; i < line_end; ++i) {
            const char c = body[i];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                break;
            }
            // A size past any body is only cut below; keep it from wrapping.
            size =
                std::min<std::size_t>(size * 16 + static_cast<std::size_t>(digit), body.size() + 1);
        }
        // Size 0 is the normal last chunk. A size line that starts with no hex digit ends up here
        // too, so a malformed body stops the loop.
        if (size == 0) {
            break;
        }
        const std::size_t data = line_end + 2;
        const std::size_t take = std::min(size, body.size() - data);
        out.append(body.substr(data, take));
        // Steps over the CRLF that follows the chunk's data. After a cut chunk this lands past the
        // end of the body, and the loop condition ends the loop.
        position = data + take + 2;
    }
    return out;
}

// Returns the trimmed text of the first element called `name` at or after `start`, ignoring case
// and any namespace prefix: u:errorCode matches errorCode. `end`, if given, receives the offset
// just past the closing tag, so a caller can resume from there; it is left alone when nothing is
// found. Offsets found in the lowercase copy are applied to the original document. A self-closing
// element is passed over, since a slash after the name is not accepted.
std::optional<std::string> xml_element_text(std::string_view document, std::string_view name,
                                            std::size_t start, std::size_t* end) {
    const std::string lower = to_lower(document);
    const std::string wanted = to_lower(name);
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::size_t search = start;
    while (true) {
        const std::size_t found = lower.find(wanted, search);
        if (found == std::string::npos) {
            return std::nullopt;
        }
        // Moved on before any of the checks, so each `continue` below makes progress and the loop
        // ends.
        search = found + 1;
        // Finds the tag that this occurrence sits in. The name may also turn up in text, in an
        // attribute or in a closing tag, and those are skipped.
        const std::size_t open = found == 0 ? std::string::npos : lower.rfind('<', found - 1);
        if (open == std::string::npos || lower[open + 1] == '/') {
            continue;
        }
        const bool direct = open + 1 == found;
        // The prefix must run unbroken from the opening bracket to the colon; a blank or slash in
        // between means the colon belongs to an attribute or a URL.
        const bool prefixed =
            lower[found - 1] == ':' && lower.find_first_of("<> \t\r\n/", open + 1) >= found - 1;
        // The character after the name must end it, or a search for a short name would stop at a
        // longer one that begins the same way.
        const std::size_t after = found + wanted.size();
        if (!(direct || prefixed) || after >= lower.size() ||
            (lower[after] != '>' && lower[after] != ' ' && lower[after] != '\t' &&
             lower[after] != '\r' && lower[after] != '\n')) {
            continue;
        }
        const std::size_t content = lower.find('>', found);
        if (content == std::string::npos) {
            return std::nullopt;
        }
        std::size_t scan = content + 1;
        // Walks over the closing tags of child elements until one carries the wanted name. The
        // first such tag ends the element, so an element nested in another of the same name would
        // end the outer one.
        while (true) {
            const std::size_t close = lower.find("</", scan);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            const std::size_t close_end = lower.find('>', close);
            if (close_end == std::string::npos) {
                return std::nullopt;
            }
            std::string_view closing =
                std::string_view(lower).substr(close + 2, close_end - close - 2);
            if (const std::size_t colon = closing.find(':'); colon != std::string_view::npos) {
                closing = closing.substr(colon + 1);
            }
            if (closing == wanted) {
                if (end) {
                    *end = close_end + 1;
                }
                return trim_blanks(document.substr(content + 1, close - content - 1));
            }
            scan = close_end + 1;
        }
    }
}

// Walks the serviceType elements in document order. The first WANIPConnection with a control URL
// wins at once; the first WANPPPConnection is kept and returned only if the document runs out
// without one. The version after the last colon is not checked, and the full type is kept because
// SOAP requests must repeat it.
std::optional<WanService> find_wan_service(std::string_view description) {
    std::optional<WanService> ppp;
    std::size_t position = 0;
    while (true) {
        std::size_t end = 0;
        const auto type = xml_element_text(description, "serviceType", position, &end);
        if (!type) {
            return ppp;
        }
        position = end;
        const bool ip = type->find("service:WANIPConnection:") != std::string::npos;
        const bool over_ppp = type->find("service:WANPPPConnection:") != std::string::npos;
        if (!ip && !over_ppp) {
            continue;
        }
        // Searches from just after the type, so it relies on controlURL following serviceType
        // within a service.
        const auto control = xml_element_text(description, "controlURL", end);
        if (!control) {
            continue;
        }
        if (ip) {
            return WanService{*type, *control};
        }
        if (!ppp) {
            ppp = WanService{*type, *control};
        }
    }
}

// Splits at the first slash after the scheme: "router:5000/a.xml" gives port 5000 and path /a.xml,
// while "router" alone gives port 80 and path /. The host is resolved here, so the result holds an
// address that can be compared with the sender's.
std::optional<ParsedUrl> parse_http_url(std::string_view url) {
    if (!starts_with_http(url)) {
        return std::nullopt;
    }
    const std::string_view rest = url.substr(7);
    const std::size_t slash = rest.find('/');
    const std::string_view host_part = rest.substr(0, slash);
    const std::string path =
        slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    const auto host = parse_host_port(host_part, 80);
    if (!host) {
        return std::nullopt;
    }
    const auto address = resolve_ipv4(host->host);
    if (!address) {
        return std::nullopt;
    }
    return ParsedUrl{*address, host->port, path};
}

// `arguments` goes into the body as it stands, so it must already be XML. The action and service
// type appear both in the body and in the SOAPAction header, and the two have to agree. The body
// is built first because Content-Length needs its size in bytes.
std::string soap_request(std::uint32_t address, std::uint16_t port, const std::string& path,
                         const std::string& service_type, const std::string& action,
                         const std::string& arguments) {
    std::string body = "<?xml version=\"1.0\"?>\r\n";
    body +=
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
    body += action + " xmlns:u=\"" + service_type + "\">" + arguments + "</u:" + action +
            "></s:Body></s:Envelope>\r\n";
    std::string request = "POST " + path + " HTTP/1.1\r\n";
    request += "Host: " + upnp_dotted(address) + ":" + std::to_string(port) + "\r\n";
    request += "Content-Type: text/xml; charset=\"utf-8\"\r\n";
    request += "SOAPAction: \"" + service_type + "#" + action + "\"\r\n";
    request += "Connection: close\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return request + body;
}

// Sends one SOAP action to the gateway's control URL. Only status 200 counts as ok. For any other
// status the UPnP error code is read from the body, and it stays 0 when there is none, which
// leaves just the HTTP status in `error`.
UpnpActionResult upnp_action(const PortMapOptions& options, const UpnpGateway& gateway,
                             const std::string& action, const std::string& arguments) {
    UpnpActionResult result;
    std::string refusal;
    const auto response =
        exchange_text(options, gateway.control_address, gateway.control_port,
                      soap_request(gateway.control_address, gateway.control_port,
                                   gateway.control_path, gateway.service_type, action, arguments),
                      &refusal);
    if (!response) {
        result.error = !refusal.empty() ? refusal
                                        : "no answer from " + upnp_dotted(gateway.control_address) +
                                              ":" + std::to_string(gateway.control_port);
        return result;
    }
    result.body = decode_chunked(*response);
    const int status = status_code_of(*response);
    if (status == 200) {
        result.ok = true;
        return result;
    }
    const std::string code = xml_element_text(result.body, "errorCode").value_or("");
    std::int64_t value = 0;
    std::size_t digits = 0;
    // Parses by hand so that odd router output can't throw: "718" goes 7, 71, 718, and text
    // without leading digits gives 0. Ten digits at most keep the sum within 64 bits.
    const bool negative = !code.empty() && code[0] == '-';
    for (std::size_t i = negative ? 1 : 0;
         i < code.size() && code[i] >= '0' && code[i] <= '9' && digits < 10; ++i, ++digits) {
        value = value * 10 + (code[i] - '0');
    }
    result.upnp_error = static_cast<std::int32_t>(negative ? -value : value);
    result.error = "HTTP " + std::to_string(status);
    if (result.upnp_error != 0) {
        result.error += " UPnPError " + std::to_string(result.upnp_error) + " " +
                        xml_element_text(result.body, "errorDescription").value_or("");
    }
    return result;
}

// Runs search, description and mapping in order, each step needing what the one before it stored
// in `gateway`. Callers tell success by `mapped`, not by the external address, which can be empty
// even when the port was mapped.
UpnpGateway upnp_discover(std::uint16_t internal_port, const PortMapOptions& options,
                          const PortMapLog& log) {
    UpnpGateway gateway;
    gateway.internal_port = internal_port;
    UdpPort port;
    std::string bind_error;
    if (!port.bind(0, 0, &bind_error)) {
        gateway.error = "SSDP socket: " + bind_error;
        return gateway;
    }
    // Both device versions are asked for, as a router may answer to just one; the first answer
    // router_of accepts ends the wait.
    for (const char* target : {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                               "urn:schemas-upnp-org:device:InternetGatewayDevice:2"}) {
        const std::string text = search_datagram(target);
        port.send_to(options.ssdp_address, options.ssdp_port,
                     std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
    const std::int64_t deadline = options.clock.now() + options.ssdp_wait_ms;
    std::optional<ParsedUrl> router;
    while (!router && options.clock.now() < deadline) {
        const auto datagram = port.receive_from();
        if (!datagram) {
            options.clock.sleep(kSsdpPoll);
            continue;
        }
        // A rejected answer leaves `router` empty, and the loop reads on without a sleep, so
        // replies from other devices don't use up the wait.
        router = router_of(*datagram, &gateway.location);
    }
    port.close();
    if (!router) {
        gateway.error = "no UPnP router answered the SSDP search in " +
                        std::to_string(options.ssdp_wait_ms) + " ms";
        return gateway;
    }
    if (log) {
        log("UPnP: router at " + gateway.location);
    }
    const std::string host = upnp_dotted(router->address) + ":" + std::to_string(router->port);
    std::string refusal;
    const auto description = exchange_text(
        options, router->address, router->port,
        "GET " + router->path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n",
        &refusal);
    if (!description || status_code_of(*description) != 200) {
        gateway.error = "the router's description " + gateway.location + " did not load";
        if (!refusal.empty()) {
            gateway.error += ": " + refusal;
        }
        return gateway;
    }
    const std::string body = decode_chunked(*description);
    const auto service = find_wan_service(body);
    if (!service) {
        gateway.error = "the router lists no WANIPConnection / WANPPPConnection service";
        return gateway;
    }
    gateway.service_type = service->service_type;
    std::string control = service->control_url;
    // A relative control URL is joined to URLBase, or to the description's own host and port if
    // there is none. Trailing slashes are dropped and one is put back, so a base ending in
    // ":5000/" gives ":5000/ctl" for both "ctl" and "/ctl".
    if (!starts_with_http(control)) {
        std::string base = xml_element_text(body, "URLBase").value_or("");
        if (base.empty()) {
            base = "http://" + host;
        }
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        control = base + (control.starts_with('/') ? "" : "/") + control;
    }
    const auto control_url = parse_http_url(control);
    if (!control_url) {
        gateway.error = "bad control URL " + control;
        return gateway;
    }
    // Keeps the SOAP requests on the host that answered the search, even if the description or its
    // URLBase names another.
    if (control_url->address != router->address) {
        gateway.error = "the control URL " + control + " is on another host than the router";
        return gateway;
    }
    gateway.control_address = control_url->address;
    gateway.control_port = control_url->port;
    gateway.control_path = control_url->path;
    // The router needs this machine's address on its own network as the target of the forward; a
    // machine with several interfaces has more than one, so the route toward the router decides.
    const auto local = default_route_address(gateway.control_address);
    if (!local) {
        gateway.error = "no local address toward the router";
        return gateway;
    }
    gateway.internal_client = *local;

    std::string last_error;
    // A setting of zero or less still makes one attempt.
    const int attempts = std::max(1, options.upnp_port_attempts);
    for (int i = 0; i < attempts; ++i) {
        // Only the external port moves; the internal one stays. Starting at 65534, the attempts
        // are 65534 and 65535, then the cast wraps to 0 and the loop stops, as 0 is no usable
        // port.
        const auto external = static_cast<std::uint16_t>(internal_port + i);
        if (external == 0) {
            break;
        }
        // A lease of 0 asks for a mapping without a set expiry, so it is upnp_map_port that takes
        // it away when hosting ends.
        const auto result = upnp_action(
            options, gateway, "AddPortMapping",
            "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(external) +
                "</NewExternalPort><NewProtocol>UDP</NewProtocol><NewInternalPort>" +
                std::to_string(internal_port) + "</NewInternalPort><NewInternalClient>" +
                upnp_dotted(gateway.internal_client) +
                "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>" +
                options.mapping_description +
                "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>");
        if (result.ok) {
            gateway.mapped = true;
            gateway.external_port = external;
            break;
        }
        last_error = result.error;
        // Another external port helps only against a conflict; any other refusal, or no answer at
        // all, would just repeat and cost a further timeout each time.
        if (result.upnp_error != kConflictInMappingEntry) {
            break;
        }
    }
    if (!gateway.mapped) {
        gateway.error = "AddPortMapping refused: " + last_error;
        return gateway;
    }
    // Asked only after the mapping stands. A failure here is not an error: the address stays empty
    // and the mapping is still reported.
    const auto address = upnp_action(options, gateway, "GetExternalIPAddress", "");
    if (address.ok) {
        gateway.external_address =
            xml_element_text(address.body, "NewExternalIPAddress").value_or("");
    }
    return gateway;
}

// Sends DeletePortMapping for the mapping that upnp_discover made, naming it by external port and
// protocol, since the external port may differ from the internal one. With nothing mapped it
// returns true without a request. `error` may be null and is written only on failure. The gateway
// is not changed, so `mapped` stays true afterwards.
bool upnp_map_port(const UpnpGateway& gateway, const PortMapOptions& options, std::string* error) {
    if (!gateway.mapped) {
        return true;
    }
    const auto result = upnp_action(options, gateway, "DeletePortMapping",
                                    "<NewRemoteHost></NewRemoteHost><NewExternalPort>" +
                                        std::to_string(gateway.external_port) +
                                        "</NewExternalPort><NewProtocol>UDP</NewProtocol>");
    if (!result.ok && error) {
        *error = result.error;
    }
    return result.ok;
}

// The steady clock doesn't jump when the system time is set, so a deadline made from it holds. Its
// zero point is arbitrary: only differences between two readings mean anything.
std::int64_t PortMapClock::now() const {
    if (now_ms) {
        return now_ms();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A test that replaces `now_ms` should replace this too and advance its clock here, or the search
// loop would never reach its deadline while no answer comes.
void PortMapClock::sleep(int ms) const {
    if (sleep_ms) {
        sleep_ms(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tovik::online
