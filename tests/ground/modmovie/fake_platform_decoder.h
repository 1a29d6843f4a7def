#pragma once
// A platform movie decoder for the tests: pictures at given times (luma
// filled with the picture's number), sound blocks at given times, an optional
// failure at one picture, and a record of the threads that made and
// destroyed it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "movie_file.h"
#include "platform_movie.h"

namespace tovik::test {

struct FakeSoundBlock {
    std::vector<std::int16_t> samples;  // interleaved at the info's channels
    double time = 0.0;
};

struct FakeMovieScript {
    movie::PlatformMovieInfo info;
    std::vector<double> picture_times;
    std::vector<FakeSoundBlock> sound;
    // Picture number (0-based) whose read fails, leaving error_text; -1 none.
    int fail_at_picture = -1;
    std::string error_text = "the picture stream reported an error";
    // Pictures go on forever at 25 a second (picture_times is ignored).
    bool endless = false;
    // Every sample of a picture is computed, as a real decoder's would be,
    // instead of the luma being one value.
    bool textured = false;
};

// What the decoders of one backend did, shared with the test.
struct FakeMovieRecord {
    std::mutex mutex;
    std::thread::id made_on;
    std::thread::id destroyed_on;
    std::atomic<int> pictures_read{0};
    std::atomic<int> live{0};
    std::string opened_name;
};

class FakePlatformDecoder : public movie::PlatformMovieDecoder {
public:
    FakePlatformDecoder(FakeMovieScript script, std::shared_ptr<FakeMovieRecord> record)
        : script_(std::move(script)), record_(std::move(record)) {
        const std::lock_guard hold(record_->mutex);
        record_->made_on = std::this_thread::get_id();
        ++record_->live;
    }
    ~FakePlatformDecoder() override {
        const std::lock_guard hold(record_->mutex);
        record_->destroyed_on = std::this_thread::get_id();
        --record_->live;
    }

    const movie::PlatformMovieInfo& info() const override { return script_.info; }

    bool read_picture(movie::MovieFrame& frame, double& seconds) override {
        const int n = next_picture_;
        if (n == script_.fail_at_picture) {
            error_ = script_.error_text;
            return false;
        }
        if (!script_.endless && n >= static_cast<int>(script_.picture_times.size())) {
            return false;
        }
        ++next_picture_;
        ++record_->pictures_read;
        frame.width = script_.info.width;
        frame.height = script_.info.height;
        frame.y.assign(static_cast<std::size_t>(frame.width) * frame.height,
                       static_cast<std::uint8_t>(n));
        if (script_.textured) {
            for (std::size_t i = 0; i < frame.y.size(); ++i) {
                const std::uint32_t v =
                    static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(n);
                frame.y[i] = static_cast<std::uint8_t>(v >> 24 ^ v >> 13);
            }
        }
        const std::size_t chroma =
            static_cast<std::size_t>((frame.width + 1) / 2) * ((frame.height + 1) / 2);
        frame.cb.assign(chroma, 128);
        frame.cr.assign(chroma, 128);
        frame.index = n;
        seconds = script_.endless ? n * 0.04 : script_.picture_times[n];
        return true;
    }

    bool read_sound(std::vector<std::int16_t>& samples, double& seconds) override {
        if (next_sound_ >= script_.sound.size()) {
            return false;
        }
        const FakeSoundBlock& block = script_.sound[next_sound_++];
        samples.insert(samples.end(), block.samples.begin(), block.samples.end());
        seconds = block.time;
        return true;
    }

    std::string error() const override { return error_; }

private:
    FakeMovieScript script_;
    std::shared_ptr<FakeMovieRecord> record_;
    int next_picture_ = 0;
    std::size_t next_sound_ = 0;
    std::string error_;
};

inline movie::PlatformMovieBackend fake_backend(FakeMovieScript script,
                                                std::shared_ptr<FakeMovieRecord> record) {
    movie::PlatformMovieBackend backend;
    backend.name = "Fake Decoder";
    backend.extensions = {".mp4", ".m4v", ".mov"};
    backend.open = [script = std::move(script), record = std::move(record)](
                       movie::MovieFile file) -> std::unique_ptr<movie::PlatformMovieDecoder> {
        {
            const std::lock_guard hold(record->mutex);
            record->opened_name = file.name;
        }
        return std::make_unique<FakePlatformDecoder>(script, record);
    };
    return backend;
}

// The info of a picture-only file of the given size at 25 a second.
inline movie::PlatformMovieInfo fake_info(std::int32_t width, std::int32_t height) {
    movie::PlatformMovieInfo info;
    info.width = width;
    info.height = height;
    info.aspect = static_cast<float>(width) / static_cast<float>(height);
    info.frames_per_second = 25.0;
    info.picture_codec = "Fake Video";
    return info;
}

// A ramp of frames: channel c of frame i is (i * step + c) wrapped to 16 bits.
inline std::vector<std::int16_t> ramp(std::size_t frames, std::uint32_t channels, int step = 1) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<std::int16_t>(
                (static_cast<int>(i) * step + static_cast<int>(c)) % 30000));
        }
    }
    return samples;
}

// A movie file over bytes in memory, read at any offset.
inline movie::MovieFile movie_file_over(std::string name,
                                        std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    movie::MovieFile file;
    file.name = std::move(name);
    file.size = bytes->size();
    file.read = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::uint64_t {
        if (offset >= bytes->size()) {
            return 0;
        }
        const std::uint64_t n = std::min<std::uint64_t>(bytes->size() - offset, out.size());
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        return n;
    };
    return file;
}

inline movie::MovieFile empty_movie_file(std::string name) {
    return movie_file_over(std::move(name), std::make_shared<const std::vector<std::uint8_t>>());
}

}  // namespace tovik::test
