/*
 * The reading thread of one playback: it opens the input, chooses and opens the audio, video and
 * subtitle streams, then reads packets into the three queues until AbortRequest is set. Run calls
 * OpenInput and then ReadLoop; when both have ended it closes the components and frees the input.
 * OpenResult reports the outcome: 1 once opened, -1 on failure, then -2 after cleanup of a failed
 * open. Seeks arrive through control_.Seek and are carried out between reads by PerformSeek, which
 * clears each open queue and puts a flush carrying the target time. Reading pauses while the
 * queues hold enough.
 */
#include "player/MediaReader.h"

#include "dvdinput/DvdAddress.h"
#include "io/MediaInput.h"
#include "player/AudioOutput.h"
#include "player/PacketQueue.h"
#include "player/PlaybackClock.h"
#include "player/SubtitleDecoder.h"
#include "player/VideoDecoder.h"
#include "probe/MediaProbe.h"
#include "runtime/LibraryLoader.h"
#include "runtime/MediaUtils.h"

#include <algorithm>
#include <limits>

namespace tessaro {
namespace {

using namespace std::chrono_literals;

// Above this many bytes across all three queues, reading waits whatever each queue holds.
constexpr std::int64_t MaxQueueBytes = 15 * 1024 * 1024;
// Audio counts as enough above 327,680 queued bytes.
constexpr std::int64_t EnoughAudioBytes = 5 * 16 * 1024 * 4;
// Video and subtitles count as enough above five queued packets, so from the sixth.
constexpr int EnoughPackets = 5;

// A null name compares as the empty string and gives false.
bool IsCaptureFormat(const char* name) {
    const std::string format = name ? name : "";
    return format == "vfwcap" || format == "vfwcapture" || format == "video4linux2,v4l2" ||
           format == "x11grab";
}

} // namespace

TMediaReader::TMediaReader(TPlaybackHost& host, TPlaybackControl& control, TMediaFacts& facts,
                           TPlaybackClock& clock, TPacketQueues packets, TAudioOutput& audio,
                           TVideoDecoder& video, TSubtitleDecoder& subtitles)
    : host_(host), control_(control), facts_(facts), clock_(clock), packets_(packets),
      audio_(audio), video_(video), subtitles_(subtitles) {}

// Installed as the input's interrupt callback; returning 1 once AbortRequest is set makes blocking
// library reads give up, so ReadLoop and Run can end.
int TMediaReader::DecodeInterrupt(void* opaque) {
    return static_cast<TMediaReader*>(opaque)->control_.AbortRequest ? 1 : 0;
}

// ---- Opening --------------------------------------------------------------------------------

bool TMediaReader::OpenComponent(int index) {
    AVStream* stream = reading_.Format->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContextPtr decoder(ff::avcodec_alloc_context3(codec));
    if (codec == nullptr || !decoder ||
        ff::avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        host_.Log(llError, "avcodec_open() failed.");
        return false;
    }
    // Packet timestamps reach the decoder in the stream's own time base.
    decoder->pkt_timebase = stream->time_base;
    decoder->workaround_bugs = 1;
    decoder->err_recognition = AV_EF_CAREFUL;
    decoder->error_concealment = 3;
    decoder->thread_count = 1;
    AVDictionaryHolder decoderOptions;
    // The palette option is passed only to a subtitle decoder, and only when OpenInput built one
    // for a DVD title.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
        !reading_.SubpicturePalette.empty()) {
        ff::av_dict_set(decoderOptions.Get(), "palette", reading_.SubpicturePalette.c_str(), 0);
    }
    {
        // Opening a decoder happens under CodecLock, the same lock held for stream probing and for
        // releasing a decoder below.
        std::lock_guard lock(CodecLock());
        if (ff::avcodec_open2(decoder.get(), codec, decoderOptions.Get()) < 0) {
            host_.Log(llError, "avcodec_open() failed.");
            return false;
        }
    }
    // The audio index is recorded only when the output opened; video and subtitle indexes are
    // recorded before Start. CloseComponents and ReadLoop's packet routing both go by these
    // indexes.
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        if (!audio_.Open(stream, std::move(decoder))) {
            return false;
        }
        reading_.AudioIndex = index;
        return true;
    case AVMEDIA_TYPE_VIDEO:
        reading_.VideoIndex = index;
        video_.Start(reading_.Format.get(), stream, std::move(decoder));
        return true;
    case AVMEDIA_TYPE_SUBTITLE:
        reading_.SubtitleIndex = index;
        subtitles_.Start(stream, std::move(decoder));
        return true;
    // Any other stream type releases its decoder under the codec lock and reports failure.
    default:
        std::lock_guard lock(CodecLock());
        decoder.reset();
        return false;
    }
}

