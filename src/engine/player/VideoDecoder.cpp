/*
 * Decodes one video stream on its own thread and fills the picture queue. Start stores the format,
 * takes the stream and decoder and starts a thread running Run; Stop ends that thread and releases
 * them. Run takes packets in order. A flush entry resets the decoder, picture queue and clock and
 * may set a seek time. Other packets go to the decoder, whose pictures pass through PassOver, then
 * FilterAndQueue (which rebuilds the filter graph when size or format changes), then QueuePicture,
 * which times each picture, calls the host's frame hook and publishes its slot. The decoding state
 * is used only by that thread, and its graph is reset under the codec lock.
 */
#include "player/VideoDecoder.h"

#include "player/PacketQueue.h"
#include "player/PictureQueue.h"
#include "player/PlaybackClock.h"
#include "probe/DisplayRotation.h"
#include "runtime/FilterChain.h"
#include "runtime/LibraryLoader.h"

#include <cmath>

namespace tessaro {
namespace {

constexpr int ScalerFlags = 4; // bicubic

} // namespace

TVideoDecoder::TVideoDecoder(TPlaybackHost& host, TPlaybackControl& control,
                             const TMediaFacts& facts, TPacketQueue& packets,
                             TPictureQueue& pictures, TPlaybackClock& clock,
                             std::function<void()> endReached)
    : host_(host), control_(control), facts_(facts), packets_(packets), pictures_(pictures),
      clock_(clock), endReached_(std::move(endReached)) {}

// Stopping here ends the thread before the members it uses are destroyed; a decoder never started
// returns from Stop at once.
TVideoDecoder::~TVideoDecoder() {
    Stop();
}

// Format is stored before the thread starts because FrameDuration reads it from the first picture
// on.
void TVideoDecoder::Start(AVFormatContext* format, AVStream* stream, AVCodecContextPtr decoder) {
    decoding_.Format = format;
    component_.Take(stream, std::move(decoder));
    packets_.Start();
    component_.StartThread(host_, "VideoThread", [this] { Run(); });
}

void TVideoDecoder::Stop() {
    // The stream is null before Start and after Release, so a second Stop, or the one in the
    // destructor, does nothing.
    if (component_.Stream() == nullptr) {
        return;
    }
    // The callback wakes the picture queue's waiters while the thread stops, so a thread waiting
    // for room in QueuePicture is not left blocked.
    component_.StopThread(packets_, [this] { pictures_.WakeAll(); });
    component_.Release();
}

// ---- The decoding thread --------------------------------------------------------------------

bool TVideoDecoder::BuildFilterGraph(const AVFrame* frame) {
    {
        // The old graph is dropped under the same lock that guards the teardown at the end of Run.
        std::lock_guard lock(CodecLock());
        decoding_.FilterGraph.reset();
    }
    // Cleared first so a failed build leaves no pointers into the freed graph; the graph stays
    // null and the next picture tries again.
    decoding_.FilterSource = decoding_.FilterSink = nullptr;
    AVFilterGraphPtr graph(ff::avfilter_graph_alloc());
    if (!graph) {
        return false;
    }
    // The scalers the graph inserts for conversion take these flags.
    graph->scale_sws_opts = ff::av_strdup(FormatText("flags=%d", ScalerFlags).c_str());
    const AVStream* video = component_.Stream();
    const AVRational timeBase = video->time_base;
    // The frame's own aspect wins; the stream's is the fallback, and if that is also unusable, 0/1
    // is passed.
    AVRational aspect = frame->sample_aspect_ratio;
    if (aspect.num == 0) {
        aspect = video->codecpar->sample_aspect_ratio;
    }
    if (aspect.num == 0 || aspect.den == 0) {
        aspect = AVRational{0, 1};
    }
    // For example, a 1920x1080 picture with time base 1/90000 and square pixels gives
    // "video_size=1920x1080:pix_fmt=...:time_base=1/90000:pixel_aspect=1/1".
    const std::string arguments = FormatText(
        "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
        frame->height, frame->format, timeBase.num, timeBase.den, aspect.num, aspect.den);
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // On any failure the local graph is freed on return and decoding_.FilterGraph stays null.
    if (ff::avfilter_graph_create_filter(&source, ff::avfilter_get_by_name("buffer"), "src",
                                         arguments.c_str(), nullptr, graph.get()) < 0 ||
        ff::avfilter_graph_create_filter(&sink, ff::avfilter_get_by_name("buffersink"), "out",
                                         nullptr, nullptr, graph.get()) < 0) {
        return false;
    }
    // The sink accepts only this pixel format, so the graph converts every picture to it.
    const int formats[] = {AV_PIX_FMT_YUV420P};
    // A stream stored turned (a phone's upright recording) is shown upright.
    const std::string turn = RotationFilterChain(StreamRotation(video));
    // Without rotation the source links straight to the sink; otherwise the rotation chain sits
    // between them.
    const int linked = turn.empty() ? ff::avfilter_link(source, 0, sink, 0)
                                    : LinkFilterChain(graph.get(), source, sink, turn);
    if (ff::av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const std::uint8_t*>(formats),
                           sizeof formats, AV_OPT_SEARCH_CHILDREN) < 0 ||
        linked < 0 || ff::avfilter_graph_config(graph.get(), nullptr) < 0) {
        return false;
    }
    // These are stored only on success. The size and format kept here are what FilterAndQueue
    // compares each new picture against; the size is published through the atomics.
    decoding_.FilterGraph = std::move(graph);
    decoding_.FilterSource = source;
    decoding_.FilterSink = sink;
    pictureWidth_ = frame->width;
    pictureHeight_ = frame->height;
    decoding_.FilterFormat = frame->format;
    return true;
}

