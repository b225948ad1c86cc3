/*
 * Opens the inputs of a conversion task and keeps the shared option state in step with them. Add
 * builds the opening parameters from the options, checks the forced codec names and opens the file
 * or DVD title. It then narrows the input to one program, analyses it under the codec lock and
 * seeks to the start time. Last it applies the track choices and writes the input's stream values
 * back into the options, where later outputs and output streams pick them up. Options that belong
 * to a single input are cleared once they are used, so the next input starts without them.
 */
#include "transcoder/pipeline/InputSet.h"

#include "base/EngineException.h"
#include "base/EngineLogger.h"
#include "dvdinput/DvdAddress.h"
#include "io/MediaInput.h"
#include "probe/DisplayRotation.h"
#include "runtime/LibraryLoader.h"
#include "runtime/MediaUtils.h"
#include "transcoder/options/CodecLookup.h"
#include "transcoder/pipeline/SourcePictureFilter.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace tessaro {

AVFormatContext* TInputSet::Context(int index) const {
    // Unlike File, this checks the range: an index below 0 or at Count or above gives null.
    return index >= 0 && index < Count() ? files_[std::size_t(index)]->context.get() : nullptr;
}

TInputStreamKinds TInputSet::Kinds(bool firstOnly) const {
    TInputStreamKinds kinds;
    // With firstOnly and no input open, std::min gives 0, so no stream is visited and all three
    // flags stay false.
    const int count = firstOnly ? std::min(1, Count()) : Count();
    for (int i = 0; i < count; ++i) {
        const AVFormatContext* ctx = Context(i);
        for (unsigned s = 0; s < ctx->nb_streams; ++s) {
            switch (ctx->streams[s]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                kinds.hasVideo = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                kinds.hasAudio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                kinds.hasSubtitle = true;
                break;
            case AVMEDIA_TYPE_DATA:
            // Data and attachment streams are allowed but set no flag; any other type, including
            // unknown, aborts with the exception.
            case AVMEDIA_TYPE_ATTACHMENT:
                break;
            default:
                throw EngineException("invalid codec_type of input file");
            }
        }
    }
    return kinds;
}

// Parameters for raw and device inputs; demuxers that have no such option ignore them.
void TInputSet::AddOpeningParameters(AVDictionary** parameters) const {
    const TTranscoderOptions& o = options_;
    // The defaults of 44100 and 2 are positive, so these two are passed even when not asked for.
    // After an earlier input they hold that input's audio values, because ReadStreamParameters
    // writes them back.
    if (o.audioSampleRate > 0) {
        ff::av_dict_set_int(parameters, "sample_rate", o.audioSampleRate, 0);
    }
    if (o.audioChannels > 0) {
        ff::av_dict_set_int(parameters, "channels", o.audioChannels, 0);
    }
    // The default 0/0 means keep the rate, so both parts must be positive before a rate is passed.
    if (o.frameRate.num > 0 && o.frameRate.den > 0) {
        ff::av_dict_set(parameters, "framerate",
                        FormatText("%d/%d", o.frameRate.num, o.frameRate.den).c_str(), 0);
    }
    if (o.frameWidth > 0 && o.frameHeight > 0) {
        ff::av_dict_set(parameters, "video_size",
                        FormatText("%dx%d", o.frameWidth, o.frameHeight).c_str(), 0);
    }
    // After a video input has been read this holds that input's format, or 0, so it is passed from
    // then on.
    if (o.pixelFormat >= 0) {
        ff::av_dict_set(parameters, "pixel_format",
                        ff::av_get_pix_fmt_name(AVPixelFormat(o.pixelFormat)), 0);
    }
    if (o.videoChannel != 0) {
        ff::av_dict_set_int(parameters, "channel", o.videoChannel, 0);
    }
    if (!o.tvStandard.empty()) {
        ff::av_dict_set(parameters, "standard", o.tvStandard.c_str(), 0);
    }
    if (o.loopInput) {
        ff::av_dict_set(parameters, "loop", "1", 0);
    }
    // The libraries' own decoding options go into the same dictionary, with no media type and no
    // codec to narrow them.
    o.libraryOptions.ApplyTo(nullptr, AV_OPT_FLAG_DECODING_PARAM, AVMEDIA_TYPE_UNKNOWN, nullptr,
                             parameters);
    if (o.pgmyuvCompatibility) {
        ff::av_dict_set(parameters, "video_codec_id", "pgmyuv", 0);
    }
}

