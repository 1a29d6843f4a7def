/*
 * Exercises verify_disc_image, which opens an image into the caller's stream and checks its size
 * and SHA-256. A success is remembered under a key of path, size, write time and digest, and a
 * later call with an equal key does not hash again. The tests tell hashing from remembering by
 * swapping the file's content behind an unchanged key, so that only real hashing can fail. Each
 * Candidate has its own folder, so what one test leaves remembered does not match another test's
 * path.
 */
#include "disc_verify.h"

#include "disc_test_support.h"
#include "error_text.h"
#include "sha256.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovik {
namespace {

using test::error_of;
namespace fs = std::filesystem;

const std::string size_error = "Unsupported ISO size; see research/REQUIRED_DISC.md";
const std::string digest_error = "Unsupported ISO SHA-256; see research/REQUIRED_DISC.md";

// An image file of 3 MiB and its digest; `other` has the same size and
// different content.
struct Candidate {
    // Members are initialised in the order they are declared: the path needs dir, and the digests
    // need the bytes above them. The constructor body writes the file last, when path and bytes
    // are both ready.
    disc_test::TempDir dir;
    fs::path path = dir.path() / "disc.iso";
    std::vector<std::uint8_t> bytes = disc_test::pseudo_random_bytes(3 << 20, 41);
    std::vector<std::uint8_t> other = disc_test::pseudo_random_bytes(3 << 20, 42);
    std::string digest = sha256_hex(bytes);
    std::string other_digest = sha256_hex(other);

    Candidate() { disc_test::write_file(path, bytes); }

    // Rewrites the content while the size and the write time stay as they were,
    // so only hashing can tell the difference.
    void swap_content_keeping_time(const std::vector<std::uint8_t>& content) {
        // The time has to be read before the write, which would otherwise replace it with the
        // current one.
        const auto time = fs::last_write_time(path);
        disc_test::write_file(path, content);
        fs::last_write_time(path, time);
    }
};

std::vector<std::uint8_t> first_bytes(std::ifstream& stream, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
}

TEST(DiscVerify, AcceptsTheImageAndHandsItBackRewound) {
    Candidate c;
    std::ifstream stream;
    std::ifstream& result = verify_disc_image(stream, c.path, c.bytes.size(), c.digest);
    EXPECT_EQ(&result, &stream);
    // Hashing reads the stream to its end, so getting the image's first 16 bytes here proves that
    // it was rewound.
    EXPECT_EQ(first_bytes(stream, 16), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.begin() + 16));
}

