// The GUIDs of the media types are defined here (selectany), so the program
// does not depend on which of them MinGW's mfuuid carries.
#include <initguid.h>

#include "media_foundation_movie_win32.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "movie_file_stream_win32.h"
#include "platform_picture.h"

// In mfplat since Windows 7, but not declared by MinGW's mfidl.h.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* stream, IMFByteStream** result);

namespace tovik::movie {

namespace {

using Microsoft::WRL::ComPtr;

// These pseudo indexes select the first stream of each kind, wherever it sits in the file. The
// cast is there because the reader's methods take a DWORD.
constexpr DWORD kVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr DWORD kAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
// Media Foundation counts time in units of 100 nanoseconds, so a time of 25000000 is 2.5 seconds.
constexpr double kTicksPerSecond = 1e7;

// Success codes other than S_OK, such as S_FALSE, pass.
void check_hresult(HRESULT result, const char* name) {
    if (FAILED(result)) {
        throw std::runtime_error(hresult_failure_text(name, result));
    }
}

// The first call asks for the length and the second converts. The length is passed explicitly, so
// no terminator is counted, and empty text is handled beforehand because the API rejects a length
// of 0.
std::wstring utf16(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The dot is kept, so "Clip.MP4" gives ".mp4". Only ASCII letters are folded, which keeps the
// result independent of the locale.
std::string lower_extension_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// Names with another extension, or none, are declared as MP4.
const wchar_t* content_type_of(const std::string& name) {
    const std::string extension = lower_extension_of(name);
    if (extension == ".mov") {
        return L"video/quicktime";
    }
    if (extension == ".m4v") {
        return L"video/x-m4v";
    }
    return L"video/mp4";
}

// Both halves of a 64-bit attribute, when present with both non-zero.
std::optional<std::pair<UINT32, UINT32>> ratio_of(IMFMediaType* type, REFGUID key) {
    UINT64 packed = 0;
    if (FAILED(type->GetUINT64(key, &packed))) {
        return std::nullopt;
    }
    // The first number of the pair is in the upper half: a frame rate of 30000/1001 has 30000
    // there and 1001 below. Rejecting zeros lets callers divide by either one.
    const UINT32 high = static_cast<UINT32>(packed >> 32);
    const UINT32 low = static_cast<UINT32>(packed);
    if (high == 0 || low == 0) {
        return std::nullopt;
    }
    return std::pair{high, low};
}

// Pulls pictures and sound separately from one source reader. Opening failures are thrown from the
// constructor; later ones end the stream concerned, make the read return false and leave a text
// for error(). Since COM is initialised per thread, an object must be destroyed on the thread that
// created it.
class MediaFoundationMovie final : public PlatformMovieDecoder {
public:
    explicit MediaFoundationMovie(MovieFile file) {
        try {
            open(std::move(file));
        } catch (...) {
            // The destructor does not run for an object whose constructor threw, so whatever
            // open() had started is undone here.
            close();
            throw;
        }
    }
    ~MediaFoundationMovie() override { close(); }
    // A copy would shut down Media Foundation and COM a second time for a single start.
    MediaFoundationMovie(const MediaFoundationMovie&) = delete;
    MediaFoundationMovie& operator=(const MediaFoundationMovie&) = delete;

    const PlatformMovieInfo& info() const override { return info_; }
    bool read_picture(MovieFrame& frame, double& seconds) override;
    bool read_sound(std::vector<std::int16_t>& samples, double& seconds) override;
    std::string error() const override { return error_text_; }

private:
    void open(MovieFile file);
    void close();
    void read_picture_format();
    void copy_sample(IMFSample* sample, MovieFrame& frame);
    // Later failures are often consequences of the first, so a text already present is not
    // replaced here.
    void keep_error(const std::string& text) {
        if (error_text_.empty()) {
            error_text_ = text;
        }
    }

    ComPtr<IMFSourceReader> reader_;
    PlatformMovieInfo info_;
    // These two record which start-up calls succeeded, so that close() balances exactly those.
    bool com_initialised_ = false;
    bool media_foundation_started_ = false;
    // Filled by read_picture_format and used by copy_sample for each picture until the format
    // changes.
    PlatformPictureLayout layout_;
    bool stride_given_ = false;  // the format named the rows' stride
    // Once set, the end flags stay set, and the read methods return false without asking the
    // reader again.
    bool pictures_ended_ = false;
    bool sound_ended_ = false;
    std::uint64_t pictures_read_ = 0;
    std::string error_text_;
};

void MediaFoundationMovie::open(MovieFile file) {
    // Failure is tolerated: a thread already set up as a single-threaded apartment reports an
    // error here although COM is usable, and that call must not be balanced by CoUninitialize.
    // S_FALSE, for a thread already initialised the same way, does need balancing and counts as
    // success.
    com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    check_hresult(MFStartup(0x20070, MFSTARTUP_LITE), "MFStartup");
    media_foundation_started_ = true;

    // Both texts are taken from the name before the file is moved into the stream below.
    const std::wstring content_type = content_type_of(file.name);
    const std::wstring origin = utf16(file.name);
    ComPtr<IStream> stream;
    // Attach takes over the reference that create returns without adding another.
    stream.Attach(FileStream::create(std::move(file)));
    ComPtr<IMFByteStream> byte_stream;
    check_hresult(MFCreateMFByteStreamOnStream(stream.Get(), &byte_stream),
                  "MFCreateMFByteStreamOnStream");
    ComPtr<IMFAttributes> stream_attributes;
    // A bare stream has no URL to judge by, so the content type and name are supplied as hints for
    // finding the right parser. They are optional, hence the unchecked results.
    if (SUCCEEDED(byte_stream.As(&stream_attributes))) {
        stream_attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, content_type.c_str());
        stream_attributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, origin.c_str());
    }

