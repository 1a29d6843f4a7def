#include "mod_mpeg2_reader.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mpeg2_decoder.h"

namespace tovik::mods {

namespace {

constexpr std::uint64_t kMinimumReadSize = 4096;
// How far into the stream the first sequence header is looked for.
constexpr std::size_t kHeaderSearchLimit = 1 << 20;
// Frames the consumer gave back, kept for the decoder to reuse.
constexpr std::size_t kSpareFrames = 2;

// The first sequence header start code in bytes, decoded; none when there is
// no start code with its eight bytes inside. Only the first one counts,
// usable or not.
std::optional<Mpeg2SequenceInfo> first_sequence_header(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB3) {
            continue;
        }
        Mpeg2SequenceInfo info;
        info.width = bytes[i + 4] * 16 + (bytes[i + 5] >> 4);
        info.height = (bytes[i + 5] & 0x0F) * 256 + bytes[i + 6];
        info.aspect_code = bytes[i + 7] >> 4;
        info.frame_rate_code = bytes[i + 7] & 0x0F;
        const Mpeg2FrameRate rate = mpeg2_frame_rate(info.frame_rate_code);
        info.rate_numerator = rate.numerator;
        info.rate_denominator = rate.denominator;
        // Only a size the decoder plays is announced as usable.
        info.valid = info.width != 0 && info.height != 0 && info.width <= mpeg2::kMaxWidth &&
                     info.height <= mpeg2::kMaxHeight && info.aspect_code >= 1 &&
                     info.aspect_code <= 4 && rate.denominator != 0;
        return info;
    }
    return std::nullopt;
}

}  // namespace

Mpeg2FrameRate mpeg2_frame_rate(int code) {
    static constexpr Mpeg2FrameRate rates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                               {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    if (code < 1 || code > 8) {
        return {};
    }
    return rates[code - 1];
}

float sequence_display_aspect(const Mpeg2SequenceInfo& info) {
    switch (info.aspect_code) {
        case 2:
            return 4.0f / 3.0f;
        case 3:
            return 16.0f / 9.0f;
        case 4:
            return 2.21f;
        default:
            if (info.height < 1) {
                return 0.0f;
            }
            return static_cast<float>(info.width) / static_cast<float>(info.height);
    }
}

Mpeg2Reader::Mpeg2Reader(ModFileSource source, std::uint64_t max_frames, std::uint64_t read_size)
    : source_(std::move(source)),
      max_frames_(std::max<std::uint64_t>(max_frames, 1)),
      read_size_(std::max(read_size, kMinimumReadSize)) {
    thread_ = std::thread([this] { decode_thread(); });
}

Mpeg2Reader::~Mpeg2Reader() {
    {
        const std::lock_guard hold(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Mpeg2SequenceInfo Mpeg2Reader::wait_info() {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [this] { return info_ready_; });
    return info_;
}

std::string Mpeg2Reader::error_text() {
    const std::lock_guard hold(mutex_);
    return error_;
}

bool Mpeg2Reader::pop_frame(movie::MovieFrame& out) {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [this] { return !queue_.empty() || ended_; });
    if (queue_.empty()) {
        return false;
    }
    movie::MovieFrame taken = std::move(queue_.front());
    queue_.pop_front();
    // The caller's previous frame is overwritten anyway: its buffers go back
    // to the decoder for a later picture instead of fresh memory.
    if (out.y.capacity() != 0 && spare_.size() < kSpareFrames) {
        spare_.push_back(std::move(out));
    }
    out = std::move(taken);
    hold.unlock();
    changed_.notify_all();
    return true;
}

std::uint64_t Mpeg2Reader::queued_frames() {
    const std::lock_guard hold(mutex_);
    return queue_.size();
}

bool Mpeg2Reader::publish(const Mpeg2SequenceInfo& info) {
    {
        const std::lock_guard hold(mutex_);
        info_ = info;
        info_ready_ = true;
        if (!info.valid) {
            error_ = kNoSequenceHeader;
        }
    }
    changed_.notify_all();
    return info.valid;
}

void Mpeg2Reader::decode_thread() {
    try {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(read_size_));
        std::vector<std::uint8_t> search;
        bool published = false;
        mpeg2::Decoder decoder;
        movie::MovieFrame frame;
        for (;;) {
            {
                const std::lock_guard hold(mutex_);
                if (stop_) {
                    break;
                }
            }
            const std::uint64_t n = std::min<std::uint64_t>(source_(buffer), buffer.size());
            const std::span<const std::uint8_t> got(buffer.data(), static_cast<std::size_t>(n));
            if (!published) {
                search.insert(search.end(), got.begin(), got.end());
                const std::optional<Mpeg2SequenceInfo> header = first_sequence_header(search);
                const bool usable = header && header->valid;
                // Nothing usable yet: the whole buffer is scanned again after
                // the next read, which may complete a header cut at its end.
                // Nothing is decoded before then: the owner takes frames only
                // once it has the information, so a frame queued earlier
                // would wait for room it never gets.
                if (!usable && n != 0 && search.size() < kHeaderSearchLimit) {
                    continue;
                }
                published = true;
                if (!publish(header.value_or(Mpeg2SequenceInfo{}))) {
                    break;
                }
                decoder.push(search);
                std::vector<std::uint8_t>().swap(search);
            } else if (n > 0) {
                decoder.push(got);
            }
            if (n == 0) {
                decoder.finish();
            }
            bool stopped = false;
            while (decoder.take_frame(frame)) {
                std::unique_lock hold(mutex_);
                changed_.wait(hold, [this] { return stop_ || queue_.size() < max_frames_; });
                if (stop_) {
                    stopped = true;
                    break;
                }
                queue_.push_back(std::move(frame));
                frame = movie::MovieFrame{};
                if (!spare_.empty()) {
                    frame = std::move(spare_.back());
                    spare_.pop_back();
                }
                hold.unlock();
                changed_.notify_all();
            }
            if (stopped || n == 0) {
                break;
            }
        }
    } catch (const std::exception& e) {
        const std::lock_guard hold(mutex_);
        error_ = e.what();
    } catch (...) {
        const std::lock_guard hold(mutex_);
        error_ = "an unknown failure";
    }
    {
        const std::lock_guard hold(mutex_);
        info_ready_ = true;
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace tovik::mods