TEST(DiscVerify, RejectsWrongSizesAndDigests) {
    Candidate c;
    struct Case {
        const char* what;
        std::uint64_t size;
        std::string digest;
        std::string error;
    };
    // The digest is compared as text and case matters: the right digest in upper case is refused
    // like a wrong one.
    std::string upper = c.digest;
    for (char& ch : upper) {
        // Going through unsigned char is required because toupper is undefined for negative char
        // values.
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const std::vector<Case> cases = {
        {"one byte longer expected", c.bytes.size() + 1, c.digest, size_error},
        {"one byte shorter expected", c.bytes.size() - 1, c.digest, size_error},
        {"other content", c.bytes.size(), c.other_digest, digest_error},
        {"upper-case digest", c.bytes.size(), upper, digest_error},
    };
    for (const Case& k : cases) {
        std::ifstream stream;
        EXPECT_EQ(error_of([&] { verify_disc_image(stream, c.path, k.size, k.digest); }), k.error) << k.what;
        // Only the size cases promise a closed stream; nothing is asserted about the stream after
        // a digest mismatch.
        if (k.error == size_error) {
            EXPECT_FALSE(stream.is_open()) << k.what;
        }
    }
    std::ifstream stream;
    // A missing file comes out as the filesystem's own exception and not as one of the two error
    // texts, so callers have to expect both kinds.
    EXPECT_THROW(verify_disc_image(stream, c.dir.path() / "missing.iso", 1, c.digest), fs::filesystem_error);
}

TEST(DiscVerify, HashesAnUnchangedFileOnce) {
    Candidate c;
    std::ifstream first;
    verify_disc_image(first, c.path, c.bytes.size(), c.digest);
    first.close();

    // Same path, size and write time: the earlier verification stands, and the
    // stream is still opened and rewound.
    c.swap_content_keeping_time(c.other);
    std::ifstream second;
    // The file now holds the other content, whose digest is not c.digest, so an empty error text
    // means that no hashing took place.
    EXPECT_EQ(error_of([&] { verify_disc_image(second, c.path, c.bytes.size(), c.digest); }), "");
    EXPECT_EQ(first_bytes(second, 8), std::vector<std::uint8_t>(c.other.begin(), c.other.begin() + 8));
    second.close();

    // A new write time makes it hash again.
    fs::last_write_time(c.path, fs::last_write_time(c.path) + std::chrono::seconds(10));
    std::ifstream third;
    // The moved write time changes the key, the file is hashed again, and the swapped content is
    // found at last.
    EXPECT_EQ(error_of([&] { verify_disc_image(third, c.path, c.bytes.size(), c.digest); }), digest_error);
}

TEST(DiscVerify, FailedVerificationIsNotRemembered) {
    Candidate c;
    // Swapping before the first call means there is no earlier success for this key to fall back
    // on.
    c.swap_content_keeping_time(c.other);
    std::ifstream stream;
    EXPECT_EQ(error_of([&] { verify_disc_image(stream, c.path, c.bytes.size(), c.digest); }), digest_error);
    c.swap_content_keeping_time(c.bytes);
    // Size, time, path and digest equal those of the failed call, so a remembered failure would
    // show up here. The same stream object is passed again too, so a failed call must leave it
    // usable for the next one.
    EXPECT_EQ(error_of([&] { verify_disc_image(stream, c.path, c.bytes.size(), c.digest); }), "");
}

TEST(DiscVerify, MarkedImageIsNotHashed) {
    Candidate c;
    // The settings say this file was verified with this digest: trusted without reading.
    mark_disc_image_verified(c.path, c.bytes.size(), c.other_digest);
    std::ifstream stream;
    // The file holds c.bytes while the digest asked for belongs to the other content. Hashing
    // would refuse it, so the success can only come from the mark.
    EXPECT_EQ(error_of([&] { verify_disc_image(stream, c.path, c.bytes.size(), c.other_digest); }), "");
    // Marking still compares the given size with the file: one byte too many is an error.
    EXPECT_EQ(error_of([&] { mark_disc_image_verified(c.path, c.bytes.size() + 1, c.digest); }), size_error);
}

TEST(DiscVerify, KeyIsTheAbsolutePathSizeTimeAndDigest) {
    Candidate c;
    const fs::path previous = fs::current_path();
    // The relative paths below resolve against the working directory, which belongs to the whole
    // process. It is put back before the absolute key is made and before the temporary folder is
    // removed.
    fs::current_path(c.dir.path());
    const VerifiedImageKey relative = verified_image_key("disc.iso", 5, "d");
    const VerifiedImageKey dotted = verified_image_key("../" + c.dir.path().filename().string() + "/disc.iso", 5, "d");
    fs::current_path(previous);
    const VerifiedImageKey absolute = verified_image_key(c.path, 5, "d");
    EXPECT_EQ(relative, absolute);
    EXPECT_EQ(dotted, absolute);
    EXPECT_EQ(absolute.path, c.path);
    // The size in the key is the caller's number, not the file's: 5 and 6 are both taken for a
    // file of 3 MiB.
    EXPECT_FALSE(verified_image_key(c.path, 6, "d") == absolute);
    EXPECT_FALSE(verified_image_key(c.path, 5, "D") == absolute);
    // Size orders before digest: 5 with "d" sorts below 6 with "a", although "d" is the greater
    // text.
    EXPECT_TRUE(verified_image_key(c.path, 5, "d") < verified_image_key(c.path, 6, "a"));
}

}  // namespace
}  // namespace tovik