    ComPtr<IMFAttributes> attributes;
    check_hresult(MFCreateAttributes(&attributes, 2), "MFCreateAttributes");
    attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 1);
    const HRESULT made =
        MFCreateSourceReaderFromByteStream(byte_stream.Get(), attributes.Get(), &reader_);
    if (FAILED(made)) {
        throw std::runtime_error("not a movie Media Foundation reads (HRESULT " +
                                 hresult_digits(made) + ")");
    }

    // Everything is deselected first and just the streams that will be read are switched on.
    // Samples of a selected stream that nobody reads would pile up inside the reader.
    reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    ComPtr<IMFMediaType> native;
    if (FAILED(reader_->GetNativeMediaType(kVideo, 0, &native))) {
        throw std::runtime_error("no picture stream");
    }
    GUID subtype{};
    native->GetGUID(MF_MT_SUBTYPE, &subtype);
    // Recorded before a decoder is sought so that the failure message below can name the codec.
    info_.picture_codec = codec_name(subtype);
    check_hresult(reader_->SetStreamSelection(kVideo, TRUE), "selecting the picture stream");

    bool accepted = false;
    // Tried in order of preference. I420 and IYUV are two identifiers for the same three-plane
    // layout, and a decoder may offer just one of them. Each request names no more than the type
    // and subtype, leaving size and rate to the reader.
    for (const GUID& wanted : {MFVideoFormat_NV12, MFVideoFormat_I420, MFVideoFormat_IYUV}) {
        ComPtr<IMFMediaType> type;
        check_hresult(MFCreateMediaType(&type), "MFCreateMediaType");
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, wanted);
        if (SUCCEEDED(reader_->SetCurrentMediaType(kVideo, nullptr, type.Get()))) {
            accepted = true;
            break;
        }
    }
    if (!accepted) {
        throw std::runtime_error("no decoder for its " + info_.picture_codec +
                                 " pictures on this Windows");
    }
    read_picture_format();

    ComPtr<IMFMediaType> native_sound;
    // Sound is optional: a file without an audio stream, or without a decoder for it, still opens
    // and plays silently.
    if (SUCCEEDED(reader_->GetNativeMediaType(kAudio, 0, &native_sound))) {
        GUID sound_subtype{};
        native_sound->GetGUID(MF_MT_SUBTYPE, &sound_subtype);
        ComPtr<IMFMediaType> pcm;
        check_hresult(MFCreateMediaType(&pcm), "MFCreateMediaType");
        pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        // Rate and channel count are left open, so the decoder picks them and they are read back
        // below.
        pcm->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        UINT32 rate = 0;
        UINT32 channels = 0;
        UINT32 bits = 0;
        bool usable = false;
        if (SUCCEEDED(reader_->SetStreamSelection(kAudio, TRUE)) &&
            SUCCEEDED(reader_->SetCurrentMediaType(kAudio, nullptr, pcm.Get()))) {
            ComPtr<IMFMediaType> current;
            check_hresult(reader_->GetCurrentMediaType(kAudio, &current), "the sound's format");
            // The format actually chosen is checked, because read_sound treats the bytes as 16-bit
            // samples and would produce noise from another width.
            usable = SUCCEEDED(current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) &&
                     SUCCEEDED(current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) &&
                     SUCCEEDED(current->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) &&
                     rate != 0 && channels != 0 && bits == 16;
        }
        if (usable) {
            info_.sound_rate = rate;
            info_.sound_channels = channels;
            info_.sound_codec = codec_name(sound_subtype);
        } else {
            // Deselected again so that undecodable sound does not queue up while the pictures are
            // read.
            reader_->SetStreamSelection(kAudio, FALSE);
            info_.sound_codec = codec_name(sound_subtype) + " (no decoder: not played)";
        }
    }
    // A rate is stored above for usable sound alone, so 0 means there is nothing for read_sound to
    // fetch.
    if (info_.sound_rate == 0) {
        sound_ended_ = true;
    }

    PROPVARIANT duration;
    PropVariantInit(&duration);
    // A source that does not know its length is accepted, and info_.duration then keeps its
    // initial value.
    if (SUCCEEDED(reader_->GetPresentationAttribute(
            static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &duration)) &&
        duration.vt == VT_UI8) {
        info_.duration = static_cast<double>(duration.uhVal.QuadPart) / kTicksPerSecond;
    }
    PropVariantClear(&duration);
}

