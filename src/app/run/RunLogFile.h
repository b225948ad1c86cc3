// The log file of a conversion run: every line the engine and the encoders log, and the run's
// own lines, started afresh for each batch and capped, so the progress window can show short
// lines of its own and still offer the whole story.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

namespace tessaro {

class TCustomMediaProbe;

class TRunLogFile {
public:
    static constexpr std::uintmax_t DefaultCap = 8u << 20; // 8 MB

    explicit TRunLogFile(std::uintmax_t cap = DefaultCap) : cap_(cap) {}

    // Empties the file at path (made when missing) and writes from now on into it. Returns the
    // reason when it cannot be written, or empty.
    std::string Begin(const std::string& path);
    // Appends one line; may be called from any thread. Beyond the cap one closing line says
    // so, and later lines are dropped.
    void Write(const std::string& line);
    // Closes the file; later lines are dropped.
    void End();
    const std::string& Path() const { return path_; }

private:
    std::mutex mutex_;
    std::ofstream file_;
    std::string path_;
    std::uintmax_t cap_;
    std::uintmax_t written_ = 0;
    bool capped_ = false;
};

// The line without its trailing line breaks.
std::string WithoutLineBreak(std::string text);

// What the probe found in its loaded file, for the log: container, length, the first video
// and audio streams ("matroska,webm, 0:00:05, video h264 320x240, audio aac 2 channels").
std::string DetectedText(TCustomMediaProbe& probe);

} // namespace tessaro
