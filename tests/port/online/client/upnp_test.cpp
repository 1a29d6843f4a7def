// The UPnP client: its text tools on tables of cases, and the search, the
// description and the actions against the Python router of
// port_map_responder.py on the loopback interface.

#include "upnp.h"

#include "eventually.h"
#include "port_map_responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace upnp_test {

using namespace tovik::online;
constexpr std::uint32_t kLoopback = 0x7F000001;

TEST(UpnpText, XmlElementText) {
    struct Case {
        std::string document;
        std::string name;
        std::optional<std::string> text;
    };
    // Each row holds one rule of the lookup. A namespace prefix and letter case are ignored, but
    // the rest of the tag name must match in full, and an attribute of that name does not count.
    // White space around the text is trimmed. An element left open gives nullopt, while one
    // holding only blanks gives an empty string, so callers can tell missing from empty.
    const Case cases[] = {
        {"<a><b> x </b></a>", "b", "x"},
        {"<s:Fault><u:errorCode>\r\n 718\t</u:errorCode>", "errorCode", "718"},
        {"<ERRORCODE>7</errorcode>", "errorCode", "7"},
        {"<errorCodeX>1</errorCodeX><errorCode>2</errorCode>", "errorCode", "2"},
        {"<x errorCode>1</x>", "errorCode", std::nullopt},
        {"</b><b attr=\"1\">in</b>", "b", "in"},
        {"<b>open", "b", std::nullopt},
        {"<b><c>1</c></b>", "b", "<c>1</c>"},
        {"<b>  </b>", "b", ""},
        {"<a>1</a>", "b", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xml_element_text(c.document, c.name), c.text) << c.document;
    }
    std::size_t end = 0;
    // Position 4 is the closing tag of the first element, so the search has to pass it and find
    // the second. The end that comes back, 16, is one past the second closing tag and here the
    // length of the text. A caller can go on from there to the next element.
    EXPECT_EQ(xml_element_text("<b>1</b><b>2</b>", "b", 4, &end), "2");
    EXPECT_EQ(end, 16u);
}

TEST(UpnpText, HeadersChunksAndUrls) {
    // The name matches in either case and blanks before the value go, but the blank before the
    // line end stays in the value.
    EXPECT_EQ(http_header_value("HTTP/1.1 200\r\nlocation:\t http://x/ \r\n", "LOCATION"),
              "http://x/ ");
    // The first line is the request or status line, so a header is not looked for there, even when
    // the text looks like one.
    EXPECT_EQ(http_header_value("LOCATION: first line\r\n", "LOCATION"), std::nullopt);
    // The colon must follow the name directly; "ST :" is not the header ST.
    EXPECT_EQ(http_header_value("X\r\nST : y\r\n", "ST"), std::nullopt);

    struct Chunk {
        std::string response;
        std::string body;
    };
    // Chunk sizes are hexadecimal: 1a is 26, the length of the alphabet, and what follows the
    // semicolon is skipped. In the second row ff promises 255 bytes and five come; those five are
    // still returned. Without the chunked coding the body passes through untouched, even past its
    // Content-Length. Without a complete blank line after the headers there is no body at all.
    const Chunk chunks[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1a;name=x\r\nabcdefghijklmnopqrstuvwxyz\r\n3\r\n123\r\n0\r\n\r\n",
         "abcdefghijklmnopqrstuvwxyz123"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\nff\r\nshort", "short"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nbody kept whole", "body kept whole"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n5\r\nhello", "5\r\nhello"},
        {"HTTP/1.1 200 OK no end", ""},
        {"\r\n\r", ""},
    };
    for (const Chunk& c : chunks) {
        EXPECT_EQ(decode_chunked(c.response), c.body) << c.response;
    }

    // A URL without a path gets "/", and one without a port gets 80. Another scheme or port 0
    // makes the whole URL invalid.
    EXPECT_EQ(parse_http_url("HTTP://192.168.1.1:5000"), (ParsedUrl{0xC0A80101, 5000, "/"}));
    EXPECT_EQ(parse_http_url("http://10.0.0.1/d.xml"), (ParsedUrl{0x0A000001, 80, "/d.xml"}));
    EXPECT_EQ(parse_http_url("https://10.0.0.1/d.xml"), std::nullopt);
    EXPECT_EQ(parse_http_url("http://10.0.0.1:0/"), std::nullopt);
}