double TVideoDecoder::FrameDuration() const {
    const AVRational rate = ff::av_guess_frame_rate(decoding_.Format, component_.Stream(), nullptr);
    // This is the inverse of the guessed frame rate: 25/1 gives 0.04 s and 30000/1001 gives about
    // 0.0334 s. An unknown rate falls back to 0.04 s.
    return rate.num != 0 && rate.den != 0 ? av_q2d(av_inv_q(rate)) : 0.04;
}

// Puts a filtered picture into the picture queue; -1 when playback is aborted.
int TVideoDecoder::QueuePicture(AVFrame* picture, double pts, int repeat) {
    pts = clock_.StampPicture(pts, FrameDuration(), repeat);
    // The position is read before av_frame_move_ref below empties picture.
    const std::int64_t pos = picture->pkt_pos;
    // WaitForRoom returns false once the packet queue is aborted, and that turns into -1.
    if (!pictures_.WaitForRoom(control_.RefreshPending, [this] { return packets_.Aborted(); })) {
        return -1;
    }
    TPictureSlot& slot = pictures_.WriteSlot();
    // Each slot's frame is allocated once and reused; its old contents are released just before
    // the new picture moves in.
    if (!slot.Frame) {
        slot.Frame.reset(ff::av_frame_alloc());
    }
    ff::av_frame_unref(slot.Frame.get());
    ff::av_frame_move_ref(slot.Frame.get(), picture);
    slot.Width = slot.Frame->width;
    slot.Height = slot.Frame->height;
    slot.Allocated = true;
    // The hook gets microseconds from the file's start: pts 12.5 s with StartTime 1,000,000 gives
    // 11,500,000.
    host_.HookPicture(slot.Frame.get(), std::llround(pts * 1e6) - facts_.StartTime);
    slot.Pts = pts;
    slot.Pos = pos;
    slot.Target = clock_.PictureDue(pts);
    // Publish comes last so the reader never sees a slot whose fields are still being filled.
    pictures_.Publish();
    return 0;
}

