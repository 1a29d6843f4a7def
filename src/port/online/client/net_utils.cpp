#include "net_utils.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace tovik::online {

namespace {

constexpr std::size_t kDatagramRoom = 2048;
constexpr std::size_t kNetUtilsSendChunk = 1 << 20;
constexpr std::size_t kNetUtilsReceiveChunk = 4096;
constexpr std::uint16_t kRouteProbePort = 1900;

std::mutex& trace_mutex() {
    static std::mutex mutex;
    return mutex;
}
TraceSink& trace_sink() {
    static TraceSink sink;
    return sink;
}

class ScopedSocket {
public:
    explicit ScopedSocket(NativeSocket socket) : socket_(socket) {}
    ~ScopedSocket() {
        if (socket_ != kInvalidNativeSocket) {
            lan::udp_platform::close_socket(socket_);
        }
    }
    ScopedSocket(const ScopedSocket&) = delete;
    ScopedSocket& operator=(const ScopedSocket&) = delete;
    NativeSocket get() const { return socket_; }

private:
    NativeSocket socket_;
};

}  // namespace

void ensure_socket_library() {
    lan::udp_platform::start();
}

bool UdpPort::bind(std::uint32_t address, std::uint16_t port, std::string* error) {
    close();
    ensure_socket_library();
    const NativeSocket socket = lan::udp_platform::open_socket();
    if (socket == kInvalidNativeSocket) {
        if (error) {
            *error = socket_error_text();
        }
        return false;
    }
    lan::udp_platform::disable_reset_reports(socket);
    if (!lan::udp_platform::bind_socket(socket, address, port)) {
        if (error) {
            *error = "UDP bind to port " + std::to_string(port) + ": " + socket_error_text();
        }
        lan::udp_platform::close_socket(socket);
        return false;
    }
    local_port_ = lan::udp_platform::bound_port(socket);
    std::string status;
    const bool non_blocking = set_non_blocking(socket, &status);
    wait_for_select_ = !non_blocking;
    socket_ = socket;
    if (trace_enabled()) {
        trace("UDP socket " + std::to_string(socket) + " on port " + std::to_string(local_port_) +
              ": " + status + (non_blocking ? ": non-blocking" : ": NOT non-blocking") +
              (wait_for_select_ ? ", reads and writes wait for select()" : ""));
    }
    return true;
}

std::optional<UdpDatagram> UdpPort::receive_from() {
    std::vector<unsigned char> buffer(kDatagramRoom);
    while (is_open()) {
        if (wait_for_select_ && !lan::socket_ready(socket_, false)) {
            return std::nullopt;
        }
        lan::LanAddress from;
        std::size_t size = 0;
        switch (lan::udp_platform::receive_datagram(socket_, buffer, from, size)) {
            case lan::udp_platform::Received::datagram:
                buffer.resize(size);
                return UdpDatagram{from.address, from.port, std::move(buffer)};
            case lan::udp_platform::Received::retry:
            case lan::udp_platform::Received::truncated:
                continue;
            case lan::udp_platform::Received::nothing:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

bool UdpPort::send_to(std::uint32_t address, std::uint16_t port,
                      std::span<const unsigned char> bytes) {
    if (!is_open() || (wait_for_select_ && !lan::socket_ready(socket_, true))) {
        return false;
    }
    return lan::udp_platform::send_datagram(socket_, lan::LanAddress{address, port}, bytes);
}

void UdpPort::close() {
    if (socket_ != kInvalidNativeSocket) {
        lan::udp_platform::close_socket(socket_);
    }
    socket_ = kInvalidNativeSocket;
    local_port_ = 0;
    wait_for_select_ = false;
}

std::optional<std::uint32_t> default_route_address(std::uint32_t destination) {
    ensure_socket_library();
    const auto local = net_platform::connected_local_address(destination, kRouteProbePort);
    if (!local || *local == 0) {
        return std::nullopt;
    }
    return local;
}

std::optional<std::uint32_t> resolve_ipv4(const std::string& host) {
    // Winsock resolves an empty name to the machine itself; no name is no host.
    if (host.empty()) {
        return std::nullopt;
    }
    ensure_socket_library();
    if (const auto dotted = lan::parse_ipv4(host)) {
        return dotted;
    }
    return net_platform::lookup_ipv4(host);
}

std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return HostPort{std::string(text), default_port};
    }
    const std::string_view port = text.substr(colon + 1);
    if (colon == 0 || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(port));
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return HostPort{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(value)};
}

std::optional<std::vector<unsigned char>> tcp_exchange(std::uint32_t address, std::uint16_t port,
                                                       std::span<const unsigned char> request,
                                                       int timeout_ms) {
    ensure_socket_library();
    const ScopedSocket socket(net_platform::open_tcp_socket());
    if (socket.get() == kInvalidNativeSocket) {
        return std::nullopt;
    }
    const bool non_blocking = set_non_blocking(socket.get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<unsigned char> response;
    const auto result = [&]() -> std::optional<std::vector<unsigned char>> {
        if (response.empty()) {
            return std::nullopt;
        }
        return response;
    };

    const auto start = net_platform::start_connect(socket.get(), address, port);
    if (start == net_platform::ConnectStart::failed) {
        return result();
    }
    if (start == net_platform::ConnectStart::pending &&
        (!wait_socket(deadline, socket.get(), true) ||
         net_platform::pending_error(socket.get()) != 0)) {
        return result();
    }
    if (net_platform::connected_to_itself(socket.get())) {
        return result();
    }

    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!non_blocking && !lan::socket_ready(socket.get(), true)) {
            if (!wait_socket(deadline, socket.get(), true)) {
                return result();
            }
        }
        const auto chunk =
            request.subspan(sent, std::min(kNetUtilsSendChunk, request.size() - sent));
        const long got = net_platform::send_some(socket.get(), chunk);
        if (got == -2) {
            return result();
        }
        if (got > 0) {
            sent += static_cast<std::size_t>(got);
        }
        if (sent < request.size() && !wait_socket(deadline, socket.get(), true)) {
            return result();
        }
    }

    std::vector<unsigned char> buffer(kNetUtilsReceiveChunk);
    while (wait_socket(deadline, socket.get(), false)) {
        const long got = net_platform::receive_some(socket.get(), buffer);
        if (got == 0 || got == -2) {
            break;
        }
        if (got > 0) {
            response.insert(response.end(), buffer.begin(), buffer.begin() + got);
            if (response.size() > kHttpAnswerLimit) {
                break;
            }
            if (response_complete(std::string_view(reinterpret_cast<const char*>(response.data()),
                                                   response.size()))) {
                break;
            }
        }
    }
    return result();
}

