// The run's Qt-free rules: remaining-time estimates over throughput traces, the figures the
// progress window shows, where the live picture is drawn, the end-of-batch rules and the
// power-off command, and the log file's limit.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "converter/Converter.h"
#include "run/PowerOff.h"
#include "run/RunEta.h"
#include "run/RunFigures.h"
#include "run/RunLogFile.h"
#include "run/RunOutcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaro {
namespace {

// Checks the run's rules that need no Qt by feeding them chosen input and reading back what they
// give. Throughput traces, built from a function of wall time, go into TRunEta, and its
// remaining-time and elapsed figures are compared with worked values. The figure, fitting, outcome
// and power-off helpers get plain values and their text is compared. A TRunLogFile writes into a
// temporary directory and the file is read back. Times pass as microseconds everywhere, which is
// why Second, Us and Seconds exist.
constexpr std::int64_t Second = 1'000'000;

// Rounds to the nearest microsecond for non-negative input, so 59.9 s gives 59,900,000. A total of
// -1 stays negative (-999,999), and that is how a trace marks its length as unknown.
std::int64_t Us(double seconds) {
    return std::int64_t(seconds * 1e6 + 0.5);
}

// A throughput trace: reports every half second of wall time between from and to, the media
// converted at each moment given by done(t).
struct TReports {
    int task;
    double from;
    double to;
    std::function<double(double)> done;
    double total; // seconds; 0 or less: unknown
};

// Sends one report each half second from from to to inclusive; the small tolerance keeps to itself
// in the loop. Each report carries the task, the media done by then, the task's total and the wall
// time, all in microseconds.
void Feed(TRunEta& eta, const TReports& reports) {
    for (double t = reports.from; t <= reports.to + 1e-9; t += 0.5) {
        eta.Report(reports.task, Us(reports.done(t)), Us(reports.total), Us(t));
    }
}

std::optional<double> Seconds(std::optional<std::int64_t> time) {
    if (!time) {
        return std::nullopt;
    }
    return double(*time) / 1e6;
}

// Each case gives the planned task lengths, a trace, the wall time at which elapsed is read, and
// the expected task, batch and elapsed seconds. Worked for the steady case: at 10 s, 20 of 60
// media seconds are done at 2 per second, so 40 / 2 = 20 s remain for the task and (40 + 30) / 2 =
// 35 s for the batch.
TEST(RunEta, EstimatesFollowTheMeasuredThroughput) {
    struct TCase {
        const char* name;
        std::vector<std::int64_t> planned;
        std::function<void(TRunEta&)> trace;
        double end;
        std::optional<double> task;
        std::optional<double> batch;
        double elapsed;
    };
    const auto steady = [](double t) { return 2 * t; };
    const TCase cases[] = {
        {"steady at twice real time",
         {60 * Second, 30 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 10, steady, 60});
         },
         10,
         20.0,
         35.0,
         10},
        {"paused mid-way: the pause counts nowhere",
         {60 * Second, 30 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 5, steady, 60});
             eta.Pause(Us(5));
             eta.Resume(Us(35));
             // The count restarts 30 s later, so at 40 s the media done is 20, as in the steady
             // case. The 30 s pause is left out of elapsed time (40 - 30 = 10) and out of the
             // throughput.
             Feed(eta, {0, 35.5, 40, [](double t) { return 2 * (t - 30); }, 60});
         },
         40,
         20.0,
         35.0,
         10},
        {"speeding up: the last ten seconds count",
         {60 * Second, 30 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 10, [](double t) { return t; }, 60});
             // From 10 s the rate is 3, so at 20 s the media done is 10 + 30 = 40, which leaves
             // 20. Only the last ten seconds' rate counts, giving 20 / 3 for the task and (20 +
             // 30) / 3 for the batch.
             Feed(eta, {0, 10.5, 20, [](double t) { return 10 + 3 * (t - 10); }, 60});
         },
         20,
         20.0 / 3,
         50.0 / 3,
         20},
        {"total unknown",
         {0, 30 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 10, steady, -1});
         },
         10,
         std::nullopt,
         std::nullopt,
         10},
        {"a stopped task is not waited for",
         {60 * Second, 30 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 10, steady, 60});
             eta.TaskEnded(0, Us(10));
             // Task 1 has done 4 of 30 media seconds at 12 s, so 26 / 2 = 13 s remain; the batch
             // adds nothing for the ended task.
             Feed(eta, {1, 10.5, 12, [](double t) { return 2 * (t - 10); }, 30});
         },
         12,
         13.0,
         13.0,
         12},
        {"too early to tell",
         {60 * Second},
         [&](TRunEta& eta) {
             Feed(eta, {0, 0.5, 0.5, steady, 60});
         },
         0.5,
         std::nullopt,
         std::nullopt,
         0.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRunEta eta(c.planned, 0);
        c.trace(eta);
        const std::optional<double> task = Seconds(eta.TaskRemaining());
        const std::optional<double> batch = Seconds(eta.BatchRemaining());
        ASSERT_EQ(task.has_value(), c.task.has_value());
        ASSERT_EQ(batch.has_value(), c.batch.has_value());
        if (c.task) {
            EXPECT_NEAR(*task, *c.task, 0.01);
            EXPECT_NEAR(*batch, *c.batch, 0.01);
        }
        EXPECT_NEAR(double(eta.Elapsed(Us(c.end))) / 1e6, c.elapsed, 1e-6);
    }
}

