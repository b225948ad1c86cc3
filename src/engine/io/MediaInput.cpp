/*
 * Opens inputs for playing or probing and picks the streams of a DVD title. A plain name goes to
 * OpenInputFile. An "opendvd:" address opens the title through TDvdTitleStream and feeds its bytes
 * to the demuxer through a custom IO context. Once the streams are found, the keep and find
 * helpers mark unwanted audio and navigation streams as discarded and locate or create the chosen
 * subpicture stream, and DvdPaletteText turns the title's colours into decoder option text.
 */
#include "io/MediaInput.h"

#include "base/EngineException.h"
#include "dvdinput/DvdAddress.h"
#include "dvdinput/DvdTitleStream.h"
#include "io/UnicodeProtocol.h"

#include <algorithm>
#include <iterator>

namespace tessaro {

namespace {

constexpr int DvdNavigationStartCode = 0x1bf;
constexpr int DvdFirstSubpictureId = 0x20;
constexpr int DvdLastSubpictureId = 0x3f;

// The track number of a DVD audio stream id: the low three bits for every audio coding.
int DvdAudioTrack(int streamId) {
    // Example: 0x83 (AC-3) and 0xC3 (MPEG audio) are both track 3.
    return streamId & 0x07;
}

} // namespace

int OpenMediaInput(AVInputFormatContextPtr& context, CustomAVIOContextPtr& io,
                   const std::string& name, const AVInputFormat* format, AVDictionary** options,
                   TDvdInputChoice* dvd) {
    if (!IsDvdAddress(name)) {
        return OpenInputFile(context, io, LibraryFileName(name), format, options);
    }
    std::unique_ptr<TDvdTitleStream> title = TDvdTitleStream::Open(ParseDvdAddress(name));
    // The choice and info are copied out before the title is moved into the IO source.
    if (dvd != nullptr) {
        dvd->param = title->Param();
        dvd->info = title->Info();
    }
    io = MakeCustomIO(MakeDvdIOSource(std::move(title)), false);
    // A custom IO context that cannot be made is reported as out of memory.
    if (!io) {
        return AVERROR(ENOMEM);
    }
    return OpenInputWithIO(context, io.get(), name.c_str(),
                           format != nullptr ? format : ff::av_find_input_format("mpeg"), options);
}

int DvdStreamId(const AVStream* stream) {
    // Only the low byte is kept: 0x1C2 becomes 0xC2, and 0x1BF becomes 0xBF.
    return stream->id & 0xff;
}

int KeepDvdAudioStream(AVFormatContext* context, int audioId) {
    int kept = -1;
    int firstTrack = -1;
    for (unsigned s = 0; s < context->nb_streams; ++s) {
        const AVStream* st = context->streams[s];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        // The first audio stream with the asked id wins; later streams with the same id are
        // ignored.
        if (DvdStreamId(st) == audioId && kept < 0) {
            kept = int(s);
        }
        // The strict comparison keeps the earliest stream among equal track numbers: with 0xC1,
        // then 0x80 and 0x81, the fallback is the 0x80 stream.
        if (firstTrack < 0 || DvdAudioTrack(DvdStreamId(st)) <
                                  DvdAudioTrack(DvdStreamId(context->streams[firstTrack]))) {
            firstTrack = int(s);
        }
    }
    if (kept < 0) {
        kept = firstTrack;
    }
    for (unsigned s = 0; s < context->nb_streams; ++s) {
        AVStream* st = context->streams[s];
        const bool otherAudio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && int(s) != kept;
        // The navigation check compares the full id, not the folded byte.
        if (otherAudio || st->id == DvdNavigationStartCode) {
            st->discard = AVDISCARD_ALL;
        }
    }
    return kept;
}

int KeepAudioStream(AVFormatContext* context, int streamIndex) {
    const auto isAudio = [context](unsigned s) {
        return context->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    };
    // The index is checked before anything is discarded, so a bad index changes no stream.
    if (streamIndex < 0 || unsigned(streamIndex) >= context->nb_streams ||
        !isAudio(unsigned(streamIndex))) {
        return -1;
    }
    for (unsigned s = 0; s < context->nb_streams; ++s) {
        if (isAudio(s) && int(s) != streamIndex) {
            context->streams[s]->discard = AVDISCARD_ALL;
        }
    }
    return streamIndex;
}

int FindDvdSubpictureStream(const AVFormatContext* context, int subtitleId) {
    // A subtitleId of 0 skips the loop and gives -1.
    for (unsigned s = 0; subtitleId != 0 && s < context->nb_streams; ++s) {
        const AVStream* st = context->streams[s];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && DvdStreamId(st) == subtitleId) {
            return int(s);
        }
    }
    return -1;
}

int FindOrAddDvdSubpictureStream(AVFormatContext* context, int subtitleId) {
    const int found = FindDvdSubpictureStream(context, subtitleId);
    // An existing stream is returned as it is; an id outside the subpicture range returns the
    // search's -1 without adding a stream.
    if (found >= 0 || subtitleId < DvdFirstSubpictureId || subtitleId > DvdLastSubpictureId) {
        return found;
    }
    AVStream* stream = ff::avformat_new_stream(context, nullptr);
    if (stream == nullptr) {
        return -1;
    }
    stream->id = subtitleId;
    stream->time_base = AVRational{1, 90000}; // MPEG program-stream time stamps
    stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    stream->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    return stream->index;
}

std::string DvdPaletteText(const TDVDStreamInfo& info) {
    const auto begin = std::begin(info.Palette), end = std::end(info.Palette);
    if (std::all_of(begin, end, [](std::uint32_t colour) { return colour == 0; })) {
        return {};
    }
    std::string text;
    for (auto colour = begin; colour != end; ++colour) {
        // Each colour keeps its low 24 bits as six hex digits, with a comma before every colour
        // after the first: 0x12abcdef gives "abcdef".
        text += FormatText(text.empty() ? "%06x" : ",%06x", unsigned(*colour & 0xffffff));
    }
    return text;
}

} // namespace tessaro