void TVideoDecoder::AfterPictureDecoded() {
    // The first picture queued after a seek's flush ends that seek's wait for its picture.
    if (decoding_.SeekPicturePending) {
        decoding_.SeekPicturePending = false;
        control_.SeekPictureDue = false;
    }
    control_.FrameDecoded.Set();
    // Clearing this lets a later end of input call endReached_ again.
    control_.EndReported = false;
    const int openPaused = control_.OpenPaused;
    // When opened paused, OpenPaused is 1. The first picture moves it to 2, and the next one
    // reports psPause and sets it to 0.
    if (openPaused > 1) {
        control_.OpenPaused = 0;
        host_.ReportState(psPause);
    } else if (openPaused == 1) {
        control_.OpenPaused = 2;
    }
}

// Runs one decoded picture through the filter graph into the picture queue.
int TVideoDecoder::FilterAndQueue(AVFrame* frame, AVFrame* filtered) {
    if (!decoding_.FilterGraph || frame->width != pictureWidth_ ||
        frame->height != pictureHeight_ || frame->format != decoding_.FilterFormat) {
        // A stream whose pictures change size (a DVD title, a broadcast) gets a new graph.
        if (!BuildFilterGraph(frame)) {
            // The picture is dropped and 0 is returned, so decoding goes on and the next picture
            // tries to build the graph again.
            host_.Log(llError, "Picture properties changed.");
            return 0;
        }
    }
    // This is read before the frame goes to the buffer source, which takes the frame's contents
    // with flags 0.
    const int repeat = frame->repeat_pict;
    if (ff::av_buffersrc_add_frame_flags(decoding_.FilterSource, frame, 0) < 0) {
        return 0;
    }
    const AVRational timeBase = ff::av_buffersink_get_time_base(decoding_.FilterSink);
    // One input picture can yield zero or more filtered ones; each is drained here.
    while (ff::av_buffersink_get_frame(decoding_.FilterSink, filtered) >= 0) {
        // StalePictures is cleared only by a picture filtered while FirstFrameAfterFlush is set.
        if (control_.StalePictures && control_.FirstFrameAfterFlush) {
            control_.StalePictures = false;
        }
        // A missing pts counts as 0; pts 900000 in time base 1/90000 gives 10.0 s.
        const double pts =
            filtered->pts == AV_NOPTS_VALUE ? 0 : double(filtered->pts) * av_q2d(timeBase);
        const int queued = QueuePicture(filtered, pts, repeat);
        // QueuePicture normally moves the contents out already; the unref also empties filtered
        // when nothing was queued, so it can be reused.
        ff::av_frame_unref(filtered);
        if (queued < 0) {
            return -1;
        }
        AfterPictureDecoded();
    }
    return 0;
}

// After a seek, a picture whose successor is due at or before the time asked for is passed
// over: it is kept instead of shown, until the next picture replaces it or the input ends
// first. The first picture not passed over ends the seek. True when frame was passed over.
bool TVideoDecoder::PassOver(AVFrame* frame) {
    // Without a pending seek time nothing is passed over.
    if (decoding_.DecodeFrom == AV_NOPTS_VALUE) {
        return false;
    }
    const AVStream* stream = component_.Stream();
    if (frame->pts != AV_NOPTS_VALUE) {
        // Without a packet duration, one frame's duration is converted to the stream time base:
        // 0.04 s at 1/90000 gives 3600.
        std::int64_t duration = frame->pkt_duration;
        if (duration <= 0) {
            duration = std::llround(FrameDuration() / av_q2d(stream->time_base));
        }
        // For example, pts 90000 plus 3600 at 1/90000 gives 1,040,000 µs. With DecodeFrom at
        // 2,000,000 the picture is passed over.
        const std::int64_t next =
            ff::av_rescale_q(frame->pts + duration, stream->time_base, AV_TIME_BASE_Q);
        if (next <= decoding_.DecodeFrom) {
            // Only the latest picture passed over is kept; each new one replaces the previous one.
            if (!decoding_.PassedOver) {
                decoding_.PassedOver.reset(ff::av_frame_alloc());
            }
            ff::av_frame_unref(decoding_.PassedOver.get());
            ff::av_frame_move_ref(decoding_.PassedOver.get(), frame);
            return true;
        }
    }
    // A picture without pts, or one whose successor is due after the seek time, ends the seek and
    // drops the kept picture.
    decoding_.DecodeFrom = AV_NOPTS_VALUE;
    decoding_.PassedOver.reset();
    return false;
}

