/*
 * Passes outgoing datagrams to a wrapped socket after drawing for each whether it is lost, held
 * back or copied, and turns the impairment text into those chances. Held datagrams and copies wait
 * in a queue that no timer drains: sending and receiving first hand on whatever has come due, so
 * the socket must be used for them to leave. Sockets of one factory add to the same counters and
 * take successive numbers, which set their random streams apart.
 */
#include "lan_impaired_socket.h"

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <utility>

namespace tovik::lan {

namespace {

// Spaces the seeds apart: with plain seed + number, socket 1 of seed 7 would start exactly where
// socket 0 of seed 8 does.
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool in_range(double value, double low, double high) {
    return value >= low && value <= high;  // false for NaN
}

// Reads one item into `impairment`; returns the error text, empty when read.
std::string read_item(const std::string& item, LanImpairment& impairment) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
        return "'" + item + "' is not key=value";
    }
    const std::string key = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    char* end = nullptr;
    const double number = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
    // The whole value must be used up, so "5ms" is refused. strtod does accept "nan" and "inf";
    // the range checks below turn those away.
    if (value.empty() || end != value.c_str() + value.size()) {
        return "'" + item + "' has no number";
    }
    if (key == "loss" || key == "dup" || key == "duplicate" || key == "reorder") {
        if (!in_range(number, 0.0, 0.9)) {
            return key + " must be in [0, 0.9]";
        }
        (key == "loss"      ? impairment.loss
         : key == "reorder" ? impairment.reorder
                            : impairment.dup) = number;
        return {};
    }
    if (key == "reorder_ms") {
        if (!in_range(number, 1.0, 2000.0)) {
            return "reorder_ms must be in [1, 2000]";
        }
        // The range is checked before the cast because converting a double that does not fit is
        // undefined. A fraction is cut off: 40.7 becomes 40.
        impairment.reorder_ms = static_cast<std::uint64_t>(number);
        return {};
    }
    if (key == "seed") {
        if (!in_range(number, 0.0, 4294967295.0)) {
            return "seed must be a 32-bit number";
        }
        impairment.seed = static_cast<std::uint64_t>(number);
        return {};
    }
    return "unknown key '" + key + "' (loss, dup, reorder, reorder_ms, seed)";
}

}  // namespace

std::optional<LanImpairment> parse_lan_impairment(const std::string& spec, std::string* error) {
    LanImpairment impairment;
    bool any = false;
    std::size_t start = 0;
    // `start` may equal the size, for an empty text or after a trailing comma; the item is then
    // empty and skipped. A key given twice keeps its last value.
    while (start <= spec.size()) {
        std::size_t comma = spec.find(',', start);
        if (comma == std::string::npos) {
            comma = spec.size();
        }
        const std::string item = spec.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) {
            continue;
        }
        any = true;
        std::string problem = read_item(item, impairment);
        if (!problem.empty()) {
            if (error != nullptr) {
                *error = std::move(problem);
            }
            return std::nullopt;
        }
    }
    if (!any) {
        if (error != nullptr) {
            *error = "empty impairment";
        }
        return std::nullopt;
    }
    return impairment;
}

std::string describe_lan_impairment(const LanImpairment& impairment) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "loss " << impairment.loss << ", dup " << impairment.dup << ", reorder "
         << impairment.reorder << " (1.." << impairment.reorder_ms << " ms), seed "
         << impairment.seed;
    return text.str();
}

LanSocketFactory lan_impaired_socket_factory(LanSocketFactory inner,
                                             const LanImpairment& impairment,
                                             std::shared_ptr<LanImpairmentStats> stats,
                                             LanClock clock) {
    if (!stats) {
        stats = std::make_shared<LanImpairmentStats>();
    }
    // Held by pointer so that copies of the factory go on counting together instead of repeating
    // numbers.
    auto counter = std::make_shared<std::uint64_t>(0);
    return [inner = std::move(inner), impairment, stats = std::move(stats),
            clock = std::move(clock), counter]() -> std::unique_ptr<LanSocket> {
        const std::uint64_t number = (*counter)++;
        return std::make_unique<ImpairedSocket>(inner(), impairment, clock, stats, number);
    };
}

