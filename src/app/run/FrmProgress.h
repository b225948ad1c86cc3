// The progress window of a conversion run: the live picture of the frames being converted,
// the figures of the current task, the run's times and log (its own lines; "Open the full
// log" opens the file with the encoders' lines too), pause, resume and stop (a paused run says
// so in the title and on the bar), the snapshot button and the choices of what happens after
// the last task. Opening it starts the run; closing it in any way stops the run; the run's end
// closes it. The window can be made larger: the live picture takes the room.
#pragma once

#include "run/ConversionRun.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tessaro {

class TBitmap;

// Fills picture with the live picture's background and draws frame into it, fitted to the
// largest centred rectangle of the frame's proportions. A frame without pixels leaves the
// picture as it is.
void DrawFrameFitted(QImage& picture, const TBitmap& frame);

struct TfrmProgressControls {
    QPlainTextEdit* mmoLog = nullptr; // the run's own lines: started, detected, skipped, failed
    QLabel* imgPreview = nullptr;     // the live picture, as large as the window lets it be
    QLabel* lblTime = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblOutput = nullptr; // a name too long for its room is elided, whole in the tooltip
    QLabel* lblElapsed = nullptr;
    QLabel* lblTaskLeft = nullptr;
    QLabel* lblBatchLeft = nullptr;
    QProgressBar* progbarFile = nullptr;
    QCheckBox* ckShutDown = nullptr;
    QCheckBox* ckOpen = nullptr;
    QToolButton* imgbtnSnap = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnResume = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnFullLog = nullptr; // opens the batch's log file with the desktop's handler
};

class TfrmProgress : public QDialog, public TRunView {
    Q_OBJECT
public:
    // The size the window opens at unless its contents need more (a larger font).
    static constexpr int DefaultWidth = 420;
    static constexpr int DefaultHeight = 460;
    // The live picture's size in the window's default size.
    static constexpr int PictureWidth = 388;
    static constexpr int PictureHeight = 199;
    static constexpr int PaintIntervalMs = 100;

    explicit TfrmProgress(QWidget* owner);

    const TfrmProgressControls& Controls() const { return c_; }
    // What the live picture shows now: the latest frame fitted into the picture's background,
    // as large as the picture is on screen.
    const QImage& Picture() const { return picture_; }
    // The frame the live picture is painted from.
    const TBitmap* Frame() const { return frame_; }

    // Shows the window modally without blocking and starts the prepared run; frame receives
    // the run's preview frames. Snapshots follow the settings file's snapshot keys.
    void Open(TConversionRun& run, const TBitmap& frame, std::string settingsPath);

    // TRunView
    void ShowProgress(const TProgressFigures& figures, const TRunTimes& times) override;
    void ShowBar(int percent) override;
    void AppendLog(const std::string& line) override;
    void RunEnded() override;
    // The program ends: the window closes without waiting for the run's end.
    void CloseForExit();

signals:
    // A progress report is on show.
    void figuresShown();
    // The run is over (every task ended); the window has closed.
    void runEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    class TFileLabel;
    class TPictureLabel;

    void BuildPicture(QBoxLayout* page);
    QLayout* BuildFigures();
    QLayout* BuildBar();
    QLayout* BuildButtons();
    void BuildLayout();
    void SetTabOrder();
    void ResetForRun();
    void ClearPicture();
    // The picture on screen changed its size: the live picture follows it.
    void ResizePicture(QSize size);
    void PaintPreview();
    // Saves the frame in full and the picture as it shows it (the snapshot button).
    void SnapClick();
    void PauseClick();
    void ResumeClick();
    void ShowPaused(bool paused);
    // Stops the run when it is still going (closing the window in any way).
    void StopRun();

    TfrmProgressControls c_;
    TFileLabel* output_ = nullptr; // c_.lblOutput
    QTimer Timer1;
    QImage picture_;
    TConversionRun* run_ = nullptr;
    const TBitmap* frame_ = nullptr;
    std::string settingsPath_;
    std::string logPath_; // the log file of the batch on show
};

} // namespace tessaro