// The run starts at 100 s and pauses at 103 s, so elapsed stays 3 s even at 150 s. After resuming
// at 160 s, one more second makes 4 s.
TEST(RunEta, ElapsedStandsStillWhilePaused) {
    TRunEta eta({60 * Second}, Us(100));
    eta.Pause(Us(103));
    EXPECT_TRUE(eta.Paused());
    EXPECT_EQ(eta.Elapsed(Us(150)), 3 * Second);
    eta.Resume(Us(160));
    EXPECT_EQ(eta.Elapsed(Us(161)), 4 * Second);
}

// The percent is the whole part of current over total. 59.9 of 60 gives 99, so 100 appears only at
// or past the end, where it is capped (61 of 60 gives 100). A total of 0 or less gives no
// percentage.
TEST(RunFigures, PercentAndTextsOfAReport) {
    const struct {
        std::int64_t current;
        std::int64_t total;
        std::optional<int> percent;
    } percents[] = {{37 * Second, 100 * Second, 37},
                    {Us(59.9), 60 * Second, 99},
                    {61 * Second, 60 * Second, 100},
                    {5 * Second, 0, std::nullopt},
                    {5 * Second, -1, std::nullopt}};
    for (const auto& p : percents) {
        EXPECT_EQ(ProgressPercent(p.current, p.total), p.percent) << p.current << "/" << p.total;
    }

    TProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentDuration = Us(12.7);
    info.TotalDuration = Us(60.2);
    info.CurrentSize = 1534999;
    // Worked: 12.7 of 60.2 s is 21.1 %, shown as 21. The current time shows as 0:00:13 and the
    // length as 0:01:00. 1,534,999 bytes shows as whole thousands, 1534 kb. The zero-based task
    // index 1 of 3 shows as [2/3].
    TProgressFigures figures = FiguresOf(info, 3, "/media/clip.mpg");
    EXPECT_EQ(figures.Percent, 21);
    EXPECT_EQ(figures.Time, "0:00:13");
    EXPECT_EQ(figures.Length, "0:01:00");
    EXPECT_EQ(figures.Size, "1534 kb");
    EXPECT_EQ(figures.Progress, "[2/3]");
    EXPECT_EQ(figures.File, "/media/clip.mpg");

    // A report without a known length shows time and size, no percentage and no length.
    info.TotalDuration = 0;
    figures = FiguresOf(info, 3, "/media/clip.mpg");
    EXPECT_FALSE(figures.Percent);
    EXPECT_EQ(figures.Time, "0:00:13");
    EXPECT_EQ(figures.Length, "");
    EXPECT_EQ(figures.Size, "1534 kb");
}

TEST(RunFigures, LongPathsAndLengths) {
    const std::string sixty = std::string(56, 'a') + ".avi";
    EXPECT_EQ(ShortFileText(sixty), std::string(44, 'a') + "...avi");
    const std::string fifty = std::string(46, 'b') + ".mpg";
    EXPECT_EQ(ShortFileText(fifty), fifty);
    EXPECT_EQ(ShortFileText(std::string(51, 'c')), std::string(44, 'c') + "..");

    EXPECT_EQ(LengthText(0), "0:00:00");
    EXPECT_EQ(LengthText(Us(65.9)), "0:01:05");
    EXPECT_EQ(LengthText(3661 * Second), "1:01:01");
    EXPECT_EQ(LengthText(36000 * Second), "10:00:00");
    EXPECT_EQ(LengthText(-5 * Second), "0:00:00");

    const TRunTimes times = RunTimesOf(75 * Second, 20 * Second, std::nullopt);
    EXPECT_EQ(times.Elapsed, "0:01:15");
    EXPECT_EQ(times.TaskRemaining, "0:00:20");
    EXPECT_EQ(times.BatchRemaining, "unknown");
}

