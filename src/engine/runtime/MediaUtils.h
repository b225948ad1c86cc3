// Texts of the media libraries' values (error codes, media types, codecs, metadata), the
// palette colour conversion and where a seek lands, shared by the transcoder, the probe and
// the player.
#pragma once

#include "runtime/Bindings.h"

#include <cstdint>
#include <string>

namespace tessaro {

// Prefix + ": " + the text for an AVERROR code ("No such file or directory", "End of
// file", ...; "Error number %d occurred" for codes without a text of their own).
std::string ErrorText(const std::string& prefix, int code);
// The text for an AVERROR code alone, without a prefix.
std::string ErrorText(int code);
// "Video", "Audio", "Data", "Subtitle", "Attachment", otherwise "Unknown".
std::string MediaTypeName(int mediaType);
// The codec of the parameters (encoder or decoder) as "name(long name)", or a text
// built from the codec id or the codec tag when the library has no such codec.
// Needs avcodec to be loaded.
std::string CodecNameText(const AVCodecParameters* parameters, bool encoder = false);
// The value stored under key (exact, case-sensitive match), or defaultValue.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue = std::string());
// The Y, Cb and Cr bytes of studio-range ITU-R BT.601 ("CCIR") for the colour of an ARGB
// palette entry; subpictures are painted onto YUV pictures with them.
void RgbToYuv(std::uint32_t argb, std::uint8_t yuv[3]);
// Where to seek format so that decoding reaches target (microseconds on its clock) from a key
// picture before it: target itself for inputs with an index. Inputs without one (MPEG program
// and transport streams, DVD titles) seek to a packet near the time, usually inside a group of
// pictures whose key picture lies before it, so the decoder could only start after the
// target; for them a second earlier (a DVD's groups last at most a second), not before the
// input's start.
std::int64_t SeekLanding(const AVFormatContext* format, std::int64_t target);

} // namespace tessaro