bool TInputSet::Add(const std::string& fileName, std::int64_t& totalDuration,
                    std::string& errorText) {
    TTranscoderOptions& o = options_;
    const AVInputFormat* format = nullptr;
    // The forced format is used up by this input. It is cleared only once it is found; an unknown
    // name throws and stays set.
    if (!o.forcedFormat.empty()) {
        format = ff::av_find_input_format(o.forcedFormat.c_str());
        if (format == nullptr) {
            throw EngineException(
                FormatText("Unknown input format: \"%s\"", o.forcedFormat.c_str()));
        }
        o.forcedFormat.clear();
    }
    auto input = std::make_unique<TInputFile>();
    input->fileName = fileName;
    AVDictionaryHolder parameters;
    AddOpeningParameters(parameters.Get());

    AVCodecID forced[3] = {};
    // A codec name that FindCodec rejects makes Add fail before anything is opened, with
    // FindCodec's reason in errorText.
    if (!FindCodec(o.videoCodecName, AVMEDIA_TYPE_VIDEO, false, FF_COMPLIANCE_NORMAL, forced[0],
                   errorText) ||
        !FindCodec(o.audioCodecName, AVMEDIA_TYPE_AUDIO, false, FF_COMPLIANCE_NORMAL, forced[1],
                   errorText) ||
        !FindCodec(o.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, FF_COMPLIANCE_NORMAL,
                   forced[2], errorText)) {
        return false;
    }

    // DVD titles arrive as opendvd: addresses and are read through the DVD plug-in.
    TDvdInputChoice dvd;
    // Checked on the name before opening; OpenMediaInput fills dvd with the title's choices for
    // the DVD path.
    const bool dvdTitle = IsDvdAddress(fileName);
    const int opened =
        OpenMediaInput(input->context, input->io, fileName, format, parameters.Get(), &dvd);
    if (opened < 0) {
        // The text becomes "fileName: reason", built from the negative AVERROR code.
        errorText = tessaro::ErrorText(fileName, opened);
        return false;
    }
    AVFormatContext* ctx = input->context.get();
    if (!SelectProgram(ctx, errorText)) {
        return false;
    }

    int analysed = 0;
    {
        // Stream analysis shares the codec lock with the opening of decoders and encoders.
        std::lock_guard lock(CodecLock());
        analysed = ff::avformat_find_stream_info(ctx, nullptr);
    }
    // With verbose below 0 a failed analysis is not treated as an error, and opening goes on.
    if (analysed < 0 && o.verbose >= 0) {
        errorText = FormatText("%s: could not find codec parameters", fileName.c_str());
        log_(llVerbose, errorText);
        return false;
    }

    // Reading starts this far into the file, so only the rest of it is converted.
    const std::int64_t skipped = o.startTime > 0 ? o.startTime : 0;
    // SeekToStart reads o.startTime, so it must run before the start time is cleared just below.
    const std::int64_t timestamp = SeekToStart(ctx, fileName);
    // Any non-zero start time marks the input as seeked, so pictures and samples before the start
    // are cut later.
    input->seeked = o.startTime != 0;
    input->startTime = o.startTime;
    o.startTime = 0;

    if (dvdTitle) {
        ApplyDvdChoice(*input, dvd);
    } else {
        ApplyFileTrackChoice(*input, fileName);
    }
    input->forcedDecoders.assign(ctx->nb_streams, nullptr);
    ReadStreamParameters(*input);
    // A DVD title's channel count replaces the value ReadStreamParameters took from the stream.
    if (dvdTitle && dvd.param.AudioChannels > 0) {
        o.audioChannels = dvd.param.AudioChannels;
    }

    // The total only grows, so it ends as the longest remaining length of all inputs. Example: 60
    // s long with -ss 10 s gives 50 s, which replaces a total of 40 s.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration - skipped > totalDuration) {
        totalDuration = ctx->duration - skipped;
    }
    // Without copyts the offset also removes the file's start and the start time, so the converted
    // times begin near zero. Example: itsoffset 0, file start 1.4 s, ss 10 s gives timestamp 11.4
    // s and tsOffset −11,400,000 µs. With copyts only itsoffset is applied.
    input->tsOffset = o.copyTimestamps ? o.inputTsOffset : o.inputTsOffset - timestamp;
    input->tsScale = o.inputTsScale;
    input->knownStreams = int(ctx->nb_streams);
    if (o.verbose >= 0) {
        // Count() is still the index this input gets once it is pushed below.
        ff::av_dump_format(ctx, Count(), fileName.c_str(), 0);
    }
    files_.push_back(std::move(input));
    // These are cleared only when Add succeeds, and only after ReadStreamParameters has used the
    // codec names for the forced decoders.
    o.videoChannel = 0;
    o.videoCodecName.clear();
    o.audioCodecName.clear();
    o.subtitleCodecName.clear();
    return true;
}

