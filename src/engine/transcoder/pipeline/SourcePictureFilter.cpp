/*
 * Builds the step that deinterlaces, turns upright and draws a text subtitle into decoded video
 * pictures, plus the filter text for that subtitle. The rotation filter text and the subtitle
 * chain are joined once, in the constructor. The graph itself is built from the first picture it
 * sees. IsBuiltFor tells whether the graph still fits a picture's size and format, and Build
 * rebuilds it when it does not.
 */
#include "transcoder/pipeline/SourcePictureFilter.h"

#include "io/UnicodeProtocol.h"
#include "probe/DisplayRotation.h"

#include <cstring>

namespace tessaro {

namespace {

// Escapes the characters of specials with a backslash.
std::string Escaped(const std::string& text, const char* specials) {
    // Example: "a:b" with ":" among the specials becomes "a\:b".
    std::string escaped;
    for (const char c : text) {
        if (std::strchr(specials, c) != nullptr) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string JoinedChain(const std::string& first, const std::string& second) {
    // An empty part adds no comma. Example: "x" and "" give "x", while "x" and "y" give "x,y".
    if (first.empty() || second.empty()) {
        return first + second;
    }
    return first + "," + second;
}

} // namespace

TSourcePictureFilter::TSourcePictureFilter(bool deinterlace, int rotation,
                                           std::string subtitleChain, int threads)
    : deinterlace_(deinterlace), chain_(JoinedChain(RotationFilterChain(rotation), subtitleChain)),
      threads_(threads) {}

bool TSourcePictureFilter::IsBuiltFor(const AVFrame* frame) const {
    const TVideoGraphConfig& built = graph_.Config();
    // A change in width, height or pixel format makes this false, so Build has to run again.
    return graph_.IsBuilt() && built.inWidth == frame->width && built.inHeight == frame->height &&
           built.inFormat == frame->format;
}

void TSourcePictureFilter::Build(const AVFrame* frame, AVRational timeBase, AVRational frameRate) {
    TVideoGraphConfig config;
    config.inWidth = frame->width;
    config.inHeight = frame->height;
    config.inFormat = AVPixelFormat(frame->format);
    config.timeBase = timeBase;
    config.frameRate = frameRate;
    config.sampleAspect = frame->sample_aspect_ratio;
    config.deinterlace = deinterlace_;
    config.threads = threads_;
    config.userText = chain_;
    // No frame size and no pixel format: the pictures keep theirs, only turned.
    graph_.Build(config);
}

std::string TextSubtitleChain(const AVFormatContext* context, const std::string& fileName,
                              int streamIndex) {
    // An index outside the file's streams gives an empty chain, meaning nothing is drawn.
    if (streamIndex < 0 || unsigned(streamIndex) >= context->nb_streams) {
        return {};
    }
    const AVCodecParameters* chosen = context->streams[streamIndex]->codecpar;
    const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(chosen->codec_id);
    // Picture subtitles and codecs without a descriptor are refused as well.
    if (chosen->codec_type != AVMEDIA_TYPE_SUBTITLE || descriptor == nullptr ||
        (descriptor->props & AV_CODEC_PROP_TEXT_SUB) == 0) {
        return {};
    }
    // The filter counts the file's subtitle streams, not all its streams.
    int subtitleNumber = 0;
    for (int s = 0; s < streamIndex; ++s) {
        // Example: streams video, audio, subtitle, subtitle with streamIndex 3 give subtitle
        // number 1.
        subtitleNumber += context->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    }
    // The name is escaped once as an option value and once more inside the filter chain.
    const std::string name = Escaped(Escaped(FromLibraryFileName(fileName), "\\':"), "\\'[],;");
    return "subtitles=filename=" + name + ":si=" + std::to_string(subtitleNumber);
}

} // namespace tessaro
