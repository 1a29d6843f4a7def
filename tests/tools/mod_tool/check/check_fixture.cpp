/*
 * Builds the inputs of the check tests: textures in memory, files and images on disk, and the
 * scanned mod set the checks take. Writing goes through put_file, so a test can name a deep path
 * without making its folders first. Images come from outside tools, so a fixture that needs them
 * asks check_tools_available first.
 */
#include "check_fixture.h"

#include <cstdlib>
#include <fstream>

#include "disc_test_support.h"
#include "tdx_fixture.h"

namespace tovik::check_test {

namespace {
constexpr const char* kPython = "/usr/bin/python3";
}  // namespace

// The first byte of a texel is its frame number, so frames differ in content: 2 x 2 with 2 frames
// gives 16 bytes a frame, the second made of 1, 7, 9, 0x80.
Bytes tdx_texture(std::uint16_t width, std::uint16_t height, std::uint32_t frames) {
    test::TdxFixture f;
    f.format = 32;
    f.width = width;
    f.height = height;
    f.sampling_width = 1;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        Bytes texels;
        // The width is widened first, so the product is unsigned 32-bit and not a signed int that
        // two 16-bit sides could overflow.
        for (std::uint32_t t = 0; t < std::uint32_t{width} * height; ++t) {
            texels.insert(texels.end(), {static_cast<std::uint8_t>(frame), 7, 9, 0x80});
        }
        f.frames.push_back({{}, {}, texels});
    }
    return test::write_tdx(f).bytes;
}

void put_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    disc_test::write_file(path, bytes);
}

void put_text(const std::filesystem::path& path, const std::string& text) {
    put_file(path, Bytes(text.begin(), text.end()));
}

void magick_image(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  const std::string& dds_compression) {
    std::filesystem::create_directories(path.parent_path());
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    // The compression matters for DDS alone; a PNG ignores it.
    if (path.extension() == ".dds") {
        disc_test::run_command("convert -size " + std::to_string(width) + "x" +
                               std::to_string(height) + " gradient:red-blue -define dds:compression=" +
                               dds_compression + " -define dds:mipmaps=0 '" + path.string() +
                               "' 2>/dev/null");
        return;
    }
    // ImageMagick's policy caps a side at 16000, so PNGs come from PIL.
    disc_test::run_command(std::string(kPython) +
                           " -c \"import sys; from PIL import Image; "
                           "Image.new('RGBA', (" + size + "), (200, 30, 60, 255)).save(sys.argv[1])\" '" +
                           path.string() + "'");
}

bool check_tools_available() {
    return disc_test::iso_tools_available() && disc_test::tool_on_path("convert") &&
           std::system((std::string(kPython) + " -c \"import PIL\" >/dev/null 2>&1").c_str()) == 0;
}

std::unique_ptr<mods::ModSet> scan(const std::filesystem::path& mods_folder,
                                   std::vector<std::string>* log) {
    // Takes the scan's lines when the caller passes no log; they are dropped on return.
    std::vector<std::string> lines;
    auto set = mods::scan_mods(mods_folder, log != nullptr ? *log : lines, {});
    return set;
}

}  // namespace tovik::check_test