// Each component is closed only if its index is set; resetting the index to -1 makes a second call
// do nothing.
void TMediaReader::CloseComponents() {
    if (reading_.AudioIndex >= 0) {
        audio_.Close();
        reading_.AudioIndex = -1;
    }
    if (reading_.VideoIndex >= 0) {
        video_.Stop();
        reading_.VideoIndex = -1;
    }
    if (reading_.SubtitleIndex >= 0) {
        subtitles_.Stop();
        reading_.SubtitleIndex = -1;
    }
}

// Opens the input and its decoders; false with the host's last error set.
bool TMediaReader::OpenInput() {
    // A frame size is given to the input only when both dimensions are positive, e.g. 640 and 480
    // give "640x480".
    AVDictionaryHolder options;
    if (host_.FrameWidth() > 0 && host_.FrameHeight() > 0) {
        ff::av_dict_set(options.Get(), "video_size",
                        FormatText("%dx%d", host_.FrameWidth(), host_.FrameHeight()).c_str(), 0);
    }
    const std::string& fileName = facts_.FileName;
    int opened;
    TDvdInputChoice dvd;
    const bool dvdTitle = IsDvdAddress(fileName);
    // A thrown EngineException and a negative result both end opening, with the exception's text
    // or ErrorText as the last error.
    try {
        opened = OpenMediaInput(reading_.Format, reading_.FormatIO, fileName, nullptr,
                                options.Get(), &dvd);
    } catch (const EngineException& e) {
        host_.SetLastError(e.what());
        return false;
    }
    if (opened < 0) {
        host_.SetLastError(ErrorText(fileName, opened));
        return false;
    }
    AVFormatContext* format = reading_.Format.get();
    format_ = format;
    // The interrupt callback is installed after the input opened, so it covers stream probing and
    // every read but not the open itself.
    format->interrupt_callback.callback = DecodeInterrupt;
    format->interrupt_callback.opaque = this;
    int found;
    {
        std::lock_guard lock(CodecLock());
        found = ff::avformat_find_stream_info(format, nullptr);
    }
    if (found < 0) {
        host_.SetLastError(FormatText("%s: could not find codec parameters", fileName.c_str()));
        return false;
    }
    // Clearing eof_reached keeps ReadLoop's avio_feof check from seeing an end flag left from
    // probing.
    if (format->pb != nullptr) {
        format->pb->eof_reached = 0;
    }
    facts_.ImageSequence = std::string(format->iformat->name) == "image2";
    facts_.Capture = IsCaptureFormat(format->iformat->name);
    // An unknown start counts as 0 and an unknown duration as -1; the clock takes the start in
    // seconds, e.g. 1,400,000 µs gives 1.4.
    facts_.StartTime = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    facts_.Duration = format->duration != AV_NOPTS_VALUE ? format->duration : -1;
    clock_.SetStartTime(double(facts_.StartTime) / 1e6);

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = AVDISCARD_ALL;
    }
    int audio = -1;
    int video = -1;
    int subtitle = -1;
    // A DVD title plays the audio track and subpicture its address chooses.
    if (!host_.DisableAudio()) {
        // A DVD title takes the audio its address names, with no fallback; other inputs try the
        // host's chosen index and fall back to the library's best audio stream when that gives a
        // negative index.
        audio = dvdTitle ? KeepDvdAudioStream(format, dvd.param.AudioID)
                         : KeepAudioStream(format, host_.AudioStream());
        if (audio < 0 && !dvdTitle) {
            audio = ff::av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        }
    }
    if (!host_.DisableVideo()) {
        video = ff::av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Subtitles are chosen only when video is enabled.
        subtitle = dvdTitle
                       ? FindOrAddDvdSubpictureStream(format, dvd.param.SubtitleID)
                       : ff::av_find_best_stream(format, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
        reading_.SubpicturePalette = dvdTitle ? DvdPaletteText(dvd.info) : std::string();
    }
    // Audio and subtitle open results are not checked here; the index test below decides whether
    // anything is playable.
    if (audio >= 0) {
        OpenComponent(audio);
    }
    const bool videoOpened = video >= 0 && OpenComponent(video);
    if (subtitle >= 0) {
        OpenComponent(subtitle);
    }
    if (!videoOpened && !host_.DisableDisplay()) {
        control_.ShowMode = 2;
    }
    // At least audio or video must have opened; a subtitle stream alone is not enough.
    if (reading_.AudioIndex < 0 && reading_.VideoIndex < 0) {
        host_.SetLastError(
            FormatText("%s: could not open codecs, no stream to play.", fileName.c_str()));
        return false;
    }
    return true;
}