// With a program id set, only that program's streams are read.
bool TInputSet::SelectProgram(AVFormatContext* ctx, std::string& errorText) {
    TTranscoderOptions& o = options_;
    // Program id 0 means all programs; the streams are left as they are.
    if (o.programId == 0) {
        return true;
    }
    bool found = false;
    // Every stream is discarded first; only the chosen program's streams are let through again
    // below.
    for (unsigned s = 0; s < ctx->nb_streams; ++s) {
        ctx->streams[s]->discard = AVDISCARD_ALL;
    }
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
        AVProgram* program = ctx->programs[p];
        if (program->id == o.programId) {
            found = true;
            program->discard = AVDISCARD_DEFAULT;
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
                ctx->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
            }
        } else {
            program->discard = AVDISCARD_ALL;
        }
    }
    // The id is used up even when no program matches. In that case every stream stays discarded
    // and Add fails with this text.
    o.programId = 0;
    if (!found) {
        errorText = "Specified program id not found";
    }
    return found;
}

// Seeks to the start time option (from the file's own start) and returns that timestamp.
std::int64_t TInputSet::SeekToStart(AVFormatContext* ctx, const std::string& fileName) {
    const TTranscoderOptions& o = options_;
    // The start time is measured from the file's own start. Example: start_time 1.4 s and ss 10 s
    // give 11.4 s. With no start time no seek is made, but the file's start is still returned,
    // because Add subtracts it from the time stamp offset.
    std::int64_t timestamp = o.startTime;
    const std::int64_t fileStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    timestamp += fileStart;
    if (o.startTime != 0) {
        // What lies before the start is cut as after any seek.
        const std::int64_t target = SeekLanding(ctx, timestamp);
        // Stream −1 means AV_TIME_BASE units. Any position from the lowest up to the target is
        // accepted, so the seek lands at or before it.
        const int ret = ff::avformat_seek_file(ctx, -1, INT64_MIN, target, target, 0);
        // A failed seek is only logged (at verbose above 0); the input is still added.
        if (ret < 0 && o.verbose > 0) {
            log_(llVerbose, FormatText("%s: could not seek to position %0.3f", fileName.c_str(),
                                       double(timestamp) / AV_TIME_BASE));
        }
    }
    return timestamp;
}

void TInputSet::ApplyDvdChoice(TInputFile& input, const TDvdInputChoice& dvd) {
    const TDVDParam& param = dvd.param;
    KeepDvdAudioStream(input.context.get(), param.AudioID);
    // A SubtitleID of 0 means no subpicture is burned in.
    if (param.SubtitleID != 0) {
        input.burner =
            std::make_unique<TSubpictureBurner>(param.SubtitleID, DvdPaletteText(dvd.info));
    }
    // Only the value 1 turns on deinterlacing for the title.
    input.deinterlace = param.Deinterlace == 1;
}

void TInputSet::ApplyFileTrackChoice(TInputFile& input, const std::string& fileName) {
    TTranscoderOptions& o = options_;
    AVFormatContext* ctx = input.context.get();
    // A value of −1 leaves the audio choice to the automatic path.
    if (o.keptAudioStream >= 0) {
        KeepAudioStream(ctx, o.keptAudioStream);
    }
    if (o.burnedSubtitleStream >= 0) {
        // The chain is empty when that stream is no text subtitle, so nothing is drawn.
        input.subtitleChain = TextSubtitleChain(ctx, fileName, o.burnedSubtitleStream);
    }
    o.keptAudioStream = -1;
    o.burnedSubtitleStream = -1;
}

