#include "mpeg2_decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "float_lanes.h"
#include "mpeg2_vlc_tables.h"

namespace tovik::mpeg2 {

namespace {

// The zero bytes that BitReader's bound check counts on behind the unit; dispatch appends them to
// its copy.
constexpr size_t unit_padding = 16;
// Consumed input is left at the front of the buffer until it passes this size, so the bytes behind
// it are not moved down on each small push.
constexpr uint64_t max_scanned_bytes = 0x100000;
// A unit is held whole until the next start code. A conforming 4:2:0
// macroblock takes at most 4,608 bits, so a whole 1920x1152 picture's
// macroblocks fit in 4,976,640 bytes; a unit past twice that is no picture's
// and is refused before more of it is held.
constexpr uint64_t max_unit_bytes =
    2 * static_cast<uint64_t>(kMaxWidth / 16) * (kMaxHeight / 16) * (4608 / 8);
// 120 by 72 macroblocks at 576 bytes each, doubled. The message thrown in push_bytes spells the
// number out, so a change of the limits must change that text too.
static_assert(max_unit_bytes == 9953280, "the refusal's text names the bound");

// Indexed by the five-bit code; the steps widen from 1 to 2, 4 and 8. Code 9 gives 10 here, where
// the linear scale gives 18.
constexpr int32_t non_linear_quantiser_scale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// Macroblock type flags.
constexpr int32_t type_intra = 1;
// Set when a coded block pattern follows; without it a non-intra macroblock is its prediction
// alone.
constexpr int32_t type_pattern = 2;
constexpr int32_t type_backward = 4;
constexpr int32_t type_forward = 8;
constexpr int32_t type_quantiser = 16;

// Neither value is an increment by itself: an escape adds 33 and another code follows, while
// stuffing adds nothing.
constexpr int32_t address_escape = 34;
constexpr int32_t address_stuffing = 35;

// The code must be below 32, the size of the table; both callers read it as five bits.
int32_t quantiser_scale_of(const StreamParameters& params, uint64_t code) {
    return params.q_scale_type != 0 ? non_linear_quantiser_scale[code]
                                    : static_cast<int32_t>(code) * 2;
}

void crop(const std::vector<uint8_t>& plane, int stride, int width, int height,
          std::vector<uint8_t>& out) {
    // Appended row by row: a resize would first fill the whole frame with zeros.
    if (stride == width) {
        // Rows are already contiguous, so one copy takes the first height rows and leaves out
        // those that only fill up the last macroblock row.
        out.assign(plane.begin(), plane.begin() + static_cast<ptrdiff_t>(width) * height);
        return;
    }
    // clear keeps the capacity, so a recycled frame buffer is normally filled without a new
    // allocation.
    out.clear();
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const uint8_t* begin =
            plane.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
        out.insert(out.end(), begin, begin + width);
    }
}

// Whether a frame vector's 16 x 16 luma block and its 8 x 8 chroma blocks
// fall on whole samples inside the planes; if so, (x, y) is where the luma
// block starts. Chroma takes h / 2 and v / 2 (toward zero), which are whole
// samples when h and v are multiples of four; its blocks then start at
// (x / 2, y / 2), inside the chroma planes when luma is inside its own.
bool whole_sample_block(const int32_t* vector, int mbx, int mby, int width, int height, int& x,
                        int& y) {
    // Vectors count half samples. h = 8 moves luma by 4 samples and chroma by 2, both whole; h = 6
    // moves luma by 3 but chroma by one and a half, so it is turned down.
    const int h = vector[0];
    const int v = vector[1];
    x = mbx * 16 + h / 2;
    y = mby * 16 + v / 2;
    // The mask also works for negative vectors in two's complement: -8 & 3 is 0 and -6 & 3 is 2. x
    // and y have been written even when the answer is false, and mean nothing then.
    return ((h | v) & 3) == 0 && x >= 0 && y >= 0 && x + 16 <= width && y + 16 <= height;
}

}  // namespace

Decoder::Decoder() {
    // Built here so that a fault in the tables surfaces at the first decoder.
    macroblock_address_increment_table();
    dct_table_zero();
    dct_table_one();
}

