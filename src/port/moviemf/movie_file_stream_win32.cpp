/*
 * Serves the bytes of a MovieFile as a read-only COM stream. Read and Seek share one position
 * under one mutex, so each call starts where the last one left it. file_.read is given an absolute
 * offset, which is why the position is kept here and not in the file. Calls that would change the
 * contents or copy the stream are refused, while Stat reports the size without the lock, since
 * nothing here changes file_ after construction.
 */
#include "movie_file_stream_win32.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace tovik::movie {

IStream* FileStream::create(MovieFile file) {
    return new FileStream(std::move(file));
}

FileStream::FileStream(MovieFile file) : file_(std::move(file)) {}

HRESULT FileStream::QueryInterface(REFIID id, void** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    // The three interfaces lie on one inheritance line, so one pointer serves all of them. AddRef
    // runs before the pointer is handed out, because the caller will release it.
    if (id == IID_IUnknown || id == IID_ISequentialStream || id == IID_IStream) {
        *result = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

ULONG FileStream::AddRef() {
    return static_cast<ULONG>(references_.fetch_add(1) + 1);
}

ULONG FileStream::Release() {
    // The new count is kept in a local, since references_ must not be touched once the object has
    // deleted itself.
    const LONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT FileStream::Read(void* out, ULONG count, ULONG* read) {
    // A destination that is not there would be written through.
    if (out == nullptr && count > 0) {
        return STG_E_INVALIDPOINTER;
    }
    const std::lock_guard hold(mutex_);
    // Seek may leave the position past the end, and min keeps the unsigned subtraction from
    // wrapping: position 120 in a 100-byte file leaves 100 - 100 = 0 bytes.
    const std::uint64_t available = file_.size - std::min(position_, file_.size);
    const std::uint64_t n = std::min<std::uint64_t>(available, count);
    std::uint64_t got = 0;
    if (n > 0) {
        if (!file_.read) {
            return E_FAIL;
        }
        // A C++ exception must not cross a COM call, so it becomes a failure code and the position
        // stays where it was.
        try {
            got = file_.read(
                position_, std::span(static_cast<std::uint8_t*>(out), static_cast<std::size_t>(n)));
        } catch (...) {
            return E_FAIL;
        }
        got = std::min(got, n);  // never past the span it was given
    }
    position_ += got;
    if (read != nullptr) {
        *read = static_cast<ULONG>(got);
    }
    // A short read still succeeds: 32 bytes asked for at position 90 of 100 deliver 10 and return
    // S_FALSE.
    return got == count ? S_OK : S_FALSE;
}

HRESULT FileStream::Write(const void*, ULONG, ULONG*) {
    return STG_E_ACCESSDENIED;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    const std::lock_guard hold(mutex_);
    std::uint64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = position_;
            break;
        case STREAM_SEEK_END:
            base = file_.size;
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    const std::int64_t delta = move.QuadPart;
    std::uint64_t target = 0;
    if (delta < 0) {
        // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
        // value, which has no positive signed counterpart.
        const std::uint64_t back = std::uint64_t{0} - static_cast<std::uint64_t>(delta);
        if (back > base) {
            return STG_E_INVALIDFUNCTION;
        }
        target = base - back;
    } else {
        const auto forward = static_cast<std::uint64_t>(delta);
        if (forward > std::numeric_limits<std::uint64_t>::max() - base) {
            return STG_E_INVALIDFUNCTION;
        }
        target = base + forward;
    }
    position_ = target;
    if (position != nullptr) {
        position->QuadPart = target;
    }
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER) {
    return STG_E_ACCESSDENIED;
}

HRESULT FileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT FileStream::Commit(DWORD) {
    return S_OK;
}

HRESULT FileStream::Revert() {
    return E_NOTIMPL;
}

HRESULT FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT FileStream::Stat(STATSTG* record, DWORD) {
    if (record == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    std::memset(record, 0, sizeof *record);
    record->type = STGTY_STREAM;
    record->cbSize.QuadPart = file_.size;
    return S_OK;
}

HRESULT FileStream::Clone(IStream**) {
    return E_NOTIMPL;
}

}  // namespace tovik::movie
