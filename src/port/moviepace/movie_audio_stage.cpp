/*
 * Moves queued sound to the output from a worker thread and derives the playback clock from the
 * output's counters. push_samples appends to queue_, run takes up to 512 frames at a time from
 * read_offset_, and finish pads a short clip. The mutex guards the queue, the counters and the
 * failure flag, while calls into the output are made outside it, so a slow device does not block
 * the other methods. Submission begins only after start, but samples may be pushed earlier.
 */
#include "movie_audio_stage.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tovik::movie {

namespace {

constexpr uint64_t kMaxSubmitFrames = 512;
constexpr uint64_t kHearingLatencyFrames = 1920;  // 40 ms from submission to the ear
constexpr uint64_t kNearlyEmptyFrames = 512;
constexpr size_t kCompactQueueAfter = 262144;
// Marks that nothing has been submitted yet; it must equal the initial value of base_accepted_ in
// the class.
constexpr uint64_t kUnset = ~uint64_t(0);

// Frames the output should hold: its latency plus one submission.
uint64_t fill_limit(double latency) {
    // A latency of 0.05 s gives 2400 + 512 = 2912 frames.
    return uint64_t(latency * 48000.0) + kMaxSubmitFrames;
}

class DeviceOutput : public MovieAudioOutput {
public:
    explicit DeviceOutput(audio::Device& device) : device_(device) {}
    double latency() override { return device_.latency(); }
    Stats stats() override {
        const audio::DeviceStats s = device_.stats();
        return {s.frames_queued, s.frames_dropped, s.frames_buffered, s.output_lost};
    }
    void submit(const std::vector<int16_t>& samples) override { device_.submit(samples); }

private:
    audio::Device& device_;
};

}  // namespace

MovieAudioStage::MovieAudioStage(audio::Device& device)
    : owned_output_(std::make_unique<DeviceOutput>(device)), output_(*owned_output_) {
    // Started in the body, when the other members are already initialised, because run uses them
    // at once.
    thread_ = std::thread([this] { run(); });
}

MovieAudioStage::MovieAudioStage(MovieAudioOutput& output) : output_(output) {
    thread_ = std::thread([this] { run(); });
}

MovieAudioStage::~MovieAudioStage() {
    stop();
    std::vector<int16_t>().swap(queue_);
}

void MovieAudioStage::run() {
    try {
        const uint64_t limit = fill_limit(output_.latency());
        std::vector<int16_t> chunk;
        while (!stop_.load()) {
            const MovieAudioOutput::Stats before = output_.stats();
            bool failed;
            {
                std::lock_guard lock(mutex_);
                // Failure is sticky: once set, failed_ is not cleared again, and nothing more is
                // submitted.
                if (before.failed) {
                    failed_ = true;
                }
                failed = failed_;
            }
            uint64_t n = 0;
            // The fill is tested before a piece is added, so the output may end up to one piece
            // above the limit.
            if (started_.load() && !paused_.load() && !failed && before.queued < limit) {
                std::lock_guard lock(mutex_);
                // read_offset_ counts samples, two to a frame, hence the halving here and the
                // doubling below.
                n = std::min<uint64_t>((queue_.size() - read_offset_) / 2, kMaxSubmitFrames);
                chunk.assign(queue_.begin() + std::ptrdiff_t(read_offset_),
                             queue_.begin() + std::ptrdiff_t(read_offset_ + 2 * n));
                read_offset_ += 2 * n;
                if (read_offset_ == queue_.size()) {
                    queue_.clear();
                    read_offset_ = 0;
                } else if (read_offset_ >= kCompactQueueAfter) {
                    // Erasing moves the whole tail, so the consumed front is dropped only after
                    // 262144 samples and not for every piece.
                    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(read_offset_));
                    read_offset_ = 0;
                }
            }
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const auto begin = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(mutex_);
                // Taken just before the first submission, so frames the output had accepted
                // earlier do not count as played sound of this movie.
                if (base_accepted_ == kUnset) {
                    base_accepted_ = before.accepted;
                }
            }
            output_.submit(chunk);
            const MovieAudioOutput::Stats after = output_.stats();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            std::lock_guard lock(mutex_);
            ++counters_.submit_calls;
            counters_.submitted_frames += n;
            counters_.submit_time_total += ms;
            counters_.submit_time_max = std::max(counters_.submit_time_max, ms);
            counters_.device_queue_peak = std::max(counters_.device_queue_peak, after.queued);
            // Sound that found no room would leave a gap, so a single dropped frame already counts
            // as failure.
            if (after.dropped > before.dropped || after.failed) {
                failed_ = true;
            }
        }
    } catch (...) {
        // An exception leaving a thread function would end the process; here it becomes a failure
        // the owner can query.
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
}

