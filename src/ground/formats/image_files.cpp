/*
 * Loads images from a mod archive or the file system and writes PNG and BMP files. Both read paths
 * ask the installed archive host first and open the path on disk only when the host says it lies
 * in no archive. Writers encode the whole image in memory, then hand the bytes to one shared
 * routine that replaces the target. Failures raised here are runtime_errors.
 */
#include "image_files.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bmp_writer.h"
#include "file_operations.h"

namespace tovik {
namespace {

constexpr std::size_t kInfoBytes = 148;

// Not owned; null sends every read to the file system. Each reader loads it once per call, so a
// swap midway does not change the host that call uses.
std::atomic<ImageArchiveHost*> g_archive_host{nullptr};

[[noreturn]] void image_files_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Creates or truncates the file and writes all bytes; the two messages name the
// failure to open and the failure to write or close.
// With `name_file` the words are followed by the path and the cause.
void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      const std::string& cannot_create, const std::string& cannot_write, bool name_file = false) {
    const auto failure = [&](const std::string& words) {
        image_files_fail(name_file ? file_failure(words, path, errno) : words);
    };
    // Cleared before each step so that a failure which sets no errno is not reported with a cause
    // left by an earlier call.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) failure(cannot_create);
    errno = 0;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the stream's buffer, so a full disk may show only here; the check must come
    // after it.
    out.close();
    if (!out) failure(cannot_write);
}

}  // namespace

ImageArchiveHost* set_image_archive_host(ImageArchiveHost* host) {
    return g_archive_host.exchange(host);
}

std::vector<std::uint8_t> read_image_bytes(const std::filesystem::path& path) {
    if (ImageArchiveHost* host = g_archive_host.load()) {
        if (auto member = host->read_member(path)) return std::move(*member);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) image_files_fail("Cannot open image " + path.string());
    std::vector<std::uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must be caught before the cast to size_t turns it into a
    // huge size.
    if (!in || size < 0) image_files_fail("Cannot read image " + path.string());
    bytes.resize(std::size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a file that shrank after it was measured. An empty file passes and yields an empty
    // vector.
    if (!in || in.gcount() != std::streamsize(bytes.size()))
        image_files_fail("Cannot read image " + path.string());
    return bytes;
}

Image load_image_file(const std::filesystem::path& path) {
    return read_image(read_image_bytes(path));
}

ImageInfo read_image_file_info(const std::filesystem::path& path) {
    if (ImageArchiveHost* host = g_archive_host.load()) {
        ImageArchiveHost::Prefix prefix = host->read_member_prefix(path, kInfoBytes);
        if (prefix.in_archive) {
            if (!prefix.bytes) image_files_fail("Cannot open image " + path.string());
            // A host may return more than asked; the cut gives the parser the same bound as the
            // disk path.
            if (prefix.bytes->size() > kInfoBytes) prefix.bytes->resize(kInfoBytes);
            return read_image_info(*prefix.bytes);
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) image_files_fail("Cannot open image " + path.string());
    std::vector<std::uint8_t> head(kInfoBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    // A short file is no error here: one of 40 bytes fails the read, but gcount is 40 and those
    // bytes are parsed.
    head.resize(std::size_t(in.gcount()));
    return read_image_info(head);
}

void write_png_file(const std::filesystem::path& path, const Image& image) {
    // Encoded before the file is opened, so an encoder that throws leaves an existing file
    // untouched.
    const std::vector<std::uint8_t> bytes = write_png(image);
    write_whole_file(path, bytes, "Cannot create " + path.string(),
                     "Cannot write " + path.string());
}

void write_bmp(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> pixels) {
    const std::vector<std::uint8_t> bytes = encode_bmp(width, height, pixels);
    // Captures are stored like extracted files, and fail with the same words,
    // the file and the cause.
    write_whole_file(path, bytes, "Cannot create extracted script", "Failed to write extracted script", true);
}

}  // namespace tovik