// ---- Reading --------------------------------------------------------------------------------

// A seek lands on the key picture at or before its target (DVD titles and other streams
// without an index land near it); the decoders then decode from there and play from the
// target on, so the picture shown is the one at the target.
void TMediaReader::PerformSeek(const TSeekRequest& seek, bool& endOfFile) {
    AVFormatContext* format = reading_.Format.get();
    const std::int64_t target = seek.Target;
    const std::int64_t relative = seek.Relative;
    const int flags = seek.Flags;
    // The window keeps a relative seek from landing on the wrong side of where it started: with
    // target 10,000,000 and relative 5,000,000 the lowest accepted time is 5,000,002; with target
    // 5,000,000 and relative -3,000,000 the highest is 7,999,998.
    const std::int64_t lowest =
        relative > 0 ? target - relative + 2 : std::numeric_limits<std::int64_t>::min();
    const std::int64_t highest =
        relative < 0 ? target - relative - 2 : std::numeric_limits<std::int64_t>::max();
    const std::int64_t landing =
        (flags & AVSEEK_FLAG_BYTE) != 0 ? target : SeekLanding(format, target);
    // The window is widened to contain the landing point whenever the landing lies outside it.
    int result = ff::avformat_seek_file(format, -1, std::min(lowest, landing), landing,
                                        std::max(highest, landing), flags);
    // On failure two plainer seeks follow, the second with the backward flag flipped.
    if (result < 0) {
        result = ff::av_seek_frame(format, -1, landing, flags);
    }
    if (result < 0) {
        result = ff::av_seek_frame(format, -1, landing, flags ^ AVSEEK_FLAG_BACKWARD);
    }
    // After a failed seek the queues are kept; setting FrameDecoded lets the next waiting seek go
    // ahead.
    if (result < 0) {
        host_.Log(llError, FormatText("%s: error while seeking", facts_.FileName.c_str()));
        if (reading_.VideoIndex >= 0) {
            control_.FrameDecoded.Set();
        }
    } else {
        // Byte seeks carry no target time, so the decoders play from wherever the seek landed.
        const std::int64_t decodeFrom = (flags & AVSEEK_FLAG_BYTE) != 0 ? AV_NOPTS_VALUE : target;
        if (reading_.AudioIndex >= 0) {
            packets_.Audio.Clear();
            packets_.Audio.PutFlush(decodeFrom);
        }
        if (reading_.SubtitleIndex >= 0) {
            packets_.Subtitle.Clear();
            packets_.Subtitle.PutFlush();
        }
        if (reading_.VideoIndex >= 0) {
            packets_.Video.Clear();
            // FrameDecoded is reset here; ReadLoop holds back the next seek until the video
            // decoder sets it again.
            control_.FirstFrameAfterFlush = false;
            control_.FrameDecoded.Reset();
            control_.SeekPictureDue = true;
            packets_.Video.PutFlush(decodeFrom);
        }
        control_.StalePictures = true;
    }
    // Whether or not the seek worked, the end of input can be logged again, reading resumes, and
    // the waiting caller is released through SeekDone.
    reading_.EofLogged = false;
    control_.Drained = false;
    control_.SeekDone.Set();
    endOfFile = false;
}

std::int64_t TMediaReader::QueuedBytes() const {
    return packets_.Audio.Bytes() + packets_.Video.Bytes() + packets_.Subtitle.Bytes();
}

// A stream that is not open counts as having enough; e.g. an audio-only file holding 400,000
// queued audio bytes has enough.
bool TMediaReader::QueuesHaveEnough() const {
    if (QueuedBytes() > MaxQueueBytes) {
        return true;
    }
    return (reading_.AudioIndex < 0 || packets_.Audio.Bytes() > EnoughAudioBytes) &&
           (reading_.VideoIndex < 0 || packets_.Video.Count() > EnoughPackets) &&
           (reading_.SubtitleIndex < 0 || packets_.Subtitle.Count() > EnoughPackets);
}

