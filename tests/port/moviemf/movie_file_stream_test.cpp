// The IStream over a movie file, called as COM and Media Foundation call it:
// short reads and S_FALSE, seeks from every origin, failures of the read
// function, interfaces, reference counting, and Media Foundation's byte
// stream reading a ZIP member's bytes back through it.

#include <gtest/gtest.h>

#include <mfapi.h>
#include <mfidl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fake_platform_decoder.h"
#include "mod_file_source.h"
#include "movie_file_stream_win32.h"
#include "temp_dir.h"
#include "zip_archive.h"
#include "zip_writer.h"

// In mfplat since Windows 7, but not declared by MinGW's mfidl.h.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* stream, IMFByteStream** result);

namespace {

using tovik::movie::FileStream;
using tovik::movie::MovieFile;
using Bytes = std::vector<std::uint8_t>;

// The i / 251 term breaks the repeat that i * 7 alone would have every 256 bytes: offset 0 holds 0
// and offset 256 holds 1. Data read from a place 256 bytes off therefore does not pass as correct.
Bytes counting_bytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

MovieFile file_over(std::shared_ptr<const Bytes> bytes) {
    return tovik::test::movie_file_over("clip.mp4", std::move(bytes));
}

// Releases the stream at the end of a test.
struct Held {
    IStream* stream;
    ~Held() {
        if (stream != nullptr) {
            stream->Release();
        }
    }
};

// A move of zero from the current position reports the place without changing it. Google Test's
// ASSERT macros need a function returning void, hence the EXPECT here.
std::uint64_t position_of(IStream* stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
    return at.QuadPart;
}

void seek_to(IStream* stream, std::int64_t where) {
    LARGE_INTEGER move{};
    move.QuadPart = where;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
}

TEST(FileStream, ReadsShortReadsAndTheEnd) {
    const auto bytes = std::make_shared<const Bytes>(counting_bytes(1000));
    Held held{FileStream::create(file_over(bytes))};
    IStream* stream = held.stream;

    Bytes out(100, 0xEE);
    ULONG got = 77;
    EXPECT_EQ(stream->Read(out.data(), 100, &got), S_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes->begin()));
    EXPECT_EQ(position_of(stream), 100u);

    // 100 bytes asked 30 before the end: 30 come, then nothing.
    seek_to(stream, 970);
    // Refilled so that the bytes after the 30 delivered can be recognised as untouched.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(stream->Read(out.data(), 100, &got), S_FALSE);
    EXPECT_EQ(got, 30u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 30, bytes->begin() + 970));
    EXPECT_EQ(out[30], 0xEE);
    EXPECT_EQ(position_of(stream), 1000u);
    EXPECT_EQ(stream->Read(out.data(), 100, &got), S_FALSE);
    EXPECT_EQ(got, 0u);

    // A read of nothing succeeds, with or without a count to fill.
    seek_to(stream, 5);
    EXPECT_EQ(stream->Read(out.data(), 0, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The count pointer may be null, and the position still advances, from 5 to 15.
    EXPECT_EQ(stream->Read(out.data(), 10, nullptr), S_OK);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, bytes->begin() + 5));
    EXPECT_EQ(position_of(stream), 15u);
    EXPECT_EQ(stream->Read(nullptr, 10, &got), STG_E_INVALIDPOINTER);
}

