// The subtitle packet and its draw-list batch for three full lines (60
// glyphs each), beside a flat loop that writes the same packet records and
// batch vertices from precomputed values. Goal: within 20 times the flat
// loop.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui_font.h"
#include "subtitle_draw.h"

namespace {

using namespace tovik::render;

// Makes a synthetic font and a three-line request, then times turning them into a packet and a
// batch. The flat benchmark runs that same path once before its loop to obtain reference records
// and vertices, and then only copies them.
tovik::GuiFont bench_font() {
    tovik::GuiFontFile file;
    file.line_height = 16;
    file.glyph_count = 94;
    file.space_width = 5;
    file.has_kerning = true;
    for (int i = 0; i < 94; ++i) {
        // Cells are 8 by 16 on a 256 by 128 sheet, 32 to a row. Glyph 33 is in column 1 of row 1,
        // so left is 8 / 256 = 0.03125 and top is 16 / 128 = 0.125.
        const float left = static_cast<float>(8 * (i % 32)) / 256.0f;
        const float top = static_cast<float>(16 * (i / 32)) / 128.0f;
        file.glyphs.push_back({left, left + 8.0f / 256.0f, top, top + 16.0f / 128.0f});
    }
    file.kerning.assign(94 * 94, 1);
    return tovik::make_gui_font(file, 12, 256);
}

SubtitleRequest three_full_lines() {
    SubtitleRequest request;
    request.visible = true;
    request.flags = 1 | 4;
    // The parentheses matter: std::string{60, c} would be a string of two characters.
    for (char c : {'a', 'M', 'z'}) request.lines.push_back(std::string(60, c));
    request.line_limits.assign(3, kNoLineLimit);
    request.colour = {1.0f, 1.0f, 1.0f, 0.5f};
    return request;
}

void subtitle_packet_and_batch(benchmark::State& state) {
    const tovik::GuiFont font = bench_font();
    const SubtitleRequest request = three_full_lines();
    const SubtitleTransform& transform = subtitle_transform();
    for (auto _ : state) {
        // Both results are fresh in each iteration, so creating and destroying them is part of the
        // time.
        const SubtitlePacket packet =
            build_subtitle_packet(request, font, 256, 128, transform, 288);
        benchmark::DoNotOptimize(subtitle_packet_to_batch(packet, 1, 256, 128));
    }
}
BENCHMARK(subtitle_packet_and_batch);

void flat_records_and_vertices(benchmark::State& state) {
    const tovik::GuiFont font = bench_font();
    const SubtitlePacket reference =
        build_subtitle_packet(three_full_lines(), font, 256, 128, subtitle_transform(), 288);
    const tovik::GuiBatch batch = subtitle_packet_to_batch(reference, 1, 256, 128);
    for (auto _ : state) {
        SubtitlePacket packet;
        // Nothing is reserved beforehand, so any growth of the containers is timed here too.
        for (const PacketRecord& record : reference.records) packet.records.push_back(record);
        tovik::GuiBatch copy = tovik::default_gui_batch();
        for (const tovik::GuiVertex& vertex : batch.vertices) copy.vertices.push_back(vertex);
        benchmark::DoNotOptimize(packet.records.data());
        benchmark::DoNotOptimize(copy.vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(flat_records_and_vertices);

}  // namespace
