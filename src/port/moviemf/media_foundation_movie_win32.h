#pragma once
// The platform movie backend of Windows: Media Foundation's source reader
// turns .mp4, .m4v and .mov files into NV12, I420 or IYUV pictures and 16-bit
// PCM sound. The file is read through a FileStream, so a movie inside a ZIP
// archive plays as well as a loose one.

#include <windows.h>

#include <string>

#include "platform_movie.h"

namespace tovik::movie {

// "Media Foundation" for ".mp4", ".m4v" and ".mov"; its open makes a
// MediaFoundationMovie on the calling thread (which initialises COM there).
PlatformMovieBackend media_foundation_movie_backend();

// The name of a media subtype ("H.264", "AAC", ...), or "codec " and the
// first field of its identifier in eight upper-case hexadecimal digits.
std::string codec_name(const GUID& subtype);

// "<name> failed (HRESULT XXXXXXXX)".
std::string hresult_failure_text(const char* name, HRESULT result);
// The result as eight upper-case hexadecimal digits.
std::string hresult_digits(HRESULT result);

}  // namespace tovik::movie
