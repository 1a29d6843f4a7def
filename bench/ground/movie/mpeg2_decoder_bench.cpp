// Whole-stream decoding: our decoder beside libavcodec's mpeg2video decoder
// (one thread) on the same ffmpeg-made bytes, in the same run. The streams
// are made once per run with the ffmpeg program; without it these benchmarks
// report an error and skip.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mpeg2_decoder.h"

namespace {

// The size is pasted into the ffmpeg command and also serves as the benchmark's label; the options
// set the group length, B-frames and bit rate.
struct StreamSpec {
    const char* size;
    const char* options;
};

const StreamSpec specs[] = {
    {"720x480", "-g 12 -bf 2 -b:v 5M"},
    {"1920x1080", "-g 12 -bf 2 -b:v 15M"},
};

struct Stream {
    std::vector<uint8_t> bytes;
    int frames = 0;
};

// Makes a stream on first request and keeps it for both decoders and for repeated calls by the
// benchmark library. References into a std::map survive later insertions, so the returned one
// stays valid.
const Stream& stream_for(int which) {
    static std::map<int, Stream> made;
    auto found = made.find(which);
    if (found != made.end()) {
        return found->second;
    }
    // The entry exists before ffmpeg runs, so a failure is remembered as an empty stream and not
    // tried again. Callers test bytes.empty() for this.
    Stream& stream = made[which];
    const std::string path = "/tmp/tovik_mpeg2_bench_" + std::to_string(which) + ".m2v";
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") +
                                specs[which].size + ":rate=25 -frames:v 144 -c:v mpeg2video " +
                                specs[which].options + " -f mpeg2video " + path;
    if (std::system(command.c_str()) == 0) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                stream.bytes.insert(stream.bytes.end(), buffer, buffer + got);
            }
            std::fclose(f);
        }
        std::remove(path.c_str());
    }
    stream.frames = 144;
    return stream;
}

void BM_Mpeg2DecodeOurs(benchmark::State& state) {
    const Stream& stream = stream_for(static_cast<int>(state.range(0)));
    if (stream.bytes.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        // A new decoder per iteration, so its construction and destruction are timed, as the
        // libavcodec context's are below.
        tovik::mpeg2::Decoder decoder;
        tovik::movie::MovieFrame frame;
        // As a movie feeds it: pieces of input, frames taken as they come.
        const std::span<const uint8_t> bytes(stream.bytes);
        // The last piece may be short: 150,000 bytes are pushed as 65,536, 65,536 and 18,928.
        for (size_t at = 0; at < bytes.size(); at += 65536) {
            decoder.push(bytes.subspan(at, std::min<size_t>(65536, bytes.size() - at)));
            while (decoder.take_frame(frame)) {
                ++frames;
            }
        }
        // Frames that become available only once the input has ended are collected by the second
        // loop and counted too.
        decoder.finish();
        while (decoder.take_frame(frame)) {
            ++frames;
        }
        benchmark::DoNotOptimize(frame.y.data());
    }
    // The total covers all iterations, so the reported item rate is frames per second.
    state.SetItemsProcessed(frames);
    state.SetLabel(specs[state.range(0)].size);
}
BENCHMARK(BM_Mpeg2DecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Mpeg2DecodeLibavcodec(benchmark::State& state) {
    const Stream& stream = stream_for(static_cast<int>(state.range(0)));
    if (stream.bytes.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    // Packets are cut once, outside the timing, so only decoding is measured.
    std::vector<std::vector<uint8_t>> packets;
    {
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        const uint8_t* data = stream.bytes.data();
        int left = static_cast<int>(stream.bytes.size());
        // data does not become null here; the loop ends through the break. Once left reaches 0,
        // one more call with no input makes the parser give up its last picture.
        while (left > 0 || data != nullptr) {
            uint8_t* out = nullptr;
            int out_size = 0;
            const int used = av_parser_parse2(parser, context, &out, &out_size, data, left,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (out_size > 0) {
                // Copied at once, because out points to memory that the next parser call may
                // reuse.
                packets.emplace_back(out, out + out_size);
            }
            if (left == 0) {
                break;
            }
            data += used;
            left -= used;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    // libavcodec requires zeroed padding behind a packet's data, as its bit readers may read
    // ahead. The size set on the packet below leaves the padding out.
    for (auto& packet : packets) {
        packet.resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // The thread count takes effect only if set before avcodec_open2.
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        auto drain = [&] {
            // Takes frames until the decoder wants more input or is at its end. Emptying it after
            // each packet keeps the next send from being refused because output is waiting.
            while (avcodec_receive_frame(context, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        };
        for (auto& bytes : packets) {
            // The packet only borrows the vector's bytes: it has no buffer reference, so
            // av_packet_free leaves them alone.
            packet->data = bytes.data();
            packet->size = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
            avcodec_send_packet(context, packet);
            drain();
        }
        // A null packet starts the final drain, which releases frames held back for reordering.
        // The context accepts no further packets after that, and the next iteration opens its own.
        avcodec_send_packet(context, nullptr);
        drain();
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.SetItemsProcessed(frames);
    state.SetLabel(specs[state.range(0)].size);
}
BENCHMARK(BM_Mpeg2DecodeLibavcodec)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
