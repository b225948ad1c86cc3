/*
 * Plays one audio stream through an SDL audio device and keeps the playback clock and a waveform
 * in step with it. Open and Close run on the reading thread. Once Open unpauses the device, SDL's
 * audio thread calls Callback, which fills each device buffer from audio_.Buffer and refills that
 * buffer through DecodeFrame, ConvertFrame and SkipToSeekTarget, turning decoded frames into
 * interleaved signed 16-bit samples at the device's rate and channel count. Packets come from the
 * shared TPacketQueue, where a flush entry marks a seek. Decoded samples also go into a ring that
 * CopyRecentSamples reads from the event loop, with waveformMutex_ guarding the ring, its index
 * and the count of unplayed bytes.
 */
#include "player/AudioOutput.h"

#include "player/PacketQueue.h"
#include "player/PlaybackClock.h"
#include "runtime/SDLBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessaro {
namespace {

// Device buffer size asked of SDL, in sample frames.
constexpr int AudioBufferSamples = 1024;
// Zero bytes played when no audio is decoded in time.
constexpr int SilenceBytes = 1024;
// Ring length of kept waveform samples, counted in int16 values across all channels.
constexpr std::size_t WaveformSamples = 128 * 1024;
// NaN marks an unknown time; the code tests for it with std::isnan.
constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();

} // namespace

TAudioOutput::TAudioOutput(TPlaybackHost& host, const TPlaybackControl& control,
                           TPacketQueue& packets, TPlaybackClock& clock)
    : host_(host), control_(control), packets_(packets), clock_(clock) {}

TAudioOutput::~TAudioOutput() {
    // The binding is checked first; when the function is unbound, the layout is left as it is.
    if (ff::av_channel_layout_uninit != nullptr) {
        ff::av_channel_layout_uninit(&audio_.SourceLayout);
    }
}

// ---- Opening and closing (reading thread) ---------------------------------------------------

bool TAudioOutput::Open(AVStream* stream, AVCodecContextPtr decoder) {
    const int channels = decoder->ch_layout.nb_channels;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = decoder->sample_rate;
    wanted.format = AUDIO_S16SYS;
    // Mono and stereo are kept; any other count is asked for as stereo, and the converter mixes
    // down to it.
    wanted.channels = Uint8(channels == 1 || channels == 2 ? channels : 2);
    wanted.samples = AudioBufferSamples;
    wanted.callback = Callback;
    wanted.userdata = this;
    // Channels and rate are taken from the request, not from obtained: with no allowed changes SDL
    // converts to the requested format itself, so the converter targets it.
    audio_.Channels = wanted.channels;
    audio_.Rate = wanted.freq;
    audio_.Frame.reset(ff::av_frame_alloc());
    {
        std::lock_guard lock(waveformMutex_);
        // The waveform ring is cleared to zeros before the device can start calling back.
        samples_.assign(WaveformSamples, 0);
    }
    component_.Take(stream, std::move(decoder));
    // Audio is marked present before the device opens and unmarked if opening fails, so the clock
    // never keeps an audio source that is not playing.
    clock_.SetAudioPresent(true);
    audio_.Device = sdl::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audio_.Device == 0) {
        host_.Log(llError, std::string("SDL_OpenAudio() failed: ") + sdl::SDL_GetError());
        component_.Release();
        clock_.SetAudioPresent(false);
        return false;
    }
    audio_.HardwareBufferSize = int(obtained.size);
    // Duration in microseconds, or -1 when the stream gives none.
    duration_ = stream->duration != AV_NOPTS_VALUE
                    ? ff::av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000})
                    : -1;
    audio_.Buffer.clear();
    audio_.BufferIndex = 0;
    // The queue is started before the device is unpaused, so the first callback finds it running.
    packets_.Start();
    sdl::SDL_PauseAudioDevice(audio_.Device, 0);
    return true;
}

