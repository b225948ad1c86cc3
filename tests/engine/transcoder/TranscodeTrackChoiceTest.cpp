// A file's chosen tracks in a conversion: the one audio stream kept, and a text subtitle stream
// drawn into the pictures at the file's own times, whatever characters the file's name holds.
#include "EngineTestSupport.h"
#include "TranscodeTestSupport.h"

#include <filesystem>

namespace tessaro::test {
namespace {

// tracks.mkv: stream 1 English 440 Hz, stream 2 Spanish 880 Hz, stream 3 an English SubRip
// subtitle shown from 1 s to 4 s over a plain grey picture (luma about 64).
constexpr int SpanishAudio = 2;
constexpr int EnglishSubtitle = 3;

// Bright pixels (text, far above the grey ground) in the lower quarter of each picture.
std::vector<int> BrightPixelsAtTheBottom(const std::string& path) {
    std::vector<int> counts;
    DecodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame) {
        int count = 0;
        for (int row = frame->height * 3 / 4; row < frame->height; ++row) {
            for (int col = 0; col < frame->width; ++col) {
                count += frame->data[0][row * frame->linesize[0] + col] > 160;
            }
        }
        counts.push_back(count);
    });
    return counts;
}

class TranscodeTrackChoiceTest : public TTranscodeTestBase {};

TEST_F(TranscodeTrackChoiceTest, KeepsTheChosenAudioAndDrawsTheChosenTextSubtitle) {
    // Quotes, colons, commas and brackets mean something in filter chains.
    const std::string source = (dir_ / "it's a [clip], no:1.mkv").string();
    std::filesystem::copy_file(Fixture("tracks.mkv"), source);
    const std::string output = (dir_ / "out.mp4").string();

    TCustomTranscoder task;
    task.Options().keptAudioStream = SpanishAudio;
    task.Options().burnedSubtitleStream = EnglishSubtitle;
    Configure(task, {source}, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(task.Options().keptAudioStream, -1) << "the choice belongs to that input";
    EXPECT_EQ(task.Options().burnedSubtitleStream, -1);
    task.Transcode();
    EXPECT_TRUE(task.Finished());
    task.FreeFiles();

    const TFileFacts facts = ProbeFile(output);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.audio.size(), 1u);
    EXPECT_NEAR(PlayedTone(output), 880, 20);
    const std::vector<int> bright = BrightPixelsAtTheBottom(output);
    ASSERT_GE(bright.size(), 140u);
    EXPECT_EQ(bright[12], 0) << "0.5 s: before the subtitle";
    EXPECT_GT(bright[50], 100) << "2 s: the subtitle";
    EXPECT_EQ(bright[125], 0) << "5 s: after it";
}

TEST_F(TranscodeTrackChoiceTest, StreamsThatAreNoTextSubtitleOrNoAudioChooseNothing) {
    const std::string output = (dir_ / "out.mp4").string();
    TCustomTranscoder task;
    task.Options().keptAudioStream = EnglishSubtitle;   // not audio: the automatic choice
    task.Options().burnedSubtitleStream = SpanishAudio; // not a subtitle: none drawn
    Configure(task, {Fixture("tracks.mkv")}, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}});
    ASSERT_FALSE(HasFatalFailure());
    task.Transcode();
    EXPECT_TRUE(task.Finished());
    task.FreeFiles();

    EXPECT_NEAR(PlayedTone(output), 440, 20) << "the first audio track";
    const std::vector<int> bright = BrightPixelsAtTheBottom(output);
    ASSERT_GE(bright.size(), 140u);
    EXPECT_EQ(bright[50], 0);
}

} // namespace
} // namespace tessaro::test