// Every case is fitted into a 388 by 199 box, and the expected rectangle is left, top, width,
// height with the spare room split evenly. Worked: 720x405 at full height 199 has width 354, which
// leaves 388 - 354 = 34 columns, 17 on each side. A zero width gives an empty rectangle.
TEST(RunFigures, FrameFitsTheLargestCentredRectangle) {
    const struct {
        int width;
        int height;
        TFitRect fit;
    } cases[] = {
        {720, 405, {17, 0, 354, 199}},  // a = 1.856 < b = 2.035: full height
        {640, 480, {61, 0, 266, 199}},  // 4:3
        {1920, 800, {0, 19, 388, 161}}, // wide: full width
        {388, 198, {0, 0, 388, 199}},   // margin 0.5 rounds to the even 0
        {388, 196, {0, 2, 388, 195}},   // margin 1.5 rounds to the even 2
        {388, 199, {0, 0, 388, 199}},   {0, 199, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(FitFrame(c.width, c.height, 388, 199), c.fit);
    }
}

// As the rows show, the folder opens only for a batch that ran to its end and wrote at least one
// file. A stopped batch is summarised as stopped. The failed part of the body appears only when
// not zero, and it adds the third and fourth fields: 1 + 2 = 3 in the second row. A batch whose
// first field is 0 did not run to its end. One file takes the singular.
TEST(RunOutcome, EndOfBatchActionsAndNotice) {
    const struct {
        TRunOutcome outcome;
        bool ranToEnd;
        bool openFolder;
        const char* summary;
        const char* body;
    } cases[] = {
        {{3, 3, 0, 0, false}, true, true, "Conversion finished", "3 files written."},
        {{3, 2, 1, 2, false}, true, true, "Conversion finished", "2 files written, 3 failed."},
        {{1, 0, 1, 0, false}, true, false, "Conversion finished", "0 files written, 1 failed."},
        {{3, 1, 0, 0, true}, false, false, "Conversion stopped", "1 file written."},
        {{0, 0, 0, 2, false}, false, false, "Conversion finished", "0 files written, 2 failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(BatchRanToItsEnd(c.outcome), c.ranToEnd);
        EXPECT_EQ(OpenOutputFolderAfter(c.outcome), c.openFolder);
        const TBatchNotice notice = BatchNoticeOf(c.outcome);
        EXPECT_EQ(notice.Summary, c.summary);
        EXPECT_EQ(notice.Body, c.body);
    }
}

// Without the variable the command is systemctl poweroff. A replacement is split at whitespace,
// and the double space yields no empty argument. TScopedEnv restores the variable when its scope
// ends, hence the inner braces.
TEST(PowerOff, LoginManagerCommandUnlessReplaced) {
    {
        test::TScopedEnv unset("TESSARO_POWEROFF_COMMAND", nullptr);
        EXPECT_EQ(PowerOffCommand(), (std::vector<std::string>{"systemctl", "poweroff"}));
    }
    test::TScopedEnv replaced("TESSARO_POWEROFF_COMMAND", "touch  /tmp/marker file");
    EXPECT_EQ(PowerOffCommand(), (std::vector<std::string>{"touch", "/tmp/marker", "file"}));
    EXPECT_EQ(ShutDownCountdownText(60), "The computer will shut down in 60 seconds.");
    EXPECT_EQ(ShutDownCountdownText(1), "The computer will shut down in 1 second.");
}

// A batch starts the file afresh; lines past the limit give way to one closing line, and so a
// run that logs without end cannot fill the disc.
TEST(RunLogFile, StartsAfreshAndStopsAtItsLimit) {
    test::TTempDir dir;
    const std::string path = dir.Str() + "/tessaro.log";
    test::WriteTextFile(path, "the batch before\n");
    TRunLogFile log(30);
    EXPECT_EQ(log.Begin(path), "");
    log.Write("first line");                        // 11 bytes with its line break
    log.Write(WithoutLineBreak("second line\r\n")); // 12
    log.Write("third");                             // 6: 29 of 30
    // 29 + 7 would pass 30, so the closing line is written in its place, and the closing line
    // itself is not held to the limit. Every later line, fifth included, is dropped.
    log.Write("fourth");                            // would make 36
    log.Write("fifth");
    EXPECT_EQ(test::ReadTextFile(path), "first line\nsecond line\nthird\n"
                                        "(the log stops here: it reached its limit of 30 bytes)\n");

    // After End, writes are dropped until the next Begin, which truncates the file. Begin returns
    // an empty string on success and a non-empty one when the file cannot be opened.
    log.End();
    log.Write("after the end");
    EXPECT_EQ(log.Begin(path), "");
    log.Write("next batch");
    EXPECT_EQ(test::ReadTextFile(path), "next batch\n");

    EXPECT_NE(log.Begin(dir.Str() + "/missing/tessaro.log"), "");
    log.Write("nowhere"); // dropped, no crash
}

} // namespace
} // namespace tessaro