// The input ended before a picture reached the time a seek asked for: the last picture
// passed over is the one shown then. -1 when playback is aborted.
int TVideoDecoder::QueuePassedOver(AVFrame* filtered) {
    // Both the kept picture and the seek time are cleared, so they are used at most once.
    AVFramePtr last = std::move(decoding_.PassedOver);
    decoding_.DecodeFrom = AV_NOPTS_VALUE;
    if (!last || last->data[0] == nullptr) {
        return 0;
    }
    return FilterAndQueue(last.get(), filtered);
}

// Takes every picture the decoder has ready; -1 when playback is aborted.
int TVideoDecoder::ReceivePictures(AVFrame* frame, AVFrame* filtered) {
    for (;;) {
        const int received = ff::avcodec_receive_frame(component_.Decoder(), frame);
        // Any receive error (no picture ready yet, or drained) ends the loop with 0; it is never
        // treated as an abort.
        if (received < 0) {
            return 0;
        }
        frame->pts = frame->best_effort_timestamp;
        int result = 0;
        // A picture passed over has already been moved out, so the unref below sees an empty
        // frame.
        if (!PassOver(frame) && pictures_.CountDecoded()) {
            result = FilterAndQueue(frame, filtered);
        }
        ff::av_frame_unref(frame);
        if (result < 0) {
            return -1;
        }
    }
}

void TVideoDecoder::Flush(std::int64_t decodeFrom) {
    // The codec, the picture queue and the clock are reset together so no picture from before the
    // flush survives it.
    ff::avcodec_flush_buffers(component_.Decoder());
    pictures_.Flush([this] { return packets_.Aborted(); });
    clock_.VideoFlushed();
    decoding_.DecodeFrom = decodeFrom;
    decoding_.PassedOver.reset();
    // A plain flush with AV_NOPTS_VALUE sets no seek time and waits for no seek picture.
    decoding_.SeekPicturePending = decodeFrom != AV_NOPTS_VALUE;
    control_.FirstFrameAfterFlush = true;
}

void TVideoDecoder::Run() {
    // Both frames are reused for every packet and freed when Run returns.
    AVFramePtr frame(ff::av_frame_alloc());
    AVFramePtr filtered(ff::av_frame_alloc());
    for (;;) {
        IdleWhilePaused(control_, clock_);
        TQueuedPacket entry;
        // A negative result means the queue was aborted; this is the only way out of the loop
        // besides an abort while queuing.
        if (packets_.Get(entry, true) < 0) {
            break;
        }
        if (entry.Flush) {
            Flush(entry.DecodeFrom);
            continue;
        }
        // An empty packet marks the end of the input: drain the pictures held back.
        const bool end = entry.Packet->size == 0;
        // Sending null puts the decoder into draining, so ReceivePictures collects the pictures it
        // still holds.
        ff::avcodec_send_packet(component_.Decoder(), end ? nullptr : entry.Packet.get());
        // At the end of input, the picture passed over is queued only after the drain, because a
        // drained picture may still end the seek.
        if (ReceivePictures(frame.get(), filtered.get()) < 0 ||
            (end && QueuePassedOver(filtered.get()) < 0)) {
            break;
        }
        if (end) {
            // A seek past the last picture has nothing more to wait for.
            decoding_.SeekPicturePending = false;
            control_.SeekPictureDue = false;
        }
        // endReached_ is skipped while EndReported is set; each picture queued clears it again in
        // AfterPictureDecoded.
        if (end && !control_.EndReported) {
            endReached_();
        }
    }
    // The graph is freed under the codec lock, as in BuildFilterGraph.
    std::lock_guard lock(CodecLock());
    decoding_.FilterGraph.reset();
}

} // namespace tessaro