// The order matters: the reader must be released while Media Foundation is still running, and
// Media Foundation shut down before COM. Clearing the flags makes a second call do nothing.
void MediaFoundationMovie::close() {
    reader_.Reset();
    if (media_foundation_started_) {
        MFShutdown();
        media_foundation_started_ = false;
    }
    if (com_initialised_) {
        CoUninitialize();
        com_initialised_ = false;
    }
}

// Called by open() and again by read_picture when the reader announces a new format, so the crop
// is reset here rather than carried over from the previous one.
void MediaFoundationMovie::read_picture_format() {
    ComPtr<IMFMediaType> type;
    check_hresult(reader_->GetCurrentMediaType(kVideo, &type), "the picture's format");
    GUID subtype{};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    layout_.nv12 = subtype == MFVideoFormat_NV12;
    UINT64 size = 0;
    check_hresult(type->GetUINT64(MF_MT_FRAME_SIZE, &size), "the picture's size");
    // Width is the upper half and height the lower: 1920x1080 is packed as 0x0000078000000438.
    layout_.buffer_width = static_cast<std::int32_t>(size >> 32);
    layout_.buffer_height = static_cast<std::int32_t>(static_cast<UINT32>(size));
    layout_.width = layout_.buffer_width;
    layout_.height = layout_.buffer_height;
    layout_.crop_x = 0;
    layout_.crop_y = 0;
    // Decoders often pad the buffer, for instance to 1088 rows for a picture of 1080, and an
    // aperture names the part to show. The first one that is present, has the full size and is
    // accepted by apply_display_area wins; without one the whole buffer is shown.
    for (const GUID& key :
         {MF_MT_MINIMUM_DISPLAY_APERTURE, MF_MT_GEOMETRIC_APERTURE, MF_MT_PAN_SCAN_APERTURE}) {
        MFVideoArea area{};
        UINT32 got = 0;
        if (SUCCEEDED(type->GetBlob(key, reinterpret_cast<UINT8*>(&area), sizeof area, &got)) &&
            got == sizeof area &&
            apply_display_area(layout_, area.OffsetX.value, area.OffsetY.value, area.Area.cx,
                               area.Area.cy)) {
            break;
        }
    }
    UINT32 stride = 0;
    const bool has_stride = SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride));
    // The attribute is a signed number stored as unsigned. Negative strides, which mean bottom-up
    // rows, and 0 are not used; the buffer width then stands in.
    stride_given_ = has_stride && static_cast<std::int32_t>(stride) >= 1;
    layout_.stride = stride_given_ ? static_cast<std::int32_t>(stride) : layout_.buffer_width;

    // Pixels count as square unless the format says otherwise. With 16:15 pixels, 720x576 gives
    // 720 * 16 / (576 * 15) = 1.333.
    std::uint32_t n = 1;
    std::uint32_t d = 1;
    if (const auto pixel = ratio_of(type.Get(), MF_MT_PIXEL_ASPECT_RATIO)) {
        n = pixel->first;
        d = pixel->second;
    }
    info_.width = layout_.width;
    info_.height = layout_.height;
    info_.aspect = info_.height == 0 ? 0.0f
                                     : static_cast<float>(static_cast<double>(info_.width) * n /
                                                          (static_cast<double>(info_.height) * d));
    // Without a usable rate, the earlier value stays.
    if (const auto rate = ratio_of(type.Get(), MF_MT_FRAME_RATE)) {
        info_.frames_per_second = static_cast<double>(rate->first) / rate->second;
    }
    if (info_.width < 1 || info_.height < 1) {
        throw std::runtime_error("the pictures have no size");
    }
}

