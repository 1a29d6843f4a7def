// A gateway's answers over any bytes: the NAT-PMP and PCP datagram readers,
// and the HTTP and XML readers of the UPnP description and SOAP answers
// (headers, chunked bodies, elements, the WAN service, the status code and
// the completeness test). The first byte picks what the rest is read as
// first; every reader sees the bytes. Nothing may crash or read outside the
// bytes.

#include "net_utils.h"
#include "port_map.h"
#include "upnp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace online = tovik::online;
    const std::span<const unsigned char> bytes(data, size);
    if (const auto answer = online::parse_natpmp_response(bytes)) {
        if (size < 8) __builtin_trap();
    }
    if (const auto answer = online::parse_pcp_response(bytes)) {
        if (size < 4) __builtin_trap();
    }
    // The HTTP side only ever holds an answer up to the limit.
    const std::string text(reinterpret_cast<const char*>(data),
                           std::min(size, online::kHttpAnswerLimit));
    (void)online::response_complete(text);
    (void)online::status_code_of(text);
    (void)online::http_header_value(text, "LOCATION");
    (void)online::http_header_value(text, "Transfer-Encoding");
    const std::string body = online::decode_chunked(text);
    if (body.size() > text.size()) __builtin_trap();
    (void)online::find_wan_service(body);
    std::size_t end = 0;
    if (online::xml_element_text(body, "errorCode", 0, &end) && end > body.size()) __builtin_trap();
    (void)online::xml_element_text(body, "NewExternalIPAddress");
    (void)online::xml_element_text(body, "URLBase");
    return 0;
}