void TAudioOutput::Close() {
    if (component_.Stream() == nullptr) {
        return;
    }
    // Aborting first makes a callback in progress stop decoding and break out, leaving silence,
    // before the device is closed.
    packets_.Abort();
    sdl::SDL_CloseAudioDevice(audio_.Device);
    audio_.Device = 0;
    packets_.Clear();
    audio_.Converter.reset();
    duration_ = -1;
    component_.Release();
    clock_.SetAudioPresent(false);
}

// ---- Decoding (SDL's audio thread) ----------------------------------------------------------

bool TAudioOutput::EnsureConverter(AVFrame* frame) {
    // The converter is kept while the frames' format, rate and channel layout stay the same; any
    // change rebuilds it.
    if (audio_.Converter && audio_.SourceFormat == frame->format &&
        audio_.SourceRate == frame->sample_rate &&
        ff::av_channel_layout_compare(&audio_.SourceLayout, &frame->ch_layout) == 0) {
        return true;
    }
    audio_.Converter.reset();
    AVChannelLayout outLayout{};
    ff::av_channel_layout_default(&outLayout, audio_.Channels);
    SwrContext* converter = nullptr;
    // Output is signed 16-bit at the device rate, using the default layout for the device's
    // channel count.
    const int made = ff::swr_alloc_set_opts2(&converter, &outLayout, AV_SAMPLE_FMT_S16, audio_.Rate,
                                             &frame->ch_layout, AVSampleFormat(frame->format),
                                             frame->sample_rate, 0, nullptr);
    audio_.Converter.reset(converter);
    if (made < 0 || ff::swr_init(converter) < 0) {
        audio_.Converter.reset();
        const char* name = ff::av_get_sample_fmt_name(AVSampleFormat(frame->format));
        host_.Log(llError, FormatText("Cannot convert %s sample format to %s sample format",
                                      name ? name : "?", "s16"));
        return false;
    }
    // The source description is stored only after a successful init, so after a failure the next
    // frame tries again.
    audio_.SourceFormat = frame->format;
    audio_.SourceRate = frame->sample_rate;
    ff::av_channel_layout_uninit(&audio_.SourceLayout);
    ff::av_channel_layout_copy(&audio_.SourceLayout, &frame->ch_layout);
    return true;
}

void TAudioOutput::KeepForWaveform(const std::int16_t* samples, std::size_t count) {
    // ShowMode 0 keeps no samples for the waveform.
    if (control_.ShowMode == 0) {
        return;
    }
    std::lock_guard lock(waveformMutex_);
    for (std::size_t i = 0; i < count; ++i) {
        samples_[samplesIndex_] = samples[i];
        // The index wraps around, overwriting the oldest samples.
        samplesIndex_ = (samplesIndex_ + 1) % samples_.size();
    }
}

// Converts one decoded frame into the buffer; its size in bytes, or -1.
int TAudioOutput::ConvertFrame(AVFrame* frame) {
    if (!EnsureConverter(frame)) {
        return -1;
    }
    // swr_get_out_samples gives an upper bound, so the buffer is first sized for it and then
    // shrunk to what was converted: 1024 stereo sample frames give 4096 bytes.
    const int outSamples = ff::swr_get_out_samples(audio_.Converter.get(), frame->nb_samples);
    audio_.Buffer.resize(std::size_t(std::max(outSamples, 0)) * 2 * audio_.Channels);
    std::uint8_t* out = audio_.Buffer.data();
    const int converted =
        ff::swr_convert(audio_.Converter.get(), &out, outSamples,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        host_.Log(llError, "av_audio_convert() failed");
        return -1;
    }
    int bytes = converted * 2 * audio_.Channels;
    audio_.Buffer.resize(std::size_t(bytes));
    // pts is in seconds, taken from the stream's time base, or NoTime when the frame has none.
    double pts = frame->pts != AV_NOPTS_VALUE
                     ? double(frame->pts) * av_q2d(component_.Stream()->time_base)
                     : NoTime;
    bytes = SkipToSeekTarget(pts, bytes);
    // A block that falls wholly before a seek target returns 0, and DecodeFrame then decodes the
    // next one.
    if (bytes <= 0) {
        return 0;
    }
    KeepForWaveform(reinterpret_cast<const std::int16_t*>(audio_.Buffer.data()),
                    std::size_t(bytes) / 2);
    // The clock learns the block's start time and its length in seconds.
    clock_.AudioDecoded(pts, double(bytes) / BytesPerSecond());
    return bytes;
}

