/*
 * Writes the run's log under one mutex, so engine threads and the GUI may write at the same time.
 * Begin truncates the file and resets the byte count. Write appends flushed lines until the cap is
 * reached, then one closing line. End closes the file, so later lines are dropped until the next
 * Begin.
 */
#include "run/RunLogFile.h"

#include "base/TimeTexts.h"
#include "probe/MediaProbe.h"

#include <cerrno>
#include <cstring>

namespace tessaro {

std::string TRunLogFile::Begin(const std::string& path) {
    const std::lock_guard lock(mutex_);
    if (file_.is_open()) {
        file_.close();
    }
    path_ = path;
    written_ = 0;
    capped_ = false;
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) {
        return std::strerror(errno);
    }
    return {};
}

void TRunLogFile::Write(const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (!file_.is_open() || capped_) {
        return;
    }
    // The +1 counts the newline. With a cap of 10 and 6 bytes written, a 3-character line still
    // fits (10), but a 4-character one closes the log; the closing line itself is not counted.
    if (written_ + line.size() + 1 > cap_) {
        capped_ = true;
        file_ << "(the log stops here: it reached its limit of " << cap_ << " bytes)\n";
        file_.flush();
        return;
    }
    file_ << line << '\n';
    written_ += line.size() + 1;
    // Flushed at once: the log is read while the run goes on, and after a crash.
    file_.flush();
}

void TRunLogFile::End() {
    const std::lock_guard lock(mutex_);
    file_.close();
}

std::string WithoutLineBreak(std::string text) {
    // Only trailing breaks are removed: "a\r\n" gives "a", and inner breaks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

namespace {

// The codec's short name: the probe gives "h264(H.264 / AVC / ...)".
std::string ShortCodecName(const std::string& name) {
    // Without a '(', find gives npos and the whole name is kept.
    return name.substr(0, name.find('('));
}

} // namespace

std::string DetectedText(TCustomMediaProbe& probe) {
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    std::string text = probe.GetFormatName();
    text += ", " + (file.Duration >= 0 ? RoundedLengthText(file.Duration) : "unknown length");
    if (probe.VideoStreamCount() > 0) {
        TVideoStreamInfo video;
        probe.GetVideoStreamInfo(-1, video);
        text += ", video " + ShortCodecName(video.CodecName) + " " + std::to_string(video.Width) +
                "x" + std::to_string(video.Height);
    }
    if (probe.AudioStreamCount() > 0) {
        TAudioStreamInfo audio;
        probe.GetAudioStreamInfo(-1, audio);
        text += ", audio " + ShortCodecName(audio.CodecName) + " " +
                std::to_string(audio.Channels) + " channels";
    }
    return text;
}

} // namespace tessaro
