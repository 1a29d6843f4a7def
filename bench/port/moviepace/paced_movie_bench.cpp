// A 1080p MVX movie played end to end: the peak heap of buffered playback
// (the read chunk, the read-ahead and the pictures), and the longest paced
// next_frame beside the mean decode of one picture (goal: within 4x, as a
// call decodes at most 4 pictures).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "heap_counter.h"
#include "mvx_test_writer.h"
#include "paced_mvx_movie.h"

namespace {

using namespace tovik::movie;
using tovik::test::Bytes;

// Makes a 90-picture movie with ffmpeg once, keeps it in memory, and plays it through a reader
// callback to measure the heap peak and the time of single calls. An empty result marks a failed
// ffmpeg run and is kept like a good one, so each benchmark tests for it before opening a movie.
// The paced run takes its time from a fake sound sink, whose position is set from the call number
// and not from a real clock.
const Bytes& movie_file() {
    static const Bytes file = [] {
        const std::string path = "/tmp/tovik_moviepace_bench_1080p.m2v";
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -frames:v 90"
            " -c:v mpeg2video -g 12 -bf 2 -b:v 15M -f mpeg2video " +
            path;
        if (std::system(command.c_str()) != 0) {
            return Bytes();
        }
        std::ifstream in(path, std::ios::binary);
        const Bytes video{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // 90 pictures at 30000/1001 a second last 3.003 seconds, or about 144,144 stereo frames;
        // the factor 2 is for the two channels.
        std::vector<int16_t> sound(size_t(48000 * 3.003) * 2, 0);
        for (size_t i = 0; i < sound.size(); ++i) {
            sound[i] = int16_t((i * 7) % 4000);
        }
        // The header and the blocks below are given the same second value and need to agree on it.
        Bytes audio = tovik::test::sshd_header(48000, 0x10);
        const Bytes blocks = tovik::test::pcm_blocks(sound, 0x10);
        audio.insert(audio.end(), blocks.begin(), blocks.end());
        return tovik::test::write_mvx(video, audio, 2016);
    }();
    return file;
}

// The reader keeps a reference to the file, so the file must outlive the movie. The position is
// captured by value, so each opened movie reads from the start.
std::unique_ptr<MvxMovie> open_movie(const Bytes& file) {
    size_t at = 0;
    auto movie = std::make_unique<MvxMovie>(
        [&file, at](std::span<uint8_t> out) mutable {
            // Limited to what is left, so the position never passes the end; from there on the
            // reader returns 0.
            const size_t n = std::min(out.size(), file.size() - at);
            std::copy_n(file.begin() + std::ptrdiff_t(at), n, out.begin());
            at += n;
            return n;
        },
        32768);
    movie->video_feed_size = 2048;
    return movie;
}

void BM_MvxPlay1080pPeakHeap(benchmark::State& state) {
    const Bytes& file = movie_file();
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    size_t peak = 0;
    for (auto _ : state) {
        tovik::bench::reset_heap_peak();
        // The peak just after the reset is the baseline subtracted below, so what the movie file
        // itself occupies is not meant to count.
        const uint64_t before = tovik::bench::heap_peak();
        {
            auto movie = open_movie(file);
            MovieFrame frame;
            std::vector<int16_t> sound;
            while (movie->next_frame(frame)) {
                movie->read_ahead();
                movie->take_audio(sound);
                // Drops the samples but keeps the capacity, so taken sound does not pile up in the
                // measured heap.
                sound.clear();
            }
        }
        // Each iteration overwrites this, so the last one is reported.
        peak = size_t(tovik::bench::heap_peak() - before);
    }
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    state.counters["file_MiB"] = double(file.size()) / (1 << 20);
}
BENCHMARK(BM_MvxPlay1080pPeakHeap)->Unit(benchmark::kMillisecond)->Iterations(2);

// A sink that plays in step with the calls: 30000/1001 pictures of sound each.
class SteadySink : public MovieAudioSink {
public:
    // Samples are interleaved stereo, so two of them make one frame.
    void push_samples(std::vector<int16_t>&& samples) override { pushed += samples.size() / 2; }
    void start() override {}
    void finish() override { finished = true; }
    // With 100 frames pushed and 150 played this gives 0; a bare subtraction would wrap round.
    uint64_t queued_frames() override { return pushed - std::min(pushed, played); }
    uint64_t played_frames() override { return played; }
    bool started() override { return true; }
    bool drained() override { return finished && played >= pushed; }
    bool failed() override { return false; }
    uint64_t pushed = 0;
    uint64_t played = 0;
    bool finished = false;
};

void BM_PacedNextFrameLongestBesideMeanDecode(benchmark::State& state) {
    const Bytes& file = movie_file();
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    double mean_decode = 0;
    uint64_t longest_call = 0;
    double longest_later = 0;
    double first_unpaced = 0;
    for (auto _ : state) {
        // The mean decode of one picture, straight from the movie.
        {
            auto movie = open_movie(file);
            MovieFrame frame;
            int pictures = 0;
            auto begin = Clock::now();
            movie->next_frame(frame);
            first_unpaced = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            // The clock starts again after the first picture, so the costs of starting up do not
            // raise the mean. The other 89 pictures are averaged, along with the last call that
            // finds the end.
            begin = Clock::now();
            while (movie->next_frame(frame)) {
                ++pictures;
            }
            mean_decode = std::chrono::duration<double, std::milli>(Clock::now() - begin).count() /
                          std::max(pictures, 1);
        }
        // Declared before the movie, which holds a pointer to it, so it is destroyed after the
        // movie.
        SteadySink sink;
        PacedMvxMovie movie(open_movie(file), &sink);
        MovieFrame frame;
        longest = 0;
        longest_later = 0;
        for (uint64_t call = 0;; ++call) {
            // One picture lasts 48000 * 1001 / 30000 = 1601.6 frames, so call 1 sets 1601 and call
            // 10 sets 16,016. Working from the call number keeps the rounding from adding up.
            sink.played = uint64_t(double(call) * 48000.0 * 1001.0 / 30000.0);
            const auto begin = Clock::now();
            const bool ok = movie.next_frame(frame);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            // The first call may carry the start-up work, so a second maximum leaves it out.
            if (call > 0) {
                longest_later = std::max(longest_later, ms);
            }
            if (ms > longest) {
                longest = ms;
                longest_call = call;
            }
            // Tested after the timing, so the call that ends the movie counts towards the maxima
            // too.
            if (!ok) {
                break;
            }
        }
    }
    state.counters["longest_ms"] = longest;
    state.counters["mean_decode_ms"] = mean_decode;
    // The figure to hold against the goal of 4; it includes the first call.
    state.counters["ratio"] = longest / mean_decode;
    state.counters["longest_call"] = double(longest_call);
    state.counters["longest_after_first_ms"] = longest_later;
    state.counters["ratio_after_first"] = longest_later / mean_decode;
    state.counters["first_unpaced_ms"] = first_unpaced;
}
BENCHMARK(BM_PacedNextFrameLongestBesideMeanDecode)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
