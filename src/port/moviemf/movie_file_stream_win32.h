#pragma once
// A movie file presented to Media Foundation as a read-only, seekable COM
// IStream, so that a movie plays from wherever its bytes lie (a loose file or
// a member of a ZIP archive). Media Foundation may call it from its own
// threads: reads and seeks run one at a time under a mutex, and the reference
// count is atomic.

#include <windows.h>

#include <objidl.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "movie_file.h"

namespace tovik::movie {

// COM objects are released through their own Release, never deleted through
// a base pointer, so IStream has no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FileStream final : public IStream {
public:
    // A new stream holding one reference, owned by the caller; the last
    // Release destroys it with the file.
    static IStream* create(MovieFile file);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* out, ULONG count, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* written) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                         DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                           DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* record, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override;

private:
    explicit FileStream(MovieFile file);
    ~FileStream() = default;

    std::atomic<LONG> references_{1};
    std::mutex mutex_;  // guards position_ and the calls of file_.read
    MovieFile file_;
    std::uint64_t position_ = 0;
};

#pragma GCC diagnostic pop

}  // namespace tovik::movie
