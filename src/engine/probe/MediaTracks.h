// The audio and subtitle tracks of a source as a person chooses among them: each track's stream,
// language, codec and channels, and the one line that describes it ("Spanish AAC 2.0",
// "English SRT"). File rows and DVD title rows describe their tracks the same way.
#pragma once

#include <string>
#include <vector>

namespace tessaro {

class TCustomMediaProbe;

// The line of one track: the language's name (from a two-letter or three-letter code, any
// letter case), else "Track " + number; then the codec's usual name ("AAC", "AC-3", "SRT",
// "DVD (bitmap)" ...; an unknown codec name in capitals) and, for audio (channels > 0), the
// channel layout ("1.0", "2.0", "5.1", "7.1"). codecName is the media library's codec name
// ("aac", "ac3", "subrip", "dvd_subtitle" ...); number counts the tracks of its kind from 1.
std::string TrackDescription(const std::string& languageCode, const std::string& codecName,
                             int channels, int number);

// The same line for a track whose language is already a name ("English", or "Track 2" when it
// is unknown): the name, the codec's usual name and, for channels > 0, the channel layout.
std::string TrackLine(const std::string& languageName, const std::string& codecName, int channels);

// One audio or subtitle stream of a file.
struct TMediaTrack {
    int StreamIndex = -1;  // the stream's index in the file
    std::string Language;  // the stream's language tag, as stored ("eng", "es", "")
    std::string CodecName; // the media library's codec name
    int Channels = 0;      // audio only; 0 for subtitles
    bool Text = false;     // a subtitle drawn from text (SRT, ASS, WebVTT ...) rather than bitmaps
    std::string Description;

    friend bool operator==(const TMediaTrack&, const TMediaTrack&) = default;
};

struct TMediaTracks {
    std::vector<TMediaTrack> Audio;
    std::vector<TMediaTrack> Subtitles;

    friend bool operator==(const TMediaTracks&, const TMediaTracks&) = default;
};

// The audio and subtitle tracks of the probe's file, in stream order; none without a file.
TMediaTracks FileTracks(const TCustomMediaProbe& probe);

} // namespace tessaro