void MediaFoundationMovie::copy_sample(IMFSample* sample, MovieFrame& frame) {
    ComPtr<IMFMediaBuffer> buffer;
    check_hresult(sample->ConvertToContiguousBuffer(&buffer), "a picture's buffer");
    ComPtr<IMF2DBuffer> two_d;
    BYTE* first_row = nullptr;
    LONG pitch = 0;
    // The 2D lock is preferred because it reports the real distance between rows, which can differ
    // from the format's stride. The plain lock is the fallback when the interface is missing or
    // refuses.
    if (SUCCEEDED(buffer.As(&two_d)) && SUCCEEDED(two_d->Lock2D(&first_row, &pitch))) {
        // Unlocks even if the copy throws. Being declared after the ComPtr, the guard is destroyed
        // first, while the buffer is still alive.
        struct Unlock2D {
            IMF2DBuffer* buffer;
            ~Unlock2D() { buffer->Unlock2D(); }
        } unlock{two_d.Get()};
        copy_platform_picture(layout_, first_row, pitch, std::nullopt, frame);
    } else {
        // Unlike the 2D lock, this one yields the number of valid bytes, which is handed on along
        // with the picture.
        DWORD current = 0;
        check_hresult(buffer->Lock(&first_row, nullptr, &current), "locking a picture");
        struct Unlock {
            IMFMediaBuffer* buffer;
            ~Unlock() { buffer->Unlock(); }
        } unlock{buffer.Get()};
        // Without a stride in the format, an odd-sized picture may come on
        // planes padded to even sizes (Wine's decoders do that).
        const PlatformPictureLayout layout =
            stride_given_ ? layout_ : fit_plain_buffer(layout_, current);
        copy_platform_picture(layout, first_row, layout.stride, current, frame);
    }
    // Counted after the copy, so a picture that failed takes no index.
    frame.index = static_cast<std::int64_t>(pictures_read_++);
}

bool MediaFoundationMovie::read_picture(MovieFrame& frame, double& seconds) {
    // Loops because ReadSample can succeed without delivering a sample, for example at a gap in
    // the stream.
    while (!pictures_ended_) {
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        const HRESULT result = reader_->ReadSample(kVideo, 0, nullptr, &flags, &time, &sample);
        if (FAILED(result)) {
            pictures_ended_ = true;
            keep_error("reading a picture failed (HRESULT " + hresult_digits(result) + ")");
            return false;
        }
        try {
            // Must come before the copy: a sample delivered with this flag is already in the new
            // format, and the old layout would misread it.
            if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0) {
                read_picture_format();
            }
            if ((flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) != 0) {
                pictures_ended_ = true;
                if ((flags & MF_SOURCE_READERF_ERROR) != 0) {
                    error_text_ = "the picture stream reported an error";
                }
                return false;
            }
            if (sample) {
                copy_sample(sample.Get(), frame);
                seconds = static_cast<double>(time) / kTicksPerSecond;
                return true;
            }
        } catch (const std::exception& e) {
            // Exceptions from the format or the copy stop here; the caller gets false and finds
            // the reason in error().
            pictures_ended_ = true;
            keep_error(e.what());
            return false;
        }
    }
    return false;
}