// Accepts pieces of any size, cut anywhere. After an exception the unit that failed may be half
// applied, so the failure is remembered and later calls throw; frames queued before it can still
// be taken.
void Decoder::push(std::span<const uint8_t> bytes) {
    if (failed_) {
        throw std::runtime_error("MPEG-2: the stream failed earlier");
    }
    if (finished_) {
        throw std::runtime_error("MPEG-2: push after finish");
    }
    try {
        push_bytes(bytes);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// Must be called after the last push, since the final unit, the open picture and the held
// reference frame come out only here. A second call after success does nothing.
void Decoder::finish() {
    if (failed_) {
        throw std::runtime_error("MPEG-2: the stream failed earlier");
    }
    if (finished_) {
        return;
    }
    try {
        finish_stream();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// Returns false and leaves out untouched when no frame is ready. Otherwise the buffers in out are
// recycled, at most four sets being kept, so a caller that passes the same object each time saves
// allocations.
bool Decoder::take_frame(movie::MovieFrame& out) {
    if (output_.empty()) {
        return false;
    }
    // The caller's previous frame is overwritten anyway: its buffers serve a
    // later picture instead of fresh memory.
    if (out.y.capacity() != 0 && spare_.size() < 4) {
        spare_.push_back(std::move(out));
    }
    out = std::move(output_.front());
    output_.pop_front();
    return true;
}

// scan_position_ is the first offset where a 00 00 01 prefix could still begin. The search looks
// for the 01 byte, two further on, and then checks the two bytes before it. A unit is dispatched
// once the prefix of the next one has been found.
void Decoder::push_bytes(std::span<const uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    const uint64_t n = input_.size();
    uint64_t c = scan_position_;
    while (c + 3 <= n) {
        const auto* found = static_cast<const uint8_t*>(
            std::memchr(input_.data() + c + 2, 0x01, static_cast<size_t>(n - c - 2)));
        if (found == nullptr) {
            // The last two bytes may be the zeros of a prefix whose 01 arrives with the next push,
            // so they are scanned again.
            c = n - 2;
            break;
        }
        const auto p = static_cast<uint64_t>(found - input_.data());
        if (input_[p - 1] == 0 && input_[p - 2] == 0) {
            const uint64_t s = p - 2;
            if (pending_start_ >= 0) {
                const auto q = static_cast<uint64_t>(pending_start_);
                // q + 3 is the place of the code byte. In 00 00 01 00 00 01 the second prefix
                // starts at offset 3, leaving no code byte for the first.
                if (q + 3 >= s) {
                    throw std::runtime_error("MPEG-2: empty start code");
                }
                // The payload starts behind the three prefix bytes and the code byte, and may be
                // empty.
                dispatch(input_.data() + q + 4, s - q - 4, input_[q + 3]);
            }
            pending_start_ = static_cast<int64_t>(s);
            c = p + 1;
        } else {
            // This 01 ends no prefix; the next search then starts at p + 1, just behind it.
            c = p - 1;
        }
    }
    scan_position_ = c;
    if (pending_start_ >= 0 && n - static_cast<uint64_t>(pending_start_) > 4 + max_unit_bytes) {
        throw std::runtime_error(
            "MPEG-2: a start code's unit runs past 9953280 bytes, more than any 1920x1152 "
            "picture needs");
    }
    // Everything before k is finished with: k is the open unit's prefix or, with none open, the
    // scan position. Both stored offsets move down with the data. The scan position is never below
    // k, so the subtraction cannot wrap.
    const uint64_t k = pending_start_ >= 0 ? static_cast<uint64_t>(pending_start_) : c;
    if (k > max_scanned_bytes) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(k));
        scan_position_ -= k;
        if (pending_start_ >= 0) {
            pending_start_ -= static_cast<int64_t>(k);
        }
    }
}

// The end of input closes the last unit as a start code would. The order matters: the last unit
// may be a slice of the open picture, and completing that picture may in turn queue or replace the
// held frame, which has to leave last.
void Decoder::finish_stream() {
    if (pending_start_ >= 0) {
        const auto q = static_cast<uint64_t>(pending_start_);
        const uint64_t n = input_.size();
        if (q + 3 >= n) {
            throw std::runtime_error("MPEG-2: truncated start code");
        }
        pending_start_ = -1;
        dispatch(input_.data() + q + 4, n - q - 4, input_[q + 3]);
    }
    if (picture_open_ && !skip_picture_) {
        complete_picture();
    }
    picture_open_ = false;
    if (held_valid_) {
        output_.push_back(std::move(held_));
        held_valid_ = false;
    }
    input_.clear();
    input_.shrink_to_fit();
    scan_position_ = 0;
    finished_ = true;
}

// begin points into the input buffer, where the following bytes are the next start code and not
// zeros, hence the padded copy in unit_.
void Decoder::dispatch(const uint8_t* begin, size_t size, uint8_t code) {
    unit_.assign(begin, begin + size);
    unit_.resize(size + unit_padding, 0);
    BitReader reader{unit_.data(), size, 0};

    const bool slice = code >= 0x01 && code <= 0xAF;
    // The open picture must be completed before the switch: complete_picture reads its size, type
    // and temporal reference from params_, which the new header is about to overwrite.
    if (picture_open_ && !slice) {
        if (!skip_picture_) {
            complete_picture();
        }
        picture_open_ = false;
    }
    switch (code) {
        case 0xB3: {
            const int32_t old_width = params_.width;
            const int32_t old_height = params_.height;
            read_sequence_header(reader, params_);
            if (params_.width != old_width || params_.height != old_height) {
                // References of another size cannot serve predictions on the
                // new grid: pictures that need them fail as missing.
                older_valid_ = false;
                newer_valid_ = false;
            }
            break;
        }
        case 0xB5:
            read_extension(reader, params_);
            break;
        case 0x00:
            read_picture_header(reader, params_);
            // A B picture that comes before two references are decoded would predict forward from
            // a picture the decoder does not have, so it is dropped. In a closed group it is
            // decoded all the same, as it should use backward prediction alone; a forward one then
            // fails as a missing reference.
            skip_picture_ = params_.picture_coding_type == 3 && !older_valid_ && !closed_gop_;
            break;
        case 0xB8:
            reader.skip(25);  // time code
            // Stays in force for the pictures that follow until another group header changes it.
            closed_gop_ = reader.read(1) != 0;
            break;
        default:
            if (slice) {
                if (skip_picture_) {
                    // Marks the dropped picture as open so that the next non-slice unit closes it;
                    // begin_picture is not run, so it takes no frame index.
                    picture_open_ = true;
                    return;
                }
                if (!picture_open_) {
                    begin_picture();
                    picture_open_ = true;
                }
                // Each slice starts from fresh state. Codes count rows from 1, so code 0x01 is
                // macroblock row 0.
                SliceState state;
                decode_slice(reader, code - 1, state);
            }
            break;
    }
}

// Runs at the first slice and not at the picture header, because the extensions that come between
// them can still change the parameters.
void Decoder::begin_picture() {
    if (!params_.have_sequence_header) {
        throw std::runtime_error("MPEG-2: slice before a sequence header");
    }
    // The planes keep the samples of an older picture: every macroblock that a
    // slice reaches is written whole, and complete_picture clears the rest.
    if (params_.mb_width != reference_columns_ || params_.mb_height != reference_rows_) {
        // The grid can also change without a new size (a sequence extension
        // that turns the sequence interlaced): references on another grid
        // cannot serve this picture.
        older_valid_ = false;
        newer_valid_ = false;
    }
    const size_t macroblocks =
        static_cast<size_t>(params_.mb_width) * static_cast<size_t>(params_.mb_height);
    // The planes may have come back from an exchange with a frame cropped to the picture height,
    // or from another grid, so they are brought to full grid size again: 256 luma and 64 samples
    // of each chroma plane per macroblock.
    current_.y.resize(macroblocks * 256);
    current_.cb.resize(macroblocks * 64);
    current_.cr.resize(macroblocks * 64);
    reached_.assign(macroblocks, 0);
    ++pictures_begun_;
}

// Without this, macroblocks that no slice covered would show samples of whatever picture last used
// the buffers.
void Decoder::clear_unreached() {
    const int luma_stride = params_.mb_width * 16;
    const int chroma_stride = params_.mb_width * 8;
    for (size_t a = 0; a < reached_.size(); ++a) {
        if (reached_[a] != 0) {
            continue;
        }
        // Addresses run row by row: on a grid 45 wide, address 100 is column 10 of row 2.
        const int mbx = static_cast<int>(a) % params_.mb_width;
        const int mby = static_cast<int>(a) / params_.mb_width;
        for (int row = 0; row < 16; ++row) {
            std::memset(
                current_.y.data() + static_cast<ptrdiff_t>(mby * 16 + row) * luma_stride + mbx * 16,
                0, 16);
        }
        for (int row = 0; row < 8; ++row) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(mby * 8 + row) * chroma_stride + mbx * 8;
            std::memset(current_.cb.data() + at, 0, 8);
            std::memset(current_.cr.data() + at, 0, 8);
        }
    }
}

// Needs params_ as they were for this picture's slices. Unreached macroblocks are cleared first,
// since the planes are then copied or given away as the frame.
void Decoder::complete_picture() {
    clear_unreached();
    movie::MovieFrame frame;
    if (!spare_.empty()) {
        frame = std::move(spare_.back());
        spare_.pop_back();
    }
    frame.width = params_.width;
    frame.height = params_.height;
    // Rounded up, so an odd width or height keeps the chroma sample that covers its last column or
    // row.
    const int chroma_width = (params_.width + 1) / 2;
    const int chroma_height = (params_.height + 1) / 2;
    frame.type = params_.picture_coding_type == 1   ? 'I'
                 : params_.picture_coding_type == 2 ? 'P'
                                                    : 'B';
    // A picture no other picture predicts from, whose rows are as wide as the
    // grid's, becomes the frame itself: its first rows are the picture, and
    // the frame's old buffers become the next picture's planes. A reference
    // picture is still read after it is handed out, so the frame gets a copy.
    const bool whole_rows = params_.width == params_.mb_width * 16 &&
                            chroma_width == params_.mb_width * 8;
    if (frame.type == 'B' && whole_rows) {
        std::swap(frame.y, current_.y);
        std::swap(frame.cb, current_.cb);
        std::swap(frame.cr, current_.cr);
        // Shrinking cuts off the rows below the picture: a height of 1080 on a grid of 68
        // macroblock rows drops 8 of 1088 luma rows.
        frame.y.resize(static_cast<size_t>(params_.width) * static_cast<size_t>(params_.height));
        frame.cb.resize(static_cast<size_t>(chroma_width) * static_cast<size_t>(chroma_height));
        frame.cr.resize(static_cast<size_t>(chroma_width) * static_cast<size_t>(chroma_height));
    } else {
        crop(current_.y, params_.mb_width * 16, params_.width, params_.height, frame.y);
        crop(current_.cb, params_.mb_width * 8, chroma_width, chroma_height, frame.cb);
        crop(current_.cr, params_.mb_width * 8, chroma_width, chroma_height, frame.cr);
    }
    frame.temporal_reference = params_.temporal_reference;
    frame.index = static_cast<int64_t>(pictures_begun_) - 1;

    // B pictures are decoded after the reference that follows them on screen. For I0 P3 B1 B2 P6
    // in the stream, P3 releases I0, B1 and B2 go straight out, and P6 releases P3, giving I0 B1
    // B2 P3.
    if (frame.type == 'B') {
        output_.push_back(std::move(frame));
        return;
    }
    if (held_valid_) {
        output_.push_back(std::move(held_));
    }
    held_ = std::move(frame);
    held_valid_ = true;
    // Rotate the references by exchanging buffers: current takes the old
    // older planes, which the next picture clears.
    std::swap(older_, newer_);
    // Taken over before newer_valid_ is set, so that after the first reference the older one still
    // counts as missing.
    older_valid_ = newer_valid_;
    std::swap(newer_, current_);
    newer_valid_ = true;
    reference_columns_ = params_.mb_width;
    reference_rows_ = params_.mb_height;
}

// The start value gives the same coefficient at each precision: 128 * 8 at precision 0 and 512 * 2
// at precision 2 are both 1024, which the transform turns into mid-grey 128.
void Decoder::reset_dc(SliceState& slice) const {
    const int32_t dc = 128 << params_.intra_dc_precision;
    slice.dc_predictor[0] = dc;
    slice.dc_predictor[1] = dc;
    slice.dc_predictor[2] = dc;
}

// Keeps writes to the planes and to reached_ inside the grid; it has to run before an address is
// used.
void Decoder::check_address(int address) const {
    if (address < 0 || address >= params_.mb_width * params_.mb_height) {
        throw std::runtime_error("MPEG-2: macroblock address out of range");
    }
}

void Decoder::decode_slice(BitReader& reader, int row, SliceState& slice) {
    if (!params_.have_picture_coding_extension) {
        throw std::runtime_error("MPEG-2: slice without a picture coding extension");
    }
    const uint64_t code = reader.read(5);
    if (reader.peek(1) != 0) {
        throw std::runtime_error("MPEG-2: extra slice information is not used by MVX movies");
    }
    reader.skip(1);
    slice.quantiser_scale = quantiser_scale_of(params_, code);
    reset_dc(slice);
    std::memset(slice.pmv, 0, sizeof slice.pmv);
    slice.previous_valid = false;

    const VlcTable& increments = macroblock_address_increment_table();
    // One before the row's first macroblock, because the first increment is at least 1: row 2 on a
    // grid 45 wide starts from 89, and an increment of 1 gives address 90.
    int address = row * params_.mb_width - 1;
    bool first = true;
    const uint64_t end_bit = reader.size * 8;
    for (;;) {
        int increment = 0;
        for (;;) {
            const int32_t v = read_vlc(reader, increments);
            // Escapes add up: two of them and then a 5 make 71.
            if (v == address_escape) {
                increment += 33;
            } else if (v != address_stuffing) {
                increment += v;
                break;
            }
        }
        // The first increment only places the slice; the macroblocks it passes over are not
        // predicted. Later ones leave skipped macroblocks behind: from address 90, an increment of
        // 3 predicts 91 and 92 and decodes 93.
        if (first) {
            address += increment;
            first = false;
        } else {
            for (int i = 1; i < increment; ++i) {
                ++address;
                check_address(address);
                // A skipped macroblock breaks the chain of DC predictions just as a coded
                // non-intra one does.
                reset_dc(slice);
                predict_skipped(slice, address);
                reached_[static_cast<size_t>(address)] = 1;
            }
            ++address;
        }
        // decode_macroblock checks the address before anything else, so the store into reached_
        // after it stays in range.
        decode_macroblock(reader, slice, address);
        reached_[static_cast<size_t>(address)] = 1;
        if (reader.position >= end_bit) {
            return;
        }
        if (!reader.can_load()) {
            throw std::runtime_error("MPEG-2: read past the end of a unit");
        }
        // Twenty-three zero bits mean that no further macroblock follows. Near the end the padding
        // counts too: with three zero bits left in the unit, the other twenty come from the
        // padding.
        if (reader.peek(23) == 0) {
            return;
        }
    }
}

// In a P picture the motion predictors are cleared and the block is taken from the newer
// reference. Otherwise the previous macroblock's directions and vectors are repeated, which is
// impossible at the start of a slice or after an intra macroblock.
void Decoder::predict_skipped(SliceState& slice, int address) {
    MacroblockMotion motion;
    if (params_.picture_coding_type == 2) {
        std::memset(slice.pmv, 0, sizeof slice.pmv);
        motion.forward = true;
        motion.motion_type = motion_frame;
    } else {
        if (!slice.previous_valid) {
            throw std::runtime_error("MPEG-2: skipped macroblock without a previous macroblock");
        }
        motion.forward = slice.previous_forward;
        motion.backward = slice.previous_backward;
        motion.motion_type = slice.previous_motion_type;
        std::memcpy(motion.vectors, slice.previous_vectors, sizeof motion.vectors);
        std::memcpy(motion.field_select, slice.previous_field_select, sizeof motion.field_select);
    }
    predict_macroblock(address, motion);
}

// The reads follow the order of the fields in the stream, so none may be moved: type, motion type,
// DCT type, quantiser, forward then backward vectors, block pattern, blocks.
void Decoder::decode_macroblock(BitReader& reader, SliceState& slice, int address) {
    check_address(address);
    const int type = params_.picture_coding_type;
    const VlcTable& type_table = type == 1   ? macroblock_type_i_table()
                                 : type == 2 ? macroblock_type_p_table()
                                             : macroblock_type_b_table();
    const int32_t flags = read_vlc(reader, type_table);
    MacroblockMotion motion;
    motion.forward = (flags & type_forward) != 0;
    motion.backward = (flags & type_backward) != 0;
    const bool intra = (flags & type_intra) != 0;
    const bool pattern = (flags & type_pattern) != 0;

    motion.motion_type = motion_frame;
    if ((motion.forward || motion.backward) && params_.frame_pred_frame_dct == 0) {
        const auto kind = static_cast<int32_t>(reader.read(2));
        if (kind == 0) {
            throw std::runtime_error("MPEG-2: reserved frame_motion_type");
        }
        motion.motion_type = kind;
    }
    bool field_dct = false;
    // The bit is present only when blocks follow; otherwise the macroblock counts as frame
    // ordered.
    if (params_.frame_pred_frame_dct == 0 && (intra || pattern)) {
        field_dct = reader.read(1) != 0;
    }
    if ((flags & type_quantiser) != 0) {
        // Stored in the slice state, so the new scale also holds for the macroblocks after this
        // one.
        slice.quantiser_scale = quantiser_scale_of(params_, reader.read(5));
    }
    if (motion.forward) {
        decode_motion_vectors(reader, params_, slice, motion, 0);
    }
    if (motion.backward) {
        decode_motion_vectors(reader, params_, slice, motion, 1);
    }

    // Bit 5 stands for block 0 and bit 0 for block 5, so 33 codes the first luma block and the red
    // block. Intra macroblocks carry all six.
    int32_t coded = 63;
    if (intra) {
        // Intra macroblocks clear the motion predictors but keep the DC predictors, which the next
        // intra macroblock continues from.
        std::memset(slice.pmv, 0, sizeof slice.pmv);
        slice.previous_valid = false;
    } else {
        reset_dc(slice);
        coded = pattern ? read_vlc(reader, coded_block_pattern_table()) : 0;
        // A P macroblock without a forward vector still has a prediction, the block at the same
        // place in the reference. It is recorded as forward frame motion with zero vectors.
        if (type == 2 && !motion.forward) {
            std::memset(slice.pmv, 0, sizeof slice.pmv);
            std::memset(motion.vectors, 0, sizeof motion.vectors);
            std::memset(motion.field_select, 0, sizeof motion.field_select);
            motion.motion_type = motion_frame;
            motion.forward = true;
        }
        slice.previous_forward = motion.forward;
        slice.previous_backward = motion.backward;
        slice.previous_motion_type = motion.motion_type;
        std::memcpy(slice.previous_vectors, motion.vectors, sizeof motion.vectors);
        std::memcpy(slice.previous_field_select, motion.field_select, sizeof motion.field_select);
        slice.previous_valid = true;
        // Must come before the block loop, which adds differences to the samples this writes.
        // Blocks left out of the pattern keep the prediction as it is.
        predict_macroblock(address, motion);
    }

    const int mbx = address % params_.mb_width;
    const int mby = address / params_.mb_width;
    const int luma_stride = params_.mb_width * 16;
    const int chroma_stride = params_.mb_width * 8;
    for (int i = 0; i < 6; ++i) {
        if ((coded & (1 << (5 - i))) == 0) {
            continue;
        }
        uint8_t* dst;
        int step;
        if (i < 4) {
            const int column = mbx * 16 + (i & 1) * 8;
            const int line = field_dct ? mby * 16 + (i >> 1) : mby * 16 + (i >> 1) * 8;
            step = field_dct ? luma_stride * 2 : luma_stride;
            dst = current_.y.data() + static_cast<ptrdiff_t>(line) * luma_stride + column;
        } else {
            std::vector<uint8_t>& plane = i == 4 ? current_.cb : current_.cr;
            step = chroma_stride;
            dst = plane.data() + static_cast<ptrdiff_t>(mby * 8) * chroma_stride + mbx * 8;
        }
        // The transform adds into the prediction as it leaves the lanes.
        decode_block_into(reader, params_, slice, i, intra, dst, step);
    }
}

// Writes the prediction for one macroblock into the current planes. Whole-sample frame motion is
// copied or averaged directly; field motion, half samples and blocks reaching outside the
// reference go through predict_block.
void Decoder::predict_macroblock(int address, const MacroblockMotion& motion) {
    const int mbx = address % params_.mb_width;
    const int mby = address / params_.mb_width;
    const int luma_width = params_.mb_width * 16;
    const int luma_height = params_.mb_height * 16;
    const int chroma_width = luma_width / 2;
    const int chroma_height = luma_height / 2;

    // Where one direction's prediction goes: straight into the picture when
    // it is the only one, else into a private buffer (16 x 16 luma, then
    // 8 x 8 blue and 8 x 8 red) for the average.
    struct Target {
        uint8_t* y;
        uint8_t* cb;
        uint8_t* cr;
        int luma_stride;
        int chroma_stride;
    };
    const ptrdiff_t chroma_at = static_cast<ptrdiff_t>(mby * 8) * chroma_width + mbx * 8;
    const Target picture{
        current_.y.data() + static_cast<ptrdiff_t>(mby * 16) * luma_width + mbx * 16,
        current_.cb.data() + chroma_at, current_.cr.data() + chroma_at, luma_width, chroma_width};
    const bool both = motion.forward && motion.backward;
    // The reference picture direction s (0 forward, 1 backward) predicts
    // from; a stream that names one it has not decoded is refused.
    const auto reference = [&](int s) -> const PlaneSet& {
        // P pictures predict from the latest reference. B pictures take the older one for forward
        // and the newer one for backward prediction.
        const bool from_older = params_.picture_coding_type != 2 && s == 0;
        if (from_older ? !older_valid_ : !newer_valid_) {
            throw std::runtime_error("MPEG-2: missing reference picture");
        }
        return from_older ? older_ : newer_;
    };

    // Frame motion by whole samples from inside the references (every skipped
    // macroblock of a P picture, most skipped ones of a B picture) needs no
    // interpolation: the rows are copied across, or the rounded means of two
    // rows written, without the per-block calls and the buffers of the
    // general path below.
    if (motion.motion_type != motion_field && (motion.forward || motion.backward)) {
        const PlaneSet* refs[2];
        ptrdiff_t luma_at[2];
        ptrdiff_t chroma_at_ref[2];
        int count = 0;
        for (int s = 0; s < 2; ++s) {
            if (s == 0 ? !motion.forward : !motion.backward) {
                continue;
            }
            const PlaneSet& ref = reference(s);
            int x;
            int y;
            if (!whole_sample_block(motion.vectors[s][0], mbx, mby, luma_width, luma_height, x,
                                    y)) {
                // One unsuitable direction sends both to the general path; nothing has been
                // written to the picture yet.
                count = -1;
                break;
            }
            luma_at[count] = static_cast<ptrdiff_t>(y) * luma_width + x;
            // Here x and y are even, so halving is exact. For column 3 and h = -8, x is 44 and the
            // chroma column 22.
            chroma_at_ref[count] = static_cast<ptrdiff_t>(y / 2) * chroma_width + x / 2;
            // Slots are filled in order of use, so a macroblock with backward prediction alone has
            // its reference in slot 0.
            refs[count++] = &ref;
        }
        if (count > 0) {
            using Lanes = FastLanes;
            // References share the current picture's strides, since begin_picture marks those from
            // another grid as missing.
            const uint8_t* ay = refs[0]->y.data() + luma_at[0];
            const uint8_t* acb = refs[0]->cb.data() + chroma_at_ref[0];
            const uint8_t* acr = refs[0]->cr.data() + chroma_at_ref[0];
            if (count == 1) {
                for (int row = 0; row < 16; ++row) {
                    Lanes::store_i(picture.y + row * luma_width,
                                   Lanes::load_i(ay + row * luma_width));
                }
                for (int row = 0; row < 8; ++row) {
                    const ptrdiff_t at = static_cast<ptrdiff_t>(row) * chroma_width;
                    Lanes::store_i64(picture.cb + at, Lanes::load_i64(acb + at));
                    Lanes::store_i64(picture.cr + at, Lanes::load_i64(acr + at));
                }
                return;
            }
            // (a + b + 1) >> 1, as the general path's average.
            const uint8_t* by = refs[1]->y.data() + luma_at[1];
            const uint8_t* bcb = refs[1]->cb.data() + chroma_at_ref[1];
            const uint8_t* bcr = refs[1]->cr.data() + chroma_at_ref[1];
            for (int row = 0; row < 16; ++row) {
                const ptrdiff_t at = static_cast<ptrdiff_t>(row) * luma_width;
                Lanes::store_i(picture.y + at,
                               Lanes::average_u8(Lanes::load_i(ay + at), Lanes::load_i(by + at)));
            }
            for (int row = 0; row < 8; ++row) {
                const ptrdiff_t at = static_cast<ptrdiff_t>(row) * chroma_width;
                Lanes::store_i64(picture.cb + at, Lanes::average_u8(Lanes::load_i64(acb + at),
                                                                    Lanes::load_i64(bcb + at)));
                Lanes::store_i64(picture.cr + at, Lanes::average_u8(Lanes::load_i64(acr + at),
                                                                    Lanes::load_i64(bcr + at)));
            }
            return;
        }
    }

    // 256 luma, 64 blue and 64 red samples for each direction; used only when two predictions are
    // averaged.
    alignas(16) uint8_t buffers[2][384];

    int used = 0;
    for (int s = 0; s < 2; ++s) {
        if (s == 0 ? !motion.forward : !motion.backward) {
            continue;
        }
        const PlaneSet& ref = reference(s);
        uint8_t* buffer = buffers[used++];
        const Target out = both ? Target{buffer, buffer + 256, buffer + 320, 16, 8} : picture;
        if (motion.motion_type == motion_field) {
            // Each half predicts eight luma lines of one field, written to every second line of
            // the macroblock: half 0 the even lines, half 1 the odd.
            for (int half = 0; half < 2; ++half) {
                const int h = motion.vectors[s][half][0];
                const int v = motion.vectors[s][half][1];
                const int f = motion.field_select[half][s];
                // Vertical vectors count half lines within a field, and f picks the reference
                // field. For macroblock row 2, v = 5 and f = 1, the block starts at frame row 1 +
                // 2 * (16 + 2) = 37, with half-line interpolation.
                predict_block(ref.y.data(), luma_width, luma_height, mbx * 16 + (h >> 1),
                              f + 2 * (mby * 8 + (v >> 1)), 16, 8, (h & 1) != 0, (v & 1) != 0, 2,
                              out.y + half * out.luma_stride, 2 * out.luma_stride);
                const int hc = h / 2;
                const int vc = v / 2;
                const int cx = mbx * 8 + (hc >> 1);
                const int cy = f + 2 * (mby * 4 + (vc >> 1));
                predict_block(ref.cb.data(), chroma_width, chroma_height, cx, cy, 8, 4,
                              (hc & 1) != 0, (vc & 1) != 0, 2, out.cb + half * out.chroma_stride,
                              2 * out.chroma_stride);
                predict_block(ref.cr.data(), chroma_width, chroma_height, cx, cy, 8, 4,
                              (hc & 1) != 0, (vc & 1) != 0, 2, out.cr + half * out.chroma_stride,
                              2 * out.chroma_stride);
            }
        } else {
            // The shift rounds down and the low bit adds the half back, also for negative vectors:
            // -3 gives -2 plus a half, which is -1.5 samples.
            const int h = motion.vectors[s][0][0];
            const int v = motion.vectors[s][0][1];
            predict_block(ref.y.data(), luma_width, luma_height, mbx * 16 + (h >> 1),
                          mby * 16 + (v >> 1), 16, 16, (h & 1) != 0, (v & 1) != 0, 1, out.y,
                          out.luma_stride);
            // Chroma halves the vector toward zero before it is split: -3 becomes -1, which is -1
            // plus a half, or -0.5 chroma samples. A shift in place of the division would give -2
            // and a different block.
            const int hc = h / 2;
            const int vc = v / 2;
            const int cx = mbx * 8 + (hc >> 1);
            const int cy = mby * 8 + (vc >> 1);
            predict_block(ref.cb.data(), chroma_width, chroma_height, cx, cy, 8, 8, (hc & 1) != 0,
                          (vc & 1) != 0, 1, out.cb, out.chroma_stride);
            predict_block(ref.cr.data(), chroma_width, chroma_height, cx, cy, 8, 8, (hc & 1) != 0,
                          (vc & 1) != 0, 1, out.cr, out.chroma_stride);
        }
    }
    // A single direction was predicted straight into the picture, so nothing is left to average.
    if (!both) {
        return;
    }
    // (a + b + 1) >> 1 sixteen (or eight) samples at a time.
    using Lanes = FastLanes;
    // With both directions in use, buffer 0 holds the forward and buffer 1 the backward
    // prediction, with blue at offset 256 and red at 320.
    const uint8_t* a = buffers[0];
    const uint8_t* b = buffers[1];
    for (int row = 0; row < 16; ++row) {
        Lanes::store_i(picture.y + static_cast<ptrdiff_t>(row) * luma_width,
                       Lanes::average_u8(Lanes::load_i(a + row * 16), Lanes::load_i(b + row * 16)));
    }
    for (int row = 0; row < 8; ++row) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(row) * chroma_width;
        Lanes::store_i64(picture.cb + at, Lanes::average_u8(Lanes::load_i64(a + 256 + row * 8),
                                                            Lanes::load_i64(b + 256 + row * 8)));
        Lanes::store_i64(picture.cr + at, Lanes::average_u8(Lanes::load_i64(a + 320 + row * 8),
                                                            Lanes::load_i64(b + 320 + row * 8)));
    }
}

}  // namespace tovik::mpeg2