// After a seek the sound before the time asked for is not played: a block that ends before
// it is dropped, the block that holds it loses what comes before it (pts moves with the cut).
// The bytes left in the buffer.
int TAudioOutput::SkipToSeekTarget(double& pts, int bytes) {
    // AV_NOPTS_VALUE in DecodeFrom means no seek is pending.
    if (audio_.DecodeFrom == AV_NOPTS_VALUE) {
        return bytes;
    }
    // Without a time nothing can be cut, so the target is dropped and the block plays whole.
    if (std::isnan(pts)) {
        audio_.DecodeFrom = AV_NOPTS_VALUE;
        return bytes;
    }
    // DecodeFrom is in AV_TIME_BASE units, and from is in seconds.
    const double from = double(audio_.DecodeFrom) / AV_TIME_BASE;
    if (pts + double(bytes) / BytesPerSecond() <= from) {
        audio_.Buffer.clear();
        return 0;
    }
    const int frameBytes = 2 * audio_.Channels;
    // The cut counts whole sample frames and stays within the block. Example at 48000 Hz stereo:
    // pts 9.99 and a target of 10.0 give 480 frames, so 1920 bytes are cut and pts moves on by
    // those bytes' duration.
    const int cut =
        std::clamp(int(std::llround((from - pts) * audio_.Rate)) * frameBytes, 0, bytes);
    audio_.Buffer.erase(audio_.Buffer.begin(), audio_.Buffer.begin() + cut);
    pts += double(cut) / BytesPerSecond();
    // A block that holds the target meets it, so the target is cleared.
    audio_.DecodeFrom = AV_NOPTS_VALUE;
    return bytes - cut;
}

// Decodes the next block of audio into the buffer; its size, or -1 when there is none now
// (paused, aborted, nothing queued).
int TAudioOutput::DecodeFrame() {
    AVCodecContext* decoder = component_.Decoder();
    for (;;) {
        // Frames still in the decoder are drained before another packet is read.
        const int received = ff::avcodec_receive_frame(decoder, audio_.Frame.get());
        if (received >= 0) {
            const int bytes = ConvertFrame(audio_.Frame.get());
            ff::av_frame_unref(audio_.Frame.get());
            if (bytes > 0) {
                return bytes;
            }
            continue;
        }
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
            host_.Log(llInfo, "avcodec_decode_audio2() failed");
        }
        // Paused or aborted playback returns -1, which the callback turns into silence.
        if (clock_.Paused() || packets_.Aborted()) {
            return -1;
        }
        TQueuedPacket entry;
        // When no packet is there now, there is no block, and the callback plays silence.
        if (packets_.Get(entry, false) <= 0) {
            return -1;
        }
        if (entry.Flush) {
            // A flush entry follows a seek: the decoder drops what it holds, and the entry's
            // DecodeFrom becomes the target that SkipToSeekTarget cuts to.
            ff::avcodec_flush_buffers(decoder);
            audio_.DecodeFrom = entry.DecodeFrom;
            continue;
        }
        // A packet the decoder refuses is logged, and the loop tries to receive again.
        if (ff::avcodec_send_packet(decoder, entry.Packet.get()) < 0) {
            host_.Log(llInfo, "avcodec_decode_audio2() failed");
        }
    }
}

void TAudioOutput::Callback(void* opaque, Uint8* stream, int length) {
    // opaque is the TAudioOutput that Open passed to SDL as userdata.
    static_cast<TAudioOutput*>(opaque)->FillDeviceBuffer(stream, length);
}

