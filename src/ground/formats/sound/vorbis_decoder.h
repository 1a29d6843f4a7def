#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::audio {

struct BitReader;

// A Vorbis I decoder: the identification and setup headers, then audio
// packets to floats where 1.0 is full scale. Only floor type 1 is decoded.
class VorbisDecoder {
public:
    void parse_vorbis_identification(std::span<const std::uint8_t> packet);
    void parse_vorbis_setup(std::span<const std::uint8_t> packet);
    // Appends the packet's frames, interleaved by frame in the stream's channel
    // order, and returns their count. Damaged packets give 0 frames, or
    // silence where their data end.
    std::uint64_t decode_vorbis_packet(std::span<const std::uint8_t> packet,
                                       std::vector<float>& out);

    // Block size of an audio packet from its mode, or 0 when the packet yields
    // nothing (empty, not audio, or a mode number outside the modes).
    std::uint32_t packet_block_size(std::span<const std::uint8_t> packet) const;

    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t block_sizes[2] = {0, 0};

    struct Codebook {
        std::uint32_t dimensions = 0;
        std::uint32_t entries = 0;
        // Pairs of links for bit 0 and bit 1: 0 empty, > 0 a node, < 0 a leaf ~entry.
        std::vector<std::int32_t> tree;
        // Indexed by the next fast_bits bits: the bits a codeword's start
        // takes (low 5 bits), then its entry (bits 8 up), or with kFastNode
        // the tree node it leaves off at, or kFastBad for no codeword.
        static constexpr std::uint32_t kFastNode = 1u << 5, kFastBad = 1u << 6;
        std::uint32_t fast_bits = 0;
        std::vector<std::uint32_t> fast;
        std::vector<float> values;  // entries x dimensions when the book has a lookup
    };
    struct Floor1 {
        std::vector<std::uint8_t> partition_class;
        std::vector<std::uint8_t> class_dimensions, class_subclasses;
        std::vector<std::int32_t> class_master;
        std::vector<std::vector<std::int32_t>> subclass_books;
        std::uint32_t multiplier = 1;
        std::vector<std::uint32_t> x;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> low, high;
    };
    struct Residue {
        std::uint32_t type = 0;
        std::uint32_t begin = 0, end = 0, partition_size = 0, classifications = 0;
        std::uint32_t classbook = 0;
        std::vector<std::int32_t> books;  // classifications x 8, -1 for none
    };
    struct Mapping {
        std::vector<std::uint8_t> mux;
        std::vector<std::uint8_t> magnitude, angle;
        std::vector<std::uint8_t> submap_floor, submap_residue;
    };
    struct Mode {
        bool long_block = false;
        std::uint32_t mapping = 0;
    };

private:
    struct Transform {
        std::uint32_t n = 0;
        std::vector<std::complex<double>> twiddles;  // FFT, per stage
        std::vector<std::uint32_t> reverse;
        std::vector<std::complex<double>> pre, post;
        std::vector<float> slope;  // window slope of n / 2
    };

    bool read_floor(const Floor1& floor, std::uint32_t n, BitReader& bits,
                    std::vector<std::int32_t>& curve);
    void decode_residue(const Residue& r, std::uint32_t n, BitReader& bits,
                        const std::vector<std::uint32_t>& channel_list,
                        const std::vector<std::uint8_t>& decode);
    void inverse_mdct(const Transform& t, std::vector<float>& block);

    std::vector<Codebook> codebooks_;
    std::vector<Floor1> floors_;
    std::vector<Residue> residues_;
    std::vector<Mapping> mappings_;
    std::vector<Mode> modes_;
    Transform transforms_[2];
    std::vector<std::vector<float>> previous_;
    std::uint32_t previous_size_ = 0;
    std::vector<std::vector<float>> spectrum_, current_;
    std::vector<std::vector<std::int32_t>> curves_;
    std::vector<float> interleaved_;
    std::vector<std::complex<double>> fft_;
    // A packet's working lists, kept between packets.
    std::vector<std::uint8_t> floor_used_, decode_, submap_decode_, residue_active_;
    std::vector<std::uint32_t> submap_channels_, residue_classes_;
    std::vector<float> joined_;
    std::vector<float*> residue_vectors_;
    std::vector<double> dct_;
};

}  // namespace tovik::audio