ImpairedSocket::ImpairedSocket(std::unique_ptr<LanSocket> inner, const LanImpairment& impairment,
                               LanClock clock, std::shared_ptr<LanImpairmentStats> stats,
                               std::uint64_t number)
    : inner_(std::move(inner)),
      impairment_(impairment),
      clock_(std::move(clock)),
      stats_(std::move(stats)),
      rng_(impairment.seed * kFnvPrime + number) {}

bool ImpairedSocket::open(std::uint16_t port, const LanSocketOptions& options) {
    // Datagrams held from an earlier opening must not leave through the new one. The generator and
    // the sequence go on from where they were.
    queue_.clear();
    return inner_->open(port, options);
}

void ImpairedSocket::close() {
    queue_.clear();
    inner_->close();
}

void ImpairedSocket::release_due() {
    if (queue_.empty() || !inner_->is_open()) {
        return;
    }
    const std::uint64_t now = clock_();
    const auto due_now = [now](const Delayed& held) { return held.due <= now; };
    // Moves the due entries to the tail, where one erase removes them: at time 10, dues 8, 15, 9
    // become 15, 8, 9.
    const auto first_due = std::stable_partition(
        queue_.begin(), queue_.end(), [&](const Delayed& held) { return !due_now(held); });
    if (first_due == queue_.end()) {
        return;
    }
    std::sort(first_due, queue_.end(), [](const Delayed& a, const Delayed& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    // Taken out of the queue before sending, so one that the inner socket refuses is gone, without
    // a second try.
    std::vector<Delayed> ready(std::make_move_iterator(first_due),
                               std::make_move_iterator(queue_.end()));
    queue_.erase(first_due, queue_.end());
    for (const Delayed& held : ready) {
        if (inner_->send_to(held.to, held.data)) {
            ++stats_->forwarded;
        }
    }
}

bool ImpairedSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    release_due();
    if (!inner_->is_open()) {
        return false;
    }
    ++stats_->sent;
    // Drawn once per offered datagram whatever the chances are, so changing the loss leaves the
    // draws of later datagrams as they were.
    const auto [a, b, c, d] = rng_.next_four();
    if (impairment_.loss > SplitMix64::fraction(a)) {
        ++stats_->dropped;
        // To the caller a lost datagram looks sent, as on a real network.
        return true;
    }
    const std::uint64_t now = clock_();
    // Keeps the remainders below from dividing by zero when reorder_ms is 0. Delays run from 1 to
    // `most`: with 40 and d = 5242963, a held datagram waits 5242963 % 40 + 1 = 4 ms.
    const std::uint64_t most = impairment_.reorder_ms < 2 ? 1 : impairment_.reorder_ms;
    if (impairment_.reorder > SplitMix64::fraction(c)) {
        queue_.push_back(
            Delayed{to, {data.begin(), data.end()}, now + d % most + 1, next_sequence_++});
        ++stats_->delayed;
    } else if (inner_->send_to(to, data)) {
        ++stats_->forwarded;
    }
    // Drawn apart from holding back, so one datagram can leave two queue entries. The copy's delay
    // uses higher bits of d: 5242963 >> 20 is 5, giving 6 ms.
    if (impairment_.dup > SplitMix64::fraction(b)) {
        queue_.push_back(
            Delayed{to, {data.begin(), data.end()}, now + (d >> 20) % most + 1, next_sequence_++});
        ++stats_->duplicated;
    }
    return true;
}

std::optional<std::size_t> ImpairedSocket::receive_from(LanAddress& from,
                                                        std::span<unsigned char> buffer) {
    release_due();
    return inner_->receive_from(from, buffer);
}

}  // namespace tovik::lan
