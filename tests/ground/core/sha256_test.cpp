/*
 * Checks SHA-256 digests from the portable engine and, where the processor has it, the x86 one
 * against fixed vectors and the system's sha256sum. available_engines decides which engines a test
 * loops over, and hash_with feeds a text through one of them in pieces, so the same expected
 * digest must come out whatever the engine or the cutting. The remaining tests cover reuse after
 * finish, the choice of default engine, and the stream form with its start position and its read
 * error.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "error_text.h"

namespace tovik {
namespace sha256_test {

std::vector<Sha256Engine> available_engines() {
    std::vector<Sha256Engine> engines{Sha256Engine::portable};
    // The x86 engine joins the list only after this query, because constructing Sha256 with an
    // unavailable engine throws, as BestEngineUsesShaExtensionsWhenPresent checks.
    if (sha256_engine_available(Sha256Engine::x86_sha)) {
        engines.push_back(Sha256Engine::x86_sha);
    }
    return engines;
}

std::string engine_name(Sha256Engine engine) {
    return engine == Sha256Engine::portable ? "portable" : "x86_sha";
}

// The piece size must be above zero, or the loop would never advance. A text of no bytes makes no
// update call at all, so finish then runs on a fresh object.
std::string hash_with(Sha256Engine engine, const std::string& text, std::size_t piece) {
    Sha256 hash(engine);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size(); at += piece) {
        // The last piece is cut to what is left: 64 bytes in pieces of 63 go in as 63 and then 1.
        hash.update({bytes + at, std::min(piece, text.size() - at)});
    }
    return sha256_digest_hex(hash.finish());
}

// The standard test vectors, fed whole and in awkward pieces so the buffering
// of partial blocks and the padding into one or two final blocks both run.
TEST(Sha256, StandardVectorsOnEveryEngine) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 and 56 bytes: the length still fits the last block, or just does not.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Sha256Engine engine : available_engines()) {
        for (const Case& c : cases) {
            // Pieces of 63 are one short of the 64-byte block, so the fill level shifts with each
            // call. 1 << 20 is more than the longest input, so that size feeds each text whole.
            for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{1u << 20}}) {
                if (piece == 1 && c.input.size() > 4096) {
                    continue;
                }
                EXPECT_EQ(hash_with(engine, c.input, piece), c.digest)
                    << engine_name(engine) << ", " << c.input.size() << " bytes in pieces of " << piece;
            }
        }
    }
}

// If finish left its state behind, the second digest would be that of "abcabc" instead of "abc".
TEST(Sha256, FinishStartsOver) {
    Sha256 hash;
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    hash.update(abc);
    (void)hash.finish();
    hash.update(abc);
    EXPECT_EQ(sha256_digest_hex(hash.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, BestEngineUsesShaExtensionsWhenPresent) {
    EXPECT_EQ(Sha256().engine(), sha256_best_engine());
    if (sha256_engine_available(Sha256Engine::x86_sha)) {
        EXPECT_EQ(sha256_best_engine(), Sha256Engine::x86_sha);
    } else {
        EXPECT_EQ(sha256_best_engine(), Sha256Engine::portable);
        EXPECT_EQ(test::error_of([] { Sha256 unavailable(Sha256Engine::x86_sha); }),
                  "SHA-256 engine is not available on this processor.");
    }
}

// Files of pseudo-random bytes across the 8 MiB buffer of the stream form,
// checked against the system's sha256sum.
TEST(Sha256, StreamDigestMatchesSha256sum) {
    if (!disc_test::tool_on_path("sha256sum")) {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    disc_test::TempDir dir;
    // 0x800000 is 8 MiB: the sizes stop one byte short of a full buffer, fill it exactly, and run
    // 4097 bytes past it.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{0x800000 - 1},
                                   std::size_t{0x800000}, std::size_t{0x800000 + 4097}}) {
        const auto path = dir.path() / ("data" + std::to_string(size));
        disc_test::write_file(path, disc_test::pseudo_random_bytes(size, static_cast<std::uint32_t>(size) + 7));
        // sha256sum prints the digest first and the file name after it, so the first 64 characters
        // are the hex digest.
        const std::string expected = disc_test::run_command("sha256sum '" + path.string() + "'").substr(0, 64);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(sha256_hex(in), expected) << size << " bytes";
        // Each engine also agrees on the same bytes held in memory.
        const auto bytes = disc_test::read_file(path);
        for (const Sha256Engine engine : available_engines()) {
            Sha256 hash(engine);
            hash.update(bytes);
            EXPECT_EQ(sha256_digest_hex(hash.finish()), expected) << engine_name(engine) << ", " << size;
        }
    }
}

TEST(Sha256, StreamDigestCoversOnlyTheRemainder) {
    std::istringstream in("xyzabc");
    // Reading starts at the stream's current position, so with "xyz" skipped the digest must be
    // that of "abc".
    in.seekg(3);
    EXPECT_EQ(sha256_hex(in), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::istringstream empty("");
    EXPECT_EQ(sha256_hex(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, StreamThatFailsReportsTheRead) {
    // A buffer whose underflow throws puts the stream in the bad state.
    struct FailingBuffer : std::streambuf {
        int_type underflow() override { throw std::ios_base::failure("device gone"); }
    } buffer;
    std::istream in(&buffer);
    EXPECT_EQ(test::error_of([&] { (void)sha256_hex(in); }), "Failed while reading ISO for SHA-256");
}

}  // namespace sha256_test
}  // namespace tovik