TEST(UpnpText, WanServiceChoiceAndSoapRequest) {
    const std::string ppp_first =
        "<serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
        "<controlURL>/ppp</controlURL>"
        "<serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
        "<controlURL>/l3</controlURL>"
        "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:2</serviceType>"
        "<controlURL>/ip</controlURL>";
    // The IP service wins although the PPP service comes first in the text, so the choice does not
    // follow document order. Each type is paired with the control URL after it, and the
    // Layer3Forwarding entry between them is passed over.
    EXPECT_EQ(find_wan_service(ppp_first),
              (WanService{"urn:schemas-upnp-org:service:WANIPConnection:2", "/ip"}));
    // The first type and control URL take 103 characters, so a cut at 120 leaves them whole plus
    // 17 characters of an unclosed tag. With the IP service gone, the PPP one is taken.
    EXPECT_EQ(find_wan_service(ppp_first.substr(0, 120)),
              (WanService{"urn:schemas-upnp-org:service:WANPPPConnection:1", "/ppp"}));
    EXPECT_EQ(find_wan_service("<serviceType>urn:x:service:WANIPConnection:1</serviceType>"),
              std::nullopt);

    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<s:Envelope "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Act "
        "xmlns:u=\"urn:t\"><A>1</A></u:Act></s:Body></s:Envelope>\r\n";
    // Content-Length has to count the whole envelope, including its last line break, so it is
    // computed here from the same string that is compared. The arguments go into the action
    // element as ready XML.
    EXPECT_EQ(soap_request(0x0A000001, 5000, "/ctl", "urn:t", "Act", "<A>1</A>"),
              "POST /ctl HTTP/1.1\r\nHost: 10.0.0.1:5000\r\nContent-Type: text/xml; "
              "charset=\"utf-8\"\r\nSOAPAction: \"urn:t#Act\"\r\nConnection: close\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(UpnpActions, ReplacedExchangeAndRemovalOfNothing) {
    PortMapOptions options;
    int calls = 0;
    // The callback stands in for the network and counts its calls. It answers a SOAP fault, from
    // which the client must take the HTTP status, the error code and the description to build one
    // error line.
    options.http_exchange = [&](std::uint32_t, std::uint16_t, std::span<const unsigned char>) {
        ++calls;
        const std::string text =
            "HTTP/1.1 500 Internal Server Error\r\n\r\n<s:Fault><errorCode>606</errorCode>"
            "<errorDescription>Action not authorized</errorDescription></s:Fault>";
        return std::optional(std::vector<unsigned char>(text.begin(), text.end()));
    };
    UpnpGateway gateway;
    gateway.control_address = 0x0A000001;
    gateway.control_port = 80;
    const auto result = upnp_action(options, gateway, "AddPortMapping", "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.upnp_error, 606);
    EXPECT_EQ(result.error, "HTTP 500 UPnPError 606 Action not authorized");

    std::string error = "untouched";
    // The gateway has no mapping yet, so there is nothing to remove: the call succeeds without an
    // exchange, and the count stays at the one made by upnp_action. With mapped set, the same call
    // does go out and reports the router's refusal.
    EXPECT_TRUE(upnp_map_port(gateway, options, &error));
    EXPECT_EQ(calls, 1);
    gateway.mapped = true;
    EXPECT_FALSE(upnp_map_port(gateway, options, &error));
    EXPECT_EQ(error, "HTTP 500 UPnPError 606 Action not authorized");

    // An empty optional means that no answer came, which is an error of its own and names the
    // address and port that were tried.
    options.http_exchange = [](std::uint32_t, std::uint16_t, std::span<const unsigned char>) {
        return std::optional<std::vector<unsigned char>>();
    };
    EXPECT_EQ(upnp_action(options, gateway, "X", "").error, "no answer from 10.0.0.1:80");
}

class UpnpRouter : public tovik::online::test::ResponderTest {
protected:
    // The responder listens on a separate search port for each scenario, so the port alone picks
    // the router's behaviour. The angle brackets in the description would break the SOAP body if
    // they went out as they are.
    PortMapOptions options(const std::string& scenario) {
        PortMapOptions options;
        options.ssdp_address = kLoopback;
        options.ssdp_port = ports_.at("ssdp_" + scenario);
        options.ssdp_wait_ms = 20000;
        options.http_timeout_ms = 20000;
        options.mapping_description = "test <raw>";
        return options;
    }

    // This is the router's own record of what reached it, so the tests need not rely on what the
    // client reports.
    std::string log_of(const std::string& scenario) {
        return tovik::online::test::responder_get(ports_.at("http"), "/log/" + scenario);
    }
};

TEST_F(UpnpRouter, ConflictsMoveToTheNextPortUntilMapped) {
    std::vector<std::string> lines;
    const PortMapOptions opts = options("retry");
    const UpnpGateway gateway =
        upnp_discover(41000, opts, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(gateway.mapped) << gateway.error;
    const std::string location =
        "http://127.0.0.1:" + std::to_string(ports_.at("http")) + "/retry/desc.xml";
    EXPECT_EQ(gateway.location, location);
    EXPECT_EQ(lines, std::vector<std::string>{"UPnP: router at " + location});
    EXPECT_EQ(gateway.control_path, "/retry/ctl");
    EXPECT_EQ(gateway.internal_client, kLoopback);
    // Asked for 41000, the client meets three conflicts and gets the fourth port, 41003. Only the
    // external port moves; the log below shows the internal one staying at 41000 in each request.
    EXPECT_EQ(gateway.external_port, 41003);
    EXPECT_EQ(gateway.external_address, "203.0.113.9");
    EXPECT_TRUE(upnp_map_port(gateway, opts));
    // The log fixes the order too: the external address is asked for after a port is granted, and
    // the removal names 41003, the port granted, not the one first wanted. It is read before the
    // searches below use the same scenario.
    EXPECT_EQ(log_of("retry"),
              "add 41000 41000 127.0.0.1 test <raw>\nadd 41001 41000 127.0.0.1 test <raw>\n"
              "add 41002 41000 127.0.0.1 test <raw>\nadd 41003 41000 127.0.0.1 test <raw>\n"
              "address\ndelete 41003");

    PortMapOptions three = options("retry");
    // With the attempts limited to three the client gives up while the router still reports
    // conflicts, and the router's refusal becomes the gateway's error.
    three.upnp_port_attempts = 3;
    const UpnpGateway refused = upnp_discover(42000, three, {});
    EXPECT_FALSE(refused.mapped);
    EXPECT_EQ(refused.error,
              "AddPortMapping refused: HTTP 500 UPnPError 718 ConflictInMappingEntry");
    // The next port after 65535 would be 0: one attempt only.
    EXPECT_EQ(upnp_discover(65535, three, {}).error,
              "AddPortMapping refused: HTTP 500 UPnPError 718 ConflictInMappingEntry");
}

TEST_F(UpnpRouter, SecondSearchTargetChunkedDescriptionAndRelativeUrls) {
    const UpnpGateway chunked = upnp_discover(43000, options("chunked"), {});
    EXPECT_EQ(chunked.location,
              "http://127.0.0.1:" + std::to_string(ports_.at("http")) + "/chunked/desc.xml");
    EXPECT_EQ(chunked.service_type, "urn:schemas-upnp-org:service:WANIPConnection:1");
    EXPECT_EQ(chunked.control_address, kLoopback);
    EXPECT_EQ(chunked.control_port, ports_.at("http"));
    // The control path starts at the root of the host and not below /chunked/, where the
    // description was loaded from.
    EXPECT_EQ(chunked.control_path, "/ctl/IPConn");
    EXPECT_TRUE(chunked.mapped) << chunked.error;

    const UpnpGateway base = upnp_discover(43000, options("urlbase"), {});
    EXPECT_EQ(base.control_path, "/urlbase-ctl");
    EXPECT_TRUE(base.mapped) << base.error;
}

TEST_F(UpnpRouter, OnlyTheSenderItselfMayBeTheRouter) {
    // The first answer names 127.0.0.2, which did not send it.
    const UpnpGateway gateway = upnp_discover(44000, options("foreign"), {});
    EXPECT_EQ(gateway.location,
              "http://127.0.0.1:" + std::to_string(ports_.at("http")) + "/retry/desc.xml");
    EXPECT_TRUE(gateway.mapped) << gateway.error;

    // The description itself comes from the right host, but its control URL points to 127.0.0.2.
    // The actions must not follow it there, so the search ends with an error that quotes the URL.
    const UpnpGateway elsewhere = upnp_discover(44000, options("elsewhere"), {});
    EXPECT_FALSE(elsewhere.mapped);
    EXPECT_EQ(elsewhere.error,
              "the control URL http://127.0.0.2:" + std::to_string(ports_.at("http")) +
                  "/retry/ctl is on another host than the router");
}

TEST_F(UpnpRouter, AnswersPastTheLimitAreRefused) {
    const std::string http = "127.0.0.1:" + std::to_string(ports_.at("http"));
    const std::string too_long = "the answer from " + http + " is longer than " +
                                 std::to_string(kHttpAnswerLimit) + " bytes";
    // A description with no length that never ends: the read stops at the
    // limit and the client leaves instead of keeping all of it.
    const UpnpGateway endless = upnp_discover(45000, options("endless"), {});
    EXPECT_FALSE(endless.mapped);
    EXPECT_EQ(endless.error, "the router's description http://" + http +
                                 "/endless/desc.xml did not load: " + too_long);
    // The router notices the closed connection in its own time, so the log is asked for repeatedly
    // until the second line is there.
    EXPECT_TRUE(
        tovik::test::eventually([&] { return log_of("endless") == "description\nclient left"; }));

    const UpnpGateway long_soap = upnp_discover(45000, options("long_soap"), {});
    EXPECT_FALSE(long_soap.mapped);
    EXPECT_EQ(long_soap.error, "AddPortMapping refused: " + too_long);
    // A single request in the log shows that an overlong answer ends the attempts, unlike a 718
    // conflict, which leads to the next port.
    EXPECT_EQ(log_of("long_soap"), "AddPortMapping");

    // A replacement exchange's answer is held to the same limit.
    PortMapOptions replaced = options("retry");
    replaced.http_exchange = [](std::uint32_t, std::uint16_t, std::span<const unsigned char>) {
        std::string answer = "HTTP/1.1 200 OK\r\n\r\n";
        // The padding brings headers and body together to one byte over the limit, the smallest
        // answer that must be refused.
        answer.resize(kHttpAnswerLimit + 1, 'x');
        return std::optional(std::vector<unsigned char>(answer.begin(), answer.end()));
    };
    const UpnpGateway gateway = upnp_discover(45000, replaced, {});
    EXPECT_FALSE(gateway.mapped);
    // The number is written out here, so changing kHttpAnswerLimit fails this check while the ones
    // above follow the constant.
    EXPECT_TRUE(gateway.error.ends_with(" is longer than 65536 bytes")) << gateway.error;
}

}  // namespace upnp_test
