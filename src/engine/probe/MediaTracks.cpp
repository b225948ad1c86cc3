/*
 * Lists a probed file's audio and subtitle streams and builds each track's one-line description.
 * FileTracks walks the streams in order and numbers each kind from 1. TrackOf reads each stream's
 * index, language tag, codec and either its channels or whether it is text. TrackDescription turns
 * the language code into a name, or "Track N", before TrackLine joins it with the codec's usual
 * name and the channel text.
 */
#include "probe/MediaTracks.h"

#include "Languages.h"
#include "probe/MediaProbe.h"
#include "runtime/Bindings.h"
#include "runtime/MediaUtils.h"

#include <algorithm>
#include <cctype>

namespace tessaro {
namespace {

struct TCodecName {
    const char* codec;
    const char* name;
};

// The names people know codecs by; the first exact match wins.
constexpr TCodecName UsualCodecNames[] = {
    {"aac", "AAC"},
    {"aac_latm", "AAC"},
    {"ac3", "AC-3"},
    {"eac3", "E-AC-3"},
    {"truehd", "TrueHD"},
    {"mp1", "MP1"},
    {"mp2", "MP2"},
    {"mp3", "MP3"},
    {"dts", "DTS"},
    {"opus", "Opus"},
    {"vorbis", "Vorbis"},
    {"flac", "FLAC"},
    {"alac", "ALAC"},
    {"wmav1", "WMA"},
    {"wmav2", "WMA"},
    {"wmapro", "WMA Pro"},
    {"amr_nb", "AMR"},
    {"amr_wb", "AMR-WB"},
    {"speex", "Speex"},
    {"subrip", "SRT"},
    {"srt", "SRT"},
    {"ass", "ASS"},
    {"ssa", "SSA"},
    {"webvtt", "WebVTT"},
    {"mov_text", "MP4 text"},
    {"text", "Text"},
    {"microdvd", "MicroDVD"},
    {"dvd_subtitle", "DVD (bitmap)"},
    {"hdmv_pgs_subtitle", "PGS"},
    {"dvb_subtitle", "DVB (bitmap)"},
    {"dvb_teletext", "Teletext"},
    {"xsub", "XSUB"},
};

// Both helpers pass the character through unsigned char first, as std::tolower and std::toupper
// require for values above 127.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string Uppered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Matching is done on the lowered name, so "AAC" and "aac" both give "AAC".
std::string UsualCodecName(const std::string& codecName) {
    const std::string codec = Lowered(codecName);
    // Any name starting with "pcm_" becomes "PCM" before the table is searched.
    if (codec.rfind("pcm_", 0) == 0) {
        return "PCM"; // every sample layout of plain samples
    }
    for (const TCodecName& entry : UsualCodecNames) {
        if (codec == entry.codec) {
            return entry.name;
        }
    }
    // The original name in capitals is used when nothing matches: "h264" gives "H264".
    return Uppered(codecName);
}

// "1.0", "2.0", "5.1", "7.1": the full-range channels and the low-frequency one, as the
// channel counts of the common layouts have them.
std::string ChannelText(int channels) {
    // Six channels give "5.1" and three give "3.0"; nine give "9 channels". TrackLine calls this
    // only for counts above 0.
    switch (channels) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return std::to_string(channels) + ".0";
    case 6:
    case 7:
    case 8:
        return std::to_string(channels - 1) + ".1";
    default:
        return std::to_string(channels) + " channels";
    }
}

std::string LanguageText(const std::string& code, int number) {
    const std::string lowered = Lowered(code);
    // Only two-letter and three-letter codes are looked up, after lowering; "ENG" is looked up as
    // "eng".
    const char* name = lowered.size() == 2 || lowered.size() == 3
                           ? dvddec::LanguageName(lowered.c_str())
                           : nullptr;
    // A null lookup, or a code of another length (including an empty tag), falls back to the
    // track's number: "Track 2".
    return name != nullptr ? name : "Track " + std::to_string(number);
}

TMediaTrack TrackOf(const AVStream* stream, int number) {
    const AVCodecParameters* parameters = stream->codecpar;
    TMediaTrack track;
    track.StreamIndex = stream->index;
    track.Language = MetadataValue(stream->metadata, "language");
    const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(parameters->codec_id);
    // A codec id with no descriptor is named "unknown", and UsualCodecName later shows it as
    // "UNKNOWN".
    track.CodecName = descriptor != nullptr ? descriptor->name : "unknown";
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Only audio gets a channel count; every other kind keeps 0, so its line carries no
        // channel text.
        track.Channels = parameters->ch_layout.nb_channels;
    } else {
        track.Text = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
    }
    track.Description = TrackDescription(track.Language, track.CodecName, track.Channels, number);
    return track;
}

} // namespace

std::string TrackDescription(const std::string& languageCode, const std::string& codecName,
                             int channels, int number) {
    // For example, code "eng", codec "ac3", 6 channels and number 1 give the language's name
    // followed by "AC-3 5.1".
    return TrackLine(LanguageText(languageCode, number), codecName, channels);
}

std::string TrackLine(const std::string& languageName, const std::string& codecName, int channels) {
    std::string text = languageName + " " + UsualCodecName(codecName);
    if (channels > 0) {
        text += " " + ChannelText(channels);
    }
    return text;
}

TMediaTracks FileTracks(const TCustomMediaProbe& probe) {
    TMediaTracks tracks;
    const AVFormatContext* context = probe.FormatContext();
    if (context == nullptr) {
        return tracks;
    }
    // Video, data and other streams are skipped and do not use up numbers. With streams video,
    // audio, subtitle, audio, the audio tracks are numbered 1 and 2 and the subtitle 1.
    for (unsigned s = 0; s < context->nb_streams; ++s) {
        const AVStream* stream = context->streams[s];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            tracks.Audio.push_back(TrackOf(stream, int(tracks.Audio.size()) + 1));
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            tracks.Subtitles.push_back(TrackOf(stream, int(tracks.Subtitles.size()) + 1));
            break;
        default:
            break;
        }
    }
    return tracks;
}

} // namespace tessaro