void TInputSet::ReadStreamParameters(TInputFile& input) {
    // Each stream's values overwrite the options, so with several streams of one type the last one
    // not discarded wins. Streams left out by the program or the DVD choice are skipped and leave
    // the options alone.
    TTranscoderOptions& o = options_;
    AVFormatContext* ctx = input.context.get();
    for (unsigned s = 0; s < ctx->nb_streams; ++s) {
        AVStream* st = ctx->streams[s];
        AVCodecParameters* par = st->codecpar;
        if (st->discard == AVDISCARD_ALL) {
            continue; // left out by the program or the DVD audio choice
        }
        switch (par->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            o.audioChannels = par->ch_layout.nb_channels;
            o.audioSampleRate = par->sample_rate;
            o.sampleFormat = par->format;
            // The values are still read before the stream is discarded, so the options describe
            // the input even with audio turned off.
            if (o.audioDisable) {
                st->discard = AVDISCARD_ALL;
            }
            // The decoder for a forced name is looked up per stream; an empty name leaves null, so
            // the library's decoder is used.
            input.forcedDecoders[s] =
                o.audioCodecName.empty() ? nullptr : FindCodecByName(o.audioCodecName, false);
            break;
        case AVMEDIA_TYPE_VIDEO:
            ReadVideoParameters(input, s);
            break;
        case AVMEDIA_TYPE_DATA:
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (o.subtitleDisable) {
                st->discard = AVDISCARD_ALL;
            }
            input.forcedDecoders[s] =
                o.subtitleCodecName.empty() ? nullptr : FindCodecByName(o.subtitleCodecName, false);
            break;
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            break;
        // Unlike Kinds, unknown streams are allowed here; only types outside the known ones throw.
        default:
            throw EngineException("invalid codec_type");
        }
    }
}

void TInputSet::ReadVideoParameters(TInputFile& input, unsigned index) {
    TTranscoderOptions& o = options_;
    AVStream* st = input.context->streams[index];
    const AVCodecParameters* par = st->codecpar;
    // The task converts the picture as it is shown: a stream turned by a quarter turn has its
    // sides and its shape swapped.
    const bool turned = RotationSwapsSides(StreamRotation(st));
    // Example: a 1920×1080 stream turned by 90° gives a frame size of 1080×1920.
    o.frameWidth = turned ? par->height : par->width;
    o.frameHeight = turned ? par->width : par->height;
    // The stream's own sample aspect ratio is used before the codec's, when it is positive.
    const AVRational sar =
        st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    float aspect = 0;
    if (sar.num > 0 && sar.den > 0 && par->height > 0) {
        // Example: 720×576 with SAR 16/15 gives 16/15 × 720 / 576 ≈ 1.333; turned, that becomes
        // 0.75.
        aspect = float(av_q2d(sar) * par->width / par->height);
        if (turned) {
            aspect = 1.0f / aspect;
        }
    }
    // Only when neither the stream nor the options give a shape does 4:3 apply; an aspect given
    // before (by the option or an earlier input) is kept.
    if (aspect == 0 && o.frameAspectRatio == 0 && par->height > 0) {
        aspect = 4.0f / 3.0f;
    }
    if (aspect != 0) {
        o.frameAspectRatio = aspect;
    }
    // An unknown pixel format (below 0) is stored as 0.
    o.pixelFormat = par->format < 0 ? 0 : par->format;
    o.pixelFormatAsked = false;
    const AVRational real = st->r_frame_rate;
    const AVRational average = st->avg_frame_rate;
    if (o.verbose >= 0 && average.num > 0 && real.num > 0 && av_cmp_q(average, real) != 0) {
        log_(llInfo, FormatText("Seems stream %d codec frame rate differs from container "
                                "frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                                int(index), av_q2d(average), average.num, average.den, av_q2d(real),
                                real.num, real.den));
    }
    // The option takes the real frame rate, even when the average rate differs and is logged
    // above.
    o.frameRate = real;
    o.inputVideoFrameRates.push_back(real);
    if (o.videoDisable) {
        st->discard = AVDISCARD_ALL;
    } else if (o.videoDiscard != 0) {
        // Any other non-zero "vdt" value is passed to the library as the stream's discard level.
        st->discard = AVDiscard(o.videoDiscard);
    }
    input.forcedDecoders[index] =
        o.videoCodecName.empty() ? nullptr : FindCodecByName(o.videoCodecName, false);
}

} // namespace tessaro
