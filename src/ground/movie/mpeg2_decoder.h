#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "movie_frame.h"
#include "mpeg2_bit_reader.h"
#include "mpeg2_block.h"
#include "mpeg2_headers.h"
#include "mpeg2_motion.h"

namespace tovik::mpeg2 {

// One picture's planes on the macroblock grid: luma stride mb_width * 16,
// chroma stride mb_width * 8.
struct PlaneSet {
    std::vector<uint8_t> y;
    std::vector<uint8_t> cb;
    std::vector<uint8_t> cr;
};

// Turns an MPEG-2 video elementary stream (frame pictures, 4:2:0) into
// pictures in display order. Bytes may be pushed in any split; every slice is
// decoded on the calling thread as soon as the unit after it arrives. Errors
// are std::runtime_error with an "MPEG-2: " message; after one, push and
// finish refuse to go on, while take_frame still hands out what was decoded.
class Decoder {
public:
    Decoder();

    void push(std::span<const uint8_t> bytes);
    // Ends the stream: decodes the last unit and releases the held picture.
    void finish();
    // Moves the next frame in display order into out; false when none waits.
    bool take_frame(movie::MovieFrame& out);

    const StreamParameters& parameters() const { return params_; }

    // The slice and macroblock layer, on the picture being decoded.
    void decode_slice(BitReader& reader, int row, SliceState& slice);
    void decode_macroblock(BitReader& reader, SliceState& slice, int address);
    // Writes the prediction of a non-intra macroblock into the current planes.
    void predict_macroblock(int address, const MacroblockMotion& motion);

private:
    void push_bytes(std::span<const uint8_t> bytes);
    void finish_stream();
    void dispatch(const uint8_t* begin, size_t size, uint8_t code);
    void begin_picture();
    void complete_picture();
    void clear_unreached();
    void reset_dc(SliceState& slice) const;
    void predict_skipped(SliceState& slice, int address);
    void check_address(int address) const;

    StreamParameters params_;
    bool closed_gop_ = true;
    bool skip_picture_ = false;
    bool picture_open_ = false;

    PlaneSet current_;
    std::vector<uint8_t> reached_;  // per macroblock of current_: written this picture
    PlaneSet older_;
    PlaneSet newer_;
    bool older_valid_ = false;
    bool newer_valid_ = false;
    int32_t reference_columns_ = 0;  // the macroblock grid of the references
    int32_t reference_rows_ = 0;

    movie::MovieFrame held_;
    bool held_valid_ = false;
    std::deque<movie::MovieFrame> output_;
    std::vector<movie::MovieFrame> spare_;  // buffers of frames the caller gave back
    uint64_t pictures_begun_ = 0;

    std::vector<uint8_t> input_;
    int64_t pending_start_ = -1;
    uint64_t scan_position_ = 0;
    std::vector<uint8_t> unit_;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace tovik::mpeg2
