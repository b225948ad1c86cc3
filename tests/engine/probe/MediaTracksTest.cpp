/*
 * Checks how tracks are labelled and listed. TrackDescription builds a label from a language code,
 * codec name, channel count and track number. FileTracks reads a probed file into separate audio
 * and subtitle lists in stream order, and returns an empty value once the probe has closed its
 * file. The file tests load the converter libraries once per suite before probing.
 */
#include "probe/MediaTracks.h"
#include "EngineTestSupport.h"
#include "TestPaths.h"
#include "probe/MediaProbe.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaro;

namespace {

TEST(TrackDescriptionTest, NamesLanguageCodecAndChannels) {
    struct TCase {
        const char* language;
        const char* codec;
        int channels;
        int number;
        const char* expected;
    };
    // The table shows 6, 7 and 8 channels written as 5.1, 6.1 and 7.1, while 1 to 3 channels are
    // written as n.0.
    const TCase cases[] = {
        // Languages by three-letter code (both forms), two-letter code, any letter case.
        {"spa", "aac", 2, 1, "Spanish AAC 2.0"},
        {"eng", "ac3", 6, 1, "English AC-3 5.1"},
        {"ger", "dts", 8, 2, "German DTS 7.1"},
        {"deu", "eac3", 6, 1, "German E-AC-3 5.1"},
        {"fr", "mp3", 1, 1, "French MP3 1.0"},
        {"JPN", "opus", 2, 1, "Japanese Opus 2.0"},
        {"haw", "vorbis", 2, 1, "Hawaiian Vorbis 2.0"},
        {"it", "flac", 7, 1, "Italian FLAC 6.1"},
        {"nld", "pcm_s16le", 2, 1, "Dutch PCM 2.0"},
        {"por", "pcm_s24be", 3, 1, "Portuguese PCM 3.0"},
        // No language, or codes that name none: the track's number instead.
        {"", "aac", 2, 2, "Track 2 AAC 2.0"},
        {"und", "aac", 2, 3, "Track 3 AAC 2.0"},
        {"xx", "ac3", 2, 1, "Track 1 AC-3 2.0"},
        {"english", "aac", 2, 1, "Track 1 AAC 2.0"},
        // Unknown codecs in capitals; uncommon channel counts spelled out.
        {"eng", "nellymoser", 10, 1, "English NELLYMOSER 10 channels"},
        // Subtitles have no channels.
        {"eng", "subrip", 0, 1, "English SRT"},
        {"fre", "ass", 0, 1, "French ASS"},
        {"en", "webvtt", 0, 1, "English WebVTT"},
        {"en", "dvd_subtitle", 0, 1, "English DVD (bitmap)"},
        {"", "hdmv_pgs_subtitle", 0, 4, "Track 4 PGS"},
    };
    for (const TCase& c : cases) {
        // On failure the message names the input language and codec.
        EXPECT_EQ(TrackDescription(c.language, c.codec, c.channels, c.number), c.expected)
            << c.language << " " << c.codec;
    }
}

class FileTracksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::LoadConverterLibraries(); }
};

TEST_F(FileTracksTest, ListsAudioAndSubtitleStreamsInStreamOrder) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(test::FixtureDir() + "/tracks.mkv")) << probe.LastError();
    const TMediaTracks tracks = FileTracks(probe);
    ASSERT_EQ(tracks.Audio.size(), 2u);
    // The streams are numbered 1 to 3 in file order, and only the subtitle entry has its flag set.
    EXPECT_EQ(tracks.Audio[0], (TMediaTrack{1, "eng", "aac", 2, false, "English AAC 2.0"}));
    EXPECT_EQ(tracks.Audio[1], (TMediaTrack{2, "spa", "aac", 2, false, "Spanish AAC 2.0"}));
    ASSERT_EQ(tracks.Subtitles.size(), 1u);
    EXPECT_EQ(tracks.Subtitles[0], (TMediaTrack{3, "eng", "subrip", 0, true, "English SRT"}));

    probe.CloseFile();
    // Compared with a default-constructed value, so both lists must be empty.
    EXPECT_EQ(FileTracks(probe), TMediaTracks{}) << "no file, no tracks";
}

TEST_F(FileTracksTest, AFileWithoutLanguageTagsNumbersItsTracks) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(test::FixtureDir() + "/h264_aac.mp4")) << probe.LastError();
    const TMediaTracks tracks = FileTracks(probe);
    ASSERT_EQ(tracks.Audio.size(), 1u);
    // MP4 files without a language say "und".
    EXPECT_EQ(tracks.Audio[0].Description, "Track 1 AAC 2.0");
    EXPECT_TRUE(tracks.Subtitles.empty());
}

} // namespace