// Appends one block to samples without clearing what is there, and sets seconds to the time at
// which that block starts. A failure here ends the sound but leaves the pictures running.
bool MediaFoundationMovie::read_sound(std::vector<std::int16_t>& samples, double& seconds) {
    while (!sound_ended_) {
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        const HRESULT result = reader_->ReadSample(kAudio, 0, nullptr, &flags, &time, &sample);
        if (FAILED(result) || (flags & MF_SOURCE_READERF_ERROR) != 0) {
            sound_ended_ = true;
            keep_error("reading the sound failed (HRESULT " + hresult_digits(result) + ")");
            return false;
        }
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) {
            sound_ended_ = true;
            return false;
        }
        if (!sample) {
            continue;
        }
        ComPtr<IMFMediaBuffer> buffer;
        BYTE* data = nullptr;
        DWORD length = 0;
        // A block whose memory cannot be reached is skipped and the next one is tried, so the
        // sound goes on.
        if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) ||
            FAILED(buffer->Lock(&data, nullptr, &length))) {
            continue;
        }
        const auto* pcm = reinterpret_cast<const std::int16_t*>(data);
        // The length is in bytes and the channels are interleaved: 4096 bytes are 2048 values, or
        // 1024 moments of stereo.
        samples.insert(samples.end(), pcm, pcm + length / 2);
        buffer->Unlock();
        seconds = static_cast<double>(time) / kTicksPerSecond;
        return true;
    }
    return false;
}

}  // namespace

std::string hresult_digits(HRESULT result) {
    // Eight digits with leading zeros, the form in which these codes are usually listed: E_FAIL
    // gives "80004005".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(result));
    return digits;
}

std::string hresult_failure_text(const char* name, HRESULT result) {
    return std::string(name) + " failed (HRESULT " + hresult_digits(result) + ")";
}

std::string codec_name(const GUID& subtype) {
    struct Known {
        const GUID* id;
        const char* name;
    };
    static const Known known[] = {
        {&MFVideoFormat_H264, "H.264"},
        {&MFVideoFormat_HEVC, "H.265"},
        {&MFVideoFormat_MP4V, "MPEG-4 Part 2"},
        {&MFVideoFormat_MPEG2, "MPEG-2"},
        {&MFVideoFormat_MJPG, "Motion JPEG"},
        {&MFAudioFormat_AAC, "AAC"},
        {&MFAudioFormat_MP3, "MP3"},
        {&MFAudioFormat_PCM, "PCM"},
        {&MFAudioFormat_Dolby_AC3, "AC-3"},
    };
    for (const Known& k : known) {
        if (*k.id == subtype) {
            return k.name;
        }
    }
    // For many video formats the first field of the GUID holds the four-character code with its
    // first character in the lowest byte, so AV01 shows as "codec 31305641".
    char text[32];
    std::snprintf(text, sizeof text, "codec %08lX", static_cast<unsigned long>(subtype.Data1));
    return text;
}

PlatformMovieBackend media_foundation_movie_backend() {
    PlatformMovieBackend backend;
    backend.name = "Media Foundation";
    backend.extensions = {".mp4", ".m4v", ".mov"};
    // Opening happens in the constructor, so a file that cannot be played surfaces as an exception
    // from this call, not as a null pointer.
    backend.open = [](MovieFile file) -> std::unique_ptr<PlatformMovieDecoder> {
        return std::make_unique<MediaFoundationMovie>(std::move(file));
    };
    return backend;
}

}  // namespace tovik::movie