void TAudioOutput::FillDeviceBuffer(Uint8* stream, int length) {
    // Each chunk's play time is counted from this one instant plus the bytes already written.
    const double callbackTime = clock_.Now();
    const int bytesPerSecond = BytesPerSecond();
    const int frameBytes = 2 * audio_.Channels;
    double firstPts = NoTime;
    int realBytes = 0;
    int written = 0;
    // The device buffer starts as silence, so an abort or mute leaves zeros in it.
    std::memset(stream, 0, std::size_t(length));
    while (length > 0) {
        if (audio_.BufferIndex >= audio_.Buffer.size()) {
            const int size = DecodeFrame();
            if (packets_.Aborted()) {
                break;
            }
            const bool silent = size < 0;
            if (silent) {
                // Silence is a block of SilenceBytes zeros marked as silent, so that mixing and
                // the clock skip it.
                audio_.Buffer.assign(SilenceBytes, 0);
            }
            audio_.BufferIndex = 0;
            audio_.BufferSilent = silent;
        }
        const bool silent = audio_.BufferSilent;
        const int remaining = int(audio_.Buffer.size() - audio_.BufferIndex);
        const int chunk = std::min(remaining, length);
        const std::uint8_t* source = audio_.Buffer.data() + audio_.BufferIndex;
        // The decoded end time minus the time of what is left in the buffer gives the time of the
        // chunk's first byte.
        const double chunkPts = clock_.DecodedAudioEnd() - double(remaining) / bytesPerSecond;
        // Mixing onto the zeroed buffer applies the host volume; when muted, the bytes are still
        // consumed, so time moves on.
        if (!silent && !host_.Mute()) {
            sdl::SDL_MixAudioFormat(stream, source, AUDIO_S16SYS, Uint32(chunk),
                                    host_.AudioVolume());
        }
        if (!silent) {
            if (std::isnan(firstPts)) {
                // The first real chunk gives the start time handed to the clock below.
                firstPts = chunkPts - double(realBytes) / bytesPerSecond;
            }
            realBytes += chunk;
        }
        // The host sees the mixed device bytes with their play time; silent chunks carry NoTime.
        host_.AudioConsumed(reinterpret_cast<const std::int16_t*>(stream), chunk / frameBytes,
                            audio_.Channels, silent ? NoTime : chunkPts,
                            callbackTime + double(written) / bytesPerSecond);
        stream += chunk;
        length -= chunk;
        written += chunk;
        audio_.BufferIndex += std::size_t(chunk);
    }
    {
        std::lock_guard lock(waveformMutex_);
        // What is left of the block has not been heard yet, and the waveform leaves it out.
        unplayedBytes_ = audio_.Buffer.size() - std::min(audio_.BufferIndex, audio_.Buffer.size());
    }
    if (realBytes > 0) {
        clock_.AudioHandedOver(firstPts, double(realBytes) / bytesPerSecond, callbackTime);
    } else {
        // Silence does not move the clock: it stays where the last real sample ended.
        clock_.SilenceHandedOver();
    }
}

// ---- The waveform (event loop) --------------------------------------------------------------

void TAudioOutput::CopyRecentSamples(std::vector<std::int16_t>& samples) const {
    // At least one channel, so the zero-crossing search always steps forward.
    const std::size_t channels = std::size_t(std::max(audio_.Channels, 1));
    std::lock_guard lock(waveformMutex_);
    const std::size_t size = samples_.size();
    // Before Open has filled the ring, the window is all zeros.
    if (size == 0) {
        std::fill(samples.begin(), samples.end(), std::int16_t(0));
        return;
    }
    // The samples still waiting in the decode buffer have not been heard yet.
    const std::size_t unplayed = unplayedBytes_ / 2;
    // The window ends where heard audio ends; adding 2 * size keeps the unsigned arithmetic from
    // going below zero. Example: a ring of 131072, index 100, 2048 unplayed samples and a window
    // of 1024 give start 128100.
    std::size_t start = (samplesIndex_ + 2 * size - unplayed - samples.size()) % size;
    // Align the window to a rising zero crossing of the first channel when one is near.
    for (std::size_t back = 0; back < 1000 && back < size; back += channels) {
        const std::size_t at = (start + size - back) % size;
        const std::size_t before = (at + size - channels) % size;
        if (samples_[before] < 0 && samples_[at] >= 0) {
            start = at;
            break;
        }
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = samples_[(start + i) % size];
    }
}

} // namespace tessaro