std::optional<std::vector<unsigned char>> exchange_request(const ExchangeOptions& options,
                                                           std::uint32_t address,
                                                           std::uint16_t port,
                                                           std::span<const unsigned char> request,
                                                           std::string* refusal) {
    auto response = options.exchange ? options.exchange(address, port, request)
                                     : tcp_exchange(address, port, request, options.timeout_ms);
    if (response && response->size() > kHttpAnswerLimit) {
        const std::string text = "the answer from " +
                                 lan::format_endpoint(lan::LanAddress{address, port}) +
                                 " is longer than " + std::to_string(kHttpAnswerLimit) + " bytes";
        trace(text);
        if (refusal) {
            *refusal = text;
        }
        return std::nullopt;
    }
    return response;
}

bool response_complete(std::string_view response) {
    const auto blank = response.find("\r\n\r\n");
    if (response.size() < 4 || blank == std::string_view::npos) {
        return false;
    }
    const std::string header = to_lower(response.substr(0, blank));
    constexpr std::string_view kLength = "\ncontent-length:";
    const auto at = header.find(kLength);
    if (at == std::string::npos) {
        return false;
    }
    std::size_t position = at + kLength.size();
    while (position < header.size() && header[position] == ' ') {
        ++position;
    }
    std::uint64_t length = 0;
    for (; position < header.size() && header[position] >= '0' && header[position] <= '9';
         ++position) {
        length = std::min<std::uint64_t>(
            length * 10 + static_cast<unsigned>(header[position] - '0'), std::uint64_t{1} << 40);
    }
    return response.size() - (blank + 4) >= length;
}

int status_code_of(std::string_view response) {
    const auto space = response.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    int code = 0;
    for (std::size_t i = space + 1; i < response.size() && response[i] >= '0' && response[i] <= '9';
         ++i) {
        code = std::min(code * 10 + (response[i] - '0'), 1000000);
    }
    return code;
}

std::string to_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

void set_trace_sink(TraceSink sink) {
    const std::lock_guard lock(trace_mutex());
    trace_sink() = std::move(sink);
}

void trace(const std::string& line) {
    TraceSink sink;
    {
        const std::lock_guard lock(trace_mutex());
        sink = trace_sink();
    }
    if (sink) {
        sink(line);
    }
}

bool trace_enabled() {
    const std::lock_guard lock(trace_mutex());
    return static_cast<bool>(trace_sink());
}

namespace {

// The kernel prints each address as the native word of its network-order
// bytes; the address is those bytes read big-endian.
std::uint32_t route_word(std::uint32_t printed) {
    if constexpr (std::endian::native == std::endian::little) {
        return (printed >> 24) | ((printed >> 8) & 0xFF00) | ((printed << 8) & 0xFF0000) |
               (printed << 24);
    }
    return printed;
}

}  // namespace

std::optional<net_platform::RouteHop> parse_route_table(std::string_view table,
                                                        std::uint32_t destination) {
    constexpr unsigned int kRouteUp = 0x1;
    constexpr unsigned int kRouteGateway = 0x2;
    std::optional<net_platform::RouteHop> best;
    std::uint32_t best_mask = 0;
    unsigned long best_metric = 0;
    std::size_t start = table.find('\n');  // past the column names
    while (start != std::string_view::npos && start < table.size()) {
        const std::size_t end = std::min(table.find('\n', start + 1), table.size());
        const std::string line(table.substr(start + 1, end - start - 1));
        start = end;
        char name[64];
        unsigned int target = 0;
        unsigned int hop = 0;
        unsigned int flags = 0;
        unsigned int refs = 0;
        unsigned int use = 0;
        unsigned long metric = 0;
        unsigned int mask = 0;
        if (std::sscanf(line.c_str(), "%63s %x %x %x %u %u %lu %x", name, &target, &hop, &flags,
                        &refs, &use, &metric, &mask) != 8) {
            continue;
        }
        const std::uint32_t route_mask = route_word(mask);
        if ((flags & kRouteUp) == 0 ||
            (destination & route_mask) != (route_word(target) & route_mask)) {
            continue;
        }
        if (best &&
            (route_mask < best_mask || (route_mask == best_mask && metric >= best_metric))) {
            continue;
        }
        best = net_platform::RouteHop{route_word(hop), (flags & kRouteGateway) == 0};
        best_mask = route_mask;
        best_metric = metric;
    }
    return best;
}

}  // namespace tovik::online