void TMediaReader::ReadLoop() {
    AVFormatContext* format = reading_.Format.get();
    AVPacketPtr packet(ff::av_packet_alloc());
    bool endOfFile = false;
    bool endQueued = false;
    while (!control_.AbortRequest) {
        // The input is told to pause or play only when the clock's pause state changes.
        if (clock_.Paused() != reading_.LastPaused) {
            reading_.LastPaused = clock_.Paused();
            if (reading_.LastPaused) {
                control_.ReadPauseReturn = ff::av_read_pause(format);
            } else {
                ff::av_read_play(format);
            }
        }
        // The next seek waits for the picture of the one before: a dragged position bar shows
        // pictures on the way instead of starting decoding over and over.
        TSeekRequest seek;
        if ((reading_.VideoIndex < 0 || control_.FrameDecoded.IsSet()) &&
            control_.Seek.Take(seek)) {
            PerformSeek(seek, endOfFile);
            endQueued = false;
        }
        if (QueuesHaveEnough()) {
            SleepFor(10ms);
            continue;
        }
        // At the end the video end marker is queued once per end (a seek clears endQueued), and
        // Drained is set once every queue is empty; the loop keeps running so a later seek can
        // resume reading.
        if (endOfFile || (format->pb != nullptr && ff::avio_feof(format->pb))) {
            if (reading_.VideoIndex >= 0) {
                if (!endQueued) {
                    packets_.Video.PutEnd();
                    endQueued = true;
                }
                control_.FrameDecoded.Set();
            }
            SleepFor(10ms);
            if (QueuedBytes() == 0) {
                control_.Drained = true;
            }
            continue;
        }
        // InsideRead is true only while the blocking read is under way.
        control_.InsideRead = true;
        const int result = ff::av_read_frame(format, packet.get());
        control_.InsideRead = false;
        // An abort during the read drops the packet just read and leaves the loop.
        if (control_.AbortRequest) {
            ff::av_packet_unref(packet.get());
            break;
        }
        if (result == AVERROR(EAGAIN)) {
            SleepFor(10ms);
            continue;
        }
        // The first read error after opening or a seek is logged, except for image sequences. End
        // of file or an I/O error ends reading; other errors retry after 100 ms.
        if (result < 0) {
            if (reading_.VideoIndex >= 0) {
                control_.FrameDecoded.Set();
            }
            if (!facts_.ImageSequence && !reading_.EofLogged) {
                reading_.EofLogged = true;
                if (result == AVERROR_EOF) {
                    host_.Log(llInfo, FormatText("reach end of file: %s", facts_.FileName.c_str()));
                } else {
                    host_.Log(llError, FormatText("error #%d while reading file: %s", result,
                                                  facts_.FileName.c_str()));
                }
            }
            if (result == AVERROR_EOF) {
                endOfFile = true;
            } else if (format->pb != nullptr && format->pb->error != 0) {
                // A broken input still counts as ended, so playback can report its end.
                endOfFile = true;
            } else {
                SleepFor(100ms);
            }
            continue;
        }
        // Packets of streams not opened are dropped; the packet is unreferenced after each put and
        // reused for the next read.
        if (packet->stream_index == reading_.AudioIndex) {
            packets_.Audio.Put(packet.get());
        } else if (packet->stream_index == reading_.VideoIndex) {
            packets_.Video.Put(packet.get());
        } else if (packet->stream_index == reading_.SubtitleIndex) {
            packets_.Subtitle.Put(packet.get());
        }
        ff::av_packet_unref(packet.get());
    }
}

// After ReadLoop returns, whether normally or through an exception RunGuarded caught, Run waits
// for AbortRequest before closing the components.
void TMediaReader::Run() {
    bool opened = false;
    RunGuarded(host_, "ReadThread", [&] { opened = OpenInput(); });
    if (opened) {
        control_.OpenResult = 1;
        RunGuarded(host_, "ReadThread", [&] { ReadLoop(); });
        while (!control_.AbortRequest) {
            SleepFor(100ms);
        }
    } else {
        control_.OpenResult = -1;
    }
    CloseComponents();
    try {
        host_.Probe().AttachContext(nullptr);
    } catch (const EngineException&) {
        // The libraries are gone; the probe holds nothing of this file anyway.
    }
    // format_ is cleared before the input context it points to is freed.
    format_ = nullptr;
    reading_.Format.reset();
    reading_.FormatIO.reset();
    // A failed open also posts the quit event and ends with OpenResult at -2 after cleanup.
    if (!opened) {
        PostPlayerEvent(QuitPlaybackEventType);
        control_.OpenResult = -2;
    }
}

} // namespace tessaro
