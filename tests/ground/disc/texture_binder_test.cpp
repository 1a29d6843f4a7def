/*
 * Exercises TextureBinder against HOG images built in memory by hog_image. Names are looked up in
 * a container, and each loaded texture becomes a binder entry whose index is the id handed back.
 * Later requests for the same name share that entry and raise its reference count. Names that are
 * not found are recorded as misses and bound to the fallback texture, or to -1 when that cannot be
 * loaded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "error_text.h"
#include "texture_binder.h"

namespace tovik {
namespace {

using test::error_of;
using Bytes = std::vector<std::uint8_t>;

// A HOG image: header, offset table, name table, then the members.
Bytes hog_image(const std::vector<std::pair<std::string, Bytes>>& members) {
    // The five header words take 20 bytes, so the offset table starts there. It has n + 1 slots
    // because the closing one marks the end of the last member. One member "A.TDX" of 64 bytes
    // gives names at 28, data at 34, offsets 0 and 64, and 98 bytes in total.
    const std::uint32_t n = std::uint32_t(members.size());
    std::uint32_t names_size = 0;
    for (const auto& m : members) names_size += std::uint32_t(m.first.size() + 1);
    const std::uint32_t names = 20 + 4 * (n + 1);
    const std::uint32_t start = names + names_size;
    // Zero-filled, which already supplies the NUL after each name; the loop copies the letters
    // alone and skips one byte more.
    Bytes b(start);
    put_u32_at(b, 0, 0x474F4844);
    put_u32_at(b, 4, n);
    put_u32_at(b, 8, 20);
    put_u32_at(b, 12, names);
    put_u32_at(b, 16, start);
    std::uint32_t at = 0;
    std::uint32_t name_at = names;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Offsets count from the start of the member data, not from the start of the image.
        put_u32_at(b, 20 + 4 * i, at);
        std::copy(members[i].first.begin(), members[i].first.end(), b.begin() + name_at);
        name_at += std::uint32_t(members[i].first.size() + 1);
        b.insert(b.end(), members[i].second.begin(), members[i].second.end());
        at += std::uint32_t(members[i].second.size());
    }
    put_u32_at(b, 20 + 4 * n, at);
    return b;
}

TEST(TextureBinder, TextureKeys) {
    // The key is what follows the last backslash, cut at the first dot, so "a.b.c" gives "a". Case
    // is kept here; ignoring it is left to the lookup.
    const std::map<std::string, std::string> keys = {
        {"WALL", "WALL"},      {"wall", "wall"}, {"tex\\sub\\Wall01.bmp", "Wall01"},
        {"dir\\name", "name"}, {"a.b.c", "a"},   {"", ""},
        {"trailing\\", ""},
    };
    for (const auto& [name, key] : keys) EXPECT_EQ(TextureBinder::texture_key(name), key) << name;
}

TEST(TextureBinder, BindsByNameIgnoringCase) {
    // Sizes and fill bytes differ so that the entry's bytes reveal which member was loaded.
    // "Brick.TDX" is the second member yet gets id 0, since ids count binder entries, not members.
    const Bytes image = hog_image({{"OTHER.TDX", Bytes(70, 1)}, {"Brick.TDX", Bytes(80, 2)}});
    const TextureBinder::Container c = TextureBinder::hog_container("LEVEL1\\TEX.HOG", image);
    EXPECT_EQ(c.members, (std::vector<std::string>{"OTHER.TDX", "Brick.TDX"}));
    TextureBinder binder;
    const auto ids = binder.bind_names({"brick", "BRICK"}, c);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 0}));
    ASSERT_EQ(binder.entries().size(), 1u);
    const TextureBinder::Entry& e = binder.entries()[0];
    // The entry keeps the spelling of the first request, not that of the member.
    EXPECT_EQ(e.name, "brick");
    EXPECT_EQ(e.container, "LEVEL1\\TEX.HOG");
    EXPECT_EQ(e.bytes, Bytes(80, 2));
    EXPECT_EQ(e.references, 2);
    EXPECT_EQ(binder.counters().loaded, 1u);
    EXPECT_EQ(binder.counters().reused_by_name, 1u);
    EXPECT_TRUE(binder.misses().empty());
    // A directory part and suffix in the model's name still find the entry.
    EXPECT_EQ(binder.find_or_load("textures\\Brick.bmp", c), 0);
    EXPECT_EQ(binder.entries()[0].references, 3);
}

TEST(TextureBinder, SizeLimitOfALoadedTexture) {
    // The limit is inclusive. One byte more yields -1 without an error and leaves no entry behind,
    // so the next texture still gets id 0.
    const std::uint64_t limit = 1048640;
    const Bytes image =
        hog_image({{"BIG.TDX", Bytes(limit + 1, 0)}, {"FITS.TDX", Bytes(limit, 0)}});
    const auto c = TextureBinder::hog_container("HOG", image);
    TextureBinder binder;
    EXPECT_EQ(binder.find_or_load("big", c), -1);
    EXPECT_EQ(binder.find_or_load("fits", c), 0);
    EXPECT_EQ(binder.counters().loaded, 1u);
    EXPECT_EQ(binder.entries()[0].bytes.size(), limit);
}

TEST(TextureBinder, MissesShareTheErrorTexture) {
    const Bytes image = hog_image({{"A.TDX", Bytes(64, 1)}});
    const auto c = TextureBinder::hog_container("MODEL.HOG", image);
    TextureBinder binder;
    binder.provide_fallback(Bytes(100, 9));
    // The first miss loads the fallback into slot 0, "a" then takes slot 1, and the second miss
    // reuses slot 0, which ends with two references.
    const auto ids = binder.bind_names({"missing1", "a", "missing2"}, c);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(binder.entries()[0].name, "ERROR");
    EXPECT_EQ(binder.entries()[0].container, "GAMEDATA\\COMMON");
    EXPECT_EQ(binder.entries()[0].bytes, Bytes(100, 9));
    EXPECT_EQ(binder.entries()[0].references, 2);
    EXPECT_EQ(binder.misses(),
              (std::vector<std::string>{"MODEL.HOG:missing1", "MODEL.HOG:missing2"}));
    EXPECT_EQ(binder.counters().bound_to_error, 2u);
    EXPECT_EQ(binder.counters().unbound, 0u);
}

TEST(TextureBinder, FallbackThatCannotLoad) {
    const Bytes image = hog_image({{"A.TDX", Bytes(64, 1)}});
    const auto c = TextureBinder::hog_container("HOG", image);
    struct Case {
        bool provided;
        std::uint64_t size;
        std::int32_t id;
        const char* error;
    };
    // Only a fallback that was never provided raises an error. One that is empty or a byte over
    // the limit counts as unbound and gives -1, while one exactly at the limit is used.
    const Case cases[] = {
        {false, 0, -1, "TextureBinder: ERROR.TDX fallback (00377570) not provided"},
        {true, 0, -1, ""},
        {true, 1048641, -1, ""},
        {true, 1048640, 0, ""},
    };
    for (const Case& k : cases) {
        TextureBinder binder;
        if (k.provided) binder.provide_fallback(Bytes(k.size, 3));
        std::vector<std::int32_t> ids;
        EXPECT_EQ(error_of([&] { ids = binder.bind_names({"nope"}, c); }), k.error);
        // Holds for the throwing case too, so the miss must be recorded before the fallback is
        // tried.
        EXPECT_EQ(binder.misses(), std::vector<std::string>{"HOG:nope"});
        // After the error, ids was never assigned, so there is nothing more to compare.
        if (!k.provided) continue;
        EXPECT_EQ(ids, std::vector<std::int32_t>{k.id}) << k.size;
        EXPECT_EQ(binder.counters().unbound, k.id == -1 ? 1u : 0u);
        EXPECT_EQ(binder.counters().bound_to_error, k.id == -1 ? 0u : 1u);
    }
}

TEST(TextureBinder, EmptyModelsBindNothing) {
    const Bytes image = hog_image({{"A.TDX", Bytes(64, 1)}});
    const auto c = TextureBinder::hog_container("HOG", image);
    TextureBinder binder;
    // A zero in either of the last two arguments is enough to skip the model, even though "a"
    // exists in the container.
    EXPECT_TRUE(binder.bind({"a"}, c, 0, 5).empty());
    EXPECT_TRUE(binder.bind({"a"}, c, 5, 0).empty());
    EXPECT_EQ(binder.counters().empty_models_skipped, 2u);
    EXPECT_EQ(binder.bind({"a"}, c, 1, 1), std::vector<std::int32_t>{0});
}

TEST(TextureBinder, ContainerErrorsPassThrough) {
    Bytes image = hog_image({{"A.TDX", Bytes(64, 1)}, {"A.TDX", Bytes(64, 2)}});
    // Duplicate names do not stop the container from being built; the error comes only when a
    // lookup asks for that name.
    const auto c = TextureBinder::hog_container("HOG", image);
    TextureBinder binder;
    EXPECT_EQ(error_of([&] { binder.find_or_load("a", c); }), "Duplicate HOG member name");
    EXPECT_EQ(error_of([&] { TextureBinder::hog_container("HOG", Bytes(10)); }),
              "Truncated HOG header");
    // An entry holds the whole member.
    const Bytes tdx(3000, 0x5A);
    const Bytes one = hog_image({{"WALL.TDX", tdx}});
    TextureBinder b2;
    const std::int32_t id = b2.find_or_load("wall", TextureBinder::hog_container("H", one));
    // If the load failed, -1 would become a huge index, and at() would throw instead of reading
    // out of bounds.
    EXPECT_EQ(b2.entries().at(std::size_t(id)).bytes, tdx);
}

}  // namespace
}  // namespace tovik