void MovieAudioStage::push_samples(std::vector<int16_t>&& samples) {
    std::vector<int16_t> taken = std::move(samples);
    if (taken.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Checked under the lock: a push either lands before stop empties the queue or sees the flag
    // and is ignored.
    if (stop_.load()) {
        return;
    }
    const uint64_t frames = taken.size() / 2;
    ++counters_.push_calls;
    counters_.pushed_frames += frames;
    counters_.largest_push = std::max(counters_.largest_push, frames);
    queue_.insert(queue_.end(), taken.begin(), taken.end());
}

void MovieAudioStage::start() {
    started_.exchange(true);
}

void MovieAudioStage::finish() {
    const double latency = output_.latency();
    std::lock_guard lock(mutex_);
    if (finished_) {
        return;
    }
    finished_ = true;
    if (failed_ || counters_.pushed_frames == 0) {
        return;
    }
    // A clip shorter than the output primes with would never be heard: pad
    // it with silence up to that amount.
    const uint64_t target = fill_limit(latency);
    // With a target of 2912 and 1000 frames pushed, 1912 silent frames are added, which is 3824
    // samples.
    if (counters_.pushed_frames < target) {
        const uint64_t pad = target - counters_.pushed_frames;
        queue_.insert(queue_.end(), size_t(pad * 2), int16_t(0));
        counters_.priming_frames += pad;
    }
}

uint64_t MovieAudioStage::queued_frames() {
    const uint64_t device = output_.stats().queued;
    std::lock_guard lock(mutex_);
    return device + (queue_.size() - read_offset_) / 2;
}

uint64_t MovieAudioStage::played_frames() {
    uint64_t base;
    {
        std::lock_guard lock(mutex_);
        base = base_accepted_;
    }
    if (base == kUnset) {
        return 0;
    }
    const MovieAudioOutput::Stats s = output_.stats();
    // Accepted less still queued is what the output has played. With base 10000, accepted 16000
    // and queued 2000, 14000 are played and 14000 - 10000 - 1920 = 2080 are reported.
    const uint64_t played = s.accepted - std::min(s.accepted, s.queued);
    if (played > base + kHearingLatencyFrames) {
        return played - base - kHearingLatencyFrames;
    }
    return 0;
}

bool MovieAudioStage::started() {
    std::lock_guard lock(mutex_);
    // True from the first submission on, not from the call of start.
    return base_accepted_ != kUnset;
}

bool MovieAudioStage::drained() {
    const uint64_t device = output_.stats().queued;
    std::lock_guard lock(mutex_);
    // An empty queue is not enough, since run may hold a piece it has taken but not yet submitted;
    // the counts agree only once that piece is through.
    return read_offset_ == queue_.size() &&
           counters_.submitted_frames == counters_.pushed_frames + counters_.priming_frames &&
           device <= kNearlyEmptyFrames;
}

bool MovieAudioStage::failed() {
    if (output_.stats().failed) {
        return true;
    }
    std::lock_guard lock(mutex_);
    return failed_;
}

void MovieAudioStage::stop() {
    // The flag comes first so that the thread can end, and the queue is emptied after the join. A
    // second call, as from the destructor, finds nothing left to do.
    stop_.exchange(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    discard_queue();
}

void MovieAudioStage::discard_queue() {
    std::lock_guard lock(mutex_);
    counters_.skipped_frames += (queue_.size() - read_offset_) / 2;
    queue_.clear();
    read_offset_ = 0;
}

MovieAudioStageStats MovieAudioStage::stats() {
    std::lock_guard lock(mutex_);
    return counters_;
}

void MovieAudioStage::set_paused(bool paused) {
    // Holds back new submissions only; what the output already has is not recalled.
    paused_.exchange(paused);
}

}  // namespace tovik::movie
