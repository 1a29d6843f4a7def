#include "draw_fixtures.h"

#include <cstring>

#include "hog_member_full.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace tovik::draw_test {

namespace {
constexpr char kOnePixelTag[] = "PIX1";
}

Bytes texture_file(std::uint8_t seed) {
    return test::true_colour_tdx(seed);
}

Bytes one_pixel_file(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Bytes bytes(kOnePixelTag, kOnePixelTag + 4);
    bytes.insert(bytes.end(), {r, g, b, a});
    return bytes;
}

Texture decode_test_texture(const std::vector<std::uint8_t>& bytes) {
    // The length test comes first and keeps memcmp inside the buffer. The tag followed by 1, 2, 3,
    // 4 gives one pixel with those four values.
    if (bytes.size() == 8 && std::memcmp(bytes.data(), kOnePixelTag, 4) == 0) {
        Texture texture;
        texture.width = 1;
        texture.height = 1;
        texture.rgba.assign(bytes.begin() + 4, bytes.end());
        return texture;
    }
    return decode_tdx(bytes);
}

std::unique_ptr<DrawDisc> make_disc(const std::vector<disc_test::FixtureFile>& files) {
    auto disc = std::make_unique<DrawDisc>();
    disc->opened = std::make_unique<disc_test::OpenImage>(
        disc_test::make_iso(disc->dir.path(), "draw", files));
    DiscImage& image = disc->opened->image;
    // The callbacks point at the DrawDisc and its image. Both live on the heap, so returning the
    // pointer does not move them, but the host must not outlive the disc.
    DrawDisc* self = disc.get();
    CharacterMeshHost& host = disc->host;
    host.read_file = [&image](const HogPath& path) { return image.read(image.file(path)); };
    host.archive_members = [&image](const HogPath& path) { return image.hog_index(path); };
    host.read_member = [&image](const HogPath& path, std::string_view name) {
        return image.read_hog_member(path, name);
    };
    host.read_member_full = [&image](const HogPath& path, std::string_view name) {
        return read_hog_member_full(image, path, name);
    };
    host.decode_tdx = [decodes = disc->decodes](std::span<const std::uint8_t> bytes) {
        // Counted before decoding, so a failed decode counts too.
        ++*decodes;
        return decode_test_texture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    host.print = [self](std::string_view text) { self->printed += text; };
    return disc;
}

}  // namespace tovik::draw_test