TEST(FileStream, Seeks) {
    struct Case {
        const char* label;
        std::uint64_t from;
        DWORD origin;
        std::int64_t move;
        HRESULT result;
        std::uint64_t position;  // afterwards; unchanged on failure
    };
    // Only a result below zero or an unknown origin fails: from 300, moving back 300 lands on 0,
    // while 301 would give -1. There is no upper limit at the file's size, so 1010 and even the
    // largest signed value are accepted.
    const Case cases[] = {
        {"set", 300, STREAM_SEEK_SET, 20, S_OK, 20},
        {"set before the start", 300, STREAM_SEEK_SET, -1, STG_E_INVALIDFUNCTION, 300},
        {"current back", 300, STREAM_SEEK_CUR, -300, S_OK, 0},
        {"current before the start", 300, STREAM_SEEK_CUR, -301, STG_E_INVALIDFUNCTION, 300},
        {"current forward", 300, STREAM_SEEK_CUR, 50, S_OK, 350},
        {"end", 300, STREAM_SEEK_END, 0, S_OK, 1000},
        {"past the end", 300, STREAM_SEEK_END, 10, S_OK, 1010},
        {"end to start", 300, STREAM_SEEK_END, -1000, S_OK, 0},
        {"end before the start", 300, STREAM_SEEK_END, -1001, STG_E_INVALIDFUNCTION, 300},
        {"unknown origin", 300, 3, 0, STG_E_INVALIDFUNCTION, 300},
        {"far past the end", 300, STREAM_SEEK_SET, std::numeric_limits<std::int64_t>::max(), S_OK,
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        Held held{
            FileStream::create(file_over(std::make_shared<const Bytes>(counting_bytes(1000))))};
        seek_to(held.stream, static_cast<std::int64_t>(c.from));
        LARGE_INTEGER move{};
        move.QuadPart = c.move;
        ULARGE_INTEGER reported{};
        // A marker value that shows a failed seek writes nothing to the caller's result.
        reported.QuadPart = 12345;
        EXPECT_EQ(held.stream->Seek(move, c.origin, &reported), c.result) << c.label;
        EXPECT_EQ(reported.QuadPart, c.result == S_OK ? c.position : 12345u) << c.label;
        EXPECT_EQ(position_of(held.stream), c.position) << c.label;
    }
    // Reads past the end return nothing.
    Held held{FileStream::create(file_over(std::make_shared<const Bytes>(counting_bytes(1000))))};
    LARGE_INTEGER move{};
    move.QuadPart = 10;
    ASSERT_EQ(held.stream->Seek(move, STREAM_SEEK_END, nullptr), S_OK);
    Bytes out(4);
    ULONG got = 9;
    // The position is 1010 here, so size minus position would be negative. The read must report
    // the end with a count of 0.
    EXPECT_EQ(held.stream->Read(out.data(), 4, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
}

TEST(FileStream, AFailingReadGivesEFail) {
    MovieFile throwing;
    throwing.size = 100;
    throwing.read = [](std::uint64_t, std::span<std::uint8_t>) -> std::uint64_t {
        throw std::runtime_error("gone");
    };
    // This file has a size but no read function set. Like the throwing one, it must come back as
    // an error code, because an exception must not cross a COM call.
    MovieFile empty;
    empty.size = 100;
    for (MovieFile* file : {&throwing, &empty}) {
        Held held{FileStream::create(std::move(*file))};
        seek_to(held.stream, 40);
        Bytes out(10);
        ULONG got = 77;
        // A failed read leaves both the caller's count and the position as they were, so the same
        // read could be tried again from 40.
        EXPECT_EQ(held.stream->Read(out.data(), 10, &got), E_FAIL);
        EXPECT_EQ(got, 77u);
        EXPECT_EQ(position_of(held.stream), 40u);
    }
}

TEST(FileStream, InterfacesAndTheOtherOperations) {
    Held held{FileStream::create(file_over(std::make_shared<const Bytes>(counting_bytes(1000))))};
    IStream* stream = held.stream;
    // The two releases undo the query and the extra reference, so every round begins with a count
    // of one. All three interfaces must be served by the same pointer.
    for (const IID& id : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
        void* other = nullptr;
        EXPECT_EQ(stream->QueryInterface(id, &other), S_OK);
        EXPECT_EQ(other, static_cast<void*>(stream));
        EXPECT_EQ(stream->AddRef(), 3u);  // the creator's, the query's and this one
        EXPECT_EQ(stream->Release(), 2u);
        EXPECT_EQ(stream->Release(), 1u);
    }
    // Starts as a non-null junk value to show that a refused query clears the caller's pointer, as
    // COM requires.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IPersist, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(stream->QueryInterface(IID_IStream, nullptr), E_POINTER);

    const std::uint8_t byte = 1;
    ULARGE_INTEGER size{};
    IStream* copy = reinterpret_cast<IStream*>(1);
    // The stream is read-only: writing and resizing are denied, while a commit succeeds without
    // doing anything visible here.
    EXPECT_EQ(stream->Write(&byte, 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(stream->SetSize(size), STG_E_ACCESSDENIED);
    EXPECT_EQ(stream->CopyTo(nullptr, size, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(size, size, LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->UnlockRegion(size, size, LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Clone(&copy), E_NOTIMPL);

    EXPECT_EQ(stream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
    STATSTG record;
    // Filled with junk first, so a field that Stat forgot to set would not pass for zero. The null
    // name means the caller has no string to free, and a mode of 0 is STGM_READ.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(stream->Stat(&record, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(record.pwcsName, nullptr);
    EXPECT_EQ(record.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(record.cbSize.QuadPart, 1000u);
    EXPECT_EQ(record.grfMode, 0u);
    EXPECT_EQ(record.mtime.dwLowDateTime, 0u);
}

TEST(FileStream, TheLastReleaseDestroysTheFile) {
    auto bytes = std::make_shared<const Bytes>(counting_bytes(10));
    // The weak pointer does not keep the bytes alive. Once the shared pointer is moved into the
    // file below, the stream holds the last owner, and expiry shows that the file was destroyed
    // with it.
    const std::weak_ptr<const Bytes> watch = bytes;
    IStream* stream = FileStream::create(file_over(std::move(bytes)));
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_TRUE(watch.expired());
}

TEST(FileStream, ReadsNeverOverlap) {
    // The read function notes how many calls are inside it at once.
    auto inside = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    MovieFile file;
    file.size = 1 << 20;
    file.read = [inside, most](std::uint64_t, std::span<std::uint8_t> out) -> std::uint64_t {
        const int now = ++*inside;
        int seen = *most;
        // Raises the recorded maximum without a lock. A failed exchange reloads the current
        // maximum into seen, and the loop ends once that is at least as large as this call's
        // count.
        while (now > seen && !most->compare_exchange_weak(seen, now)) {
        }
        std::fill(out.begin(), out.end(), std::uint8_t{1});
        // Giving up the processor while still counted as inside makes an overlap more likely to
        // show, if the stream allowed one.
        std::this_thread::yield();
        --*inside;
        return out.size();
    };
    Held held{FileStream::create(std::move(file))};
    std::vector<std::thread> threads;
    // The threads share one position, so a read may start where another thread left it; only the
    // overlap is checked. The 2000 reads of 64 bytes ask for 128000 in all, well under the size of
    // 1048576, so none meets the end.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            Bytes out(64);
            for (int i = 0; i < 500; ++i) {
                LARGE_INTEGER move{};
                held.stream->Seek(move, STREAM_SEEK_SET, nullptr);
                held.stream->Read(out.data(), 64, nullptr);
            }
        });
    }
    // All threads must finish before the maximum is read and before the stream they borrow is
    // released.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(most->load(), 1);
}

TEST(FileStream, MediaFoundationReadsAZipMemberThroughIt) {
    tovik::test::TempDir dir;
    // Not a multiple of the 65536-byte pieces below: four full pieces leave 37857 bytes, so the
    // end of the file falls within a piece.
    const Bytes content = counting_bytes(300'001);
    const std::filesystem::path archive = dir.path() / "movies.zip";
    tovik::mods::pack_zip(archive, {{"movies/intro.mp4", content}});
    tovik::mods::open_zip_archive(archive);
    // The member is named by a path that runs through the archive as if it were a directory.
    MovieFile file = tovik::mods::mod_movie_file(archive / "movies" / "intro.mp4");
    ASSERT_EQ(file.size, content.size());

    // Media Foundation has to be started before the byte stream is made, and it is shut down only
    // after that stream is released.
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET), S_OK);
    IStream* stream = FileStream::create(std::move(file));
    IMFByteStream* bytes = nullptr;
    ASSERT_EQ(MFCreateMFByteStreamOnStream(stream, &bytes), S_OK);
    stream->Release();  // the byte stream keeps its own reference

    QWORD length = 0;
    EXPECT_EQ(bytes->GetLength(&length), S_OK);
    EXPECT_EQ(length, content.size());
    Bytes all;
    Bytes piece(65536);
    // A short piece does not mean the end; only a count of 0 stops the loop. Each round adds just
    // the bytes that were counted, since the rest of the piece is left over from earlier reads.
    for (;;) {
        ULONG got = 0;
        // The stream's S_FALSE of a short read may come through: a success.
        ASSERT_TRUE(SUCCEEDED(bytes->Read(piece.data(), static_cast<ULONG>(piece.size()), &got)));
        if (got == 0) {
            break;
        }
        all.insert(all.end(), piece.begin(), piece.begin() + got);
    }
    EXPECT_EQ(all, content);

    // And at a chosen place.
    ASSERT_EQ(bytes->SetCurrentPosition(123'456), S_OK);
    ULONG got = 0;
    ASSERT_EQ(bytes->Read(piece.data(), 1000, &got), S_OK);
    ASSERT_EQ(got, 1000u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 1000, content.begin() + 123'456));
    bytes->Release();
    MFShutdown();
}

}  // namespace
