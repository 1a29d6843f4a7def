#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movie_frame.h"
#include "mvx_movie.h"

namespace tovik::movie {

// An MVX movie whose pictures follow the sound its sink plays, at 30000/1001
// pictures a second: pictures are held while the sound lags and skipped (at
// most 4 decoded a call) while it leads. A movie whose sound is not 48 kHz
// stereo, arrives after the first picture, or whose sink fails plays unpaced.
class PacedMvxMovie : public MovieStream {
public:
    // The sink is not owned and must outlive the movie.
    PacedMvxMovie(std::unique_ptr<MvxMovie> movie, MovieAudioSink* sink);

    bool next_frame(MovieFrame& out) override;
    bool audio_format(int& rate, int& channels) override;
    // The sound the sink did not take.
    void take_audio(std::vector<int16_t>& out) override;
    float display_aspect() override { return 0.0f; }
    bool read_ahead() override { return false; }
    bool frame_repeated() override { return held_; }

private:
    void pump_audio();
    void finish_once();
    bool decode(MovieFrame& out);

    std::unique_ptr<MvxMovie> movie_;
    MovieAudioSink* sink_;
    std::vector<int16_t> pending_audio_;
    std::vector<int16_t> fallback_audio_;
    bool held_ = false;
    bool first_ = true;
    bool sink_started_ = false;
    bool ended_ = false;
    bool staged_ = true;
    bool finish_sent_ = false;
    uint64_t delivered_ = 0;
};

}  // namespace tovik::movie
