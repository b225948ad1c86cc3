#include "run/FrmProgress.h"

#include "Snapshot.h"
#include "base/Bitmap.h"
#include "core/AccessibleControls.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tessaro {

namespace {

const QColor PictureBackground(166, 203, 240);
constexpr int LogLines = 2000;
// The log shows this many lines when the window has its default size.
constexpr int ShownLogLines = 2;
// The live picture takes this many times the room the log takes when the window grows.
constexpr int PictureStretch = 4;
// The room kept for the file name, in letters: the window keeps its design width and a name
// longer than the room it is given is elided, whole in its tooltip.
constexpr int FileTextRoom = 30;
const QString Caption = QStringLiteral("Progress");
const QString PausedCaption = QStringLiteral("Progress - Paused");
const QString PercentFormat = QStringLiteral("%p%");
const QString PausedFormat = QStringLiteral("Paused");

// A caption and the label that shows its value in the next column; the value is announced
// under the caption and keeps room for the longest text it can show, so no value is ever cut.
QLabel* AddFigure(QGridLayout* grid, int row, int column, const char* name, const char* caption,
                  std::initializer_list<const char*> longest) {
    QLabel* value = MakeReadout(nullptr, name, QString::fromUtf8(caption).chopped(1));
    int width = 0;
    for (const char* text : longest) {
        width = std::max(width, TextRoom(value, QString::fromUtf8(text)));
    }
    value->setMinimumSize(width, value->fontMetrics().height());
    grid->addWidget(MakeLabel(nullptr, caption), row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

} // namespace

// The name of the file being converted: room for the longest name the run shows; a name in
// characters so wide that it still does not fit is elided in the middle, whole in its tooltip.
class TfrmProgress::TFileLabel : public QLabel {
public:
    TFileLabel() {
        const QFontMetrics metrics = fontMetrics();
        // An "x" is about as wide as the letters of a name are on average.
        reserved_ = QSize(metrics.horizontalAdvance(QString(FileTextRoom, QLatin1Char('x'))),
                          metrics.height());
        setMinimumSize(reserved_);
    }

    void SetFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        Elide();
    }

    QSize sizeHint() const override { return reserved_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
    }

    QSize reserved_;
    QString full_;
};

// The live picture: its default size when there is room, smaller on a small screen, larger
// in a larger window. Its pixmap follows its size, so the pixmap never sizes it.
class TfrmProgress::TPictureLabel : public QLabel {
public:
    explicit TPictureLabel(std::function<void(QSize)> resized) : resized_(std::move(resized)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return {PictureWidth, PictureHeight}; }
    QSize minimumSizeHint() const override { return sizeHint() / 2; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        resized_(size());
    }

private:
    std::function<void(QSize)> resized_;
};

TfrmProgress::TfrmProgress(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    BuildLayout();
    SetTabOrder();
    resize(sizeHint().expandedTo(QSize(DefaultWidth, DefaultHeight)));
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(PaintIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, Guarded([this] { PaintPreview(); }));
}

// From top to bottom: the log, the live picture, the figures, the bar, the choices after the
// last task and the buttons. Only the log and the picture grow taller in a taller window.
void TfrmProgress::BuildLayout() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 6, 12, 12);
    page->setSpacing(4);
    BuildPicture(page);
    page->addLayout(BuildFigures());
    page->addLayout(BuildBar());
    c_.ckShutDown =
        Named(new QCheckBox(QStringLiteral("Shut down computer after conversion")), "ckShutDown");
    c_.ckOpen =
        Named(new QCheckBox(QStringLiteral("Open the output folder after conversion")), "ckOpen");
    page->addWidget(c_.ckShutDown);
    page->addWidget(c_.ckOpen);
    page->addLayout(BuildButtons());
}

void TfrmProgress::BuildPicture(QBoxLayout* page) {
    c_.mmoLog = Named(new QPlainTextEdit, "mmoLog");
    c_.mmoLog->setReadOnly(true);
    c_.mmoLog->setMaximumBlockCount(LogLines);
    c_.mmoLog->setAccessibleName(QStringLiteral("Log"));
    c_.mmoLog->setToolTip(QStringLiteral("What the run did; the encoders' own lines are in the "
                                         "full log"));
    // A few lines at least; beyond that the log grows only with the window.
    c_.mmoLog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    const int margin = int(c_.mmoLog->document()->documentMargin());
    c_.mmoLog->setMinimumHeight(c_.mmoLog->fontMetrics().lineSpacing() * ShownLogLines +
                                2 * (c_.mmoLog->frameWidth() + margin));
    page->addWidget(c_.mmoLog, 1);

    picture_ = QImage(PictureWidth, PictureHeight, QImage::Format_RGB32);
    c_.imgPreview =
        Named(new TPictureLabel([this](QSize size) { ResizePicture(size); }), "imgPreview");
    c_.imgPreview->setAccessibleName(QStringLiteral("Preview"));
    page->addWidget(c_.imgPreview, PictureStretch);
}

// Two columns of captions and values; the file's name takes the last row's whole width.
QLayout* TfrmProgress::BuildFigures() {
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    c_.lblTime = AddFigure(grid, 0, 0, "lblTime", "Current Time:", {"888:88:88"});
    c_.lblLength = AddFigure(grid, 1, 0, "lblLength", "Length:", {"888:88:88"});
    c_.lblSize = AddFigure(grid, 2, 0, "lblSize", "File Size:", {"88888888 kb"});
    c_.lblProgress = AddFigure(grid, 3, 0, "lblProgress", "Progress:", {"[8888/8888]"});
    const std::initializer_list<const char*> times = {"888:88:88", "unknown"};
    c_.lblElapsed = AddFigure(grid, 0, 2, "lblElapsed", "Elapsed:", times);
    c_.lblTaskLeft = AddFigure(grid, 1, 2, "lblTaskLeft", "Time Left:", times);
    c_.lblBatchLeft = AddFigure(grid, 2, 2, "lblBatchLeft", "Total Left:", times);

    output_ = Named(new TFileLabel, "lblOutput");
    c_.lblOutput = output_;
    c_.lblOutput->setAccessibleName(QStringLiteral("File"));
    grid->addWidget(MakeLabel(nullptr, "File:"), 4, 0);
    grid->addWidget(c_.lblOutput, 4, 1, 1, 3);
    return grid;
}

QLayout* TfrmProgress::BuildBar() {
    c_.progbarFile = Named(new QProgressBar, "progbarFile");
    c_.progbarFile->setTextVisible(true);
    c_.progbarFile->setAccessibleName(QStringLiteral("Progress"));
    c_.imgbtnSnap =
        MakeImageButton(this, "imgbtnSnap", QStyle::SP_DialogSaveButton, "Save snapshot picture");
    connect(c_.imgbtnSnap, &QToolButton::clicked, this, Guarded([this] { SnapClick(); }));

    auto* bar = new QHBoxLayout;
    bar->addWidget(c_.progbarFile, 1);
    bar->addWidget(c_.imgbtnSnap);
    return bar;
}

// The full log on the left; the run's buttons on the right.
QLayout* TfrmProgress::BuildButtons() {
    c_.btnFullLog = MakeButton(this, "btnFullLog", "Open the full log");
    c_.btnFullLog->setToolTip(QStringLiteral("Every line of the encoders in this batch"));
    c_.btnPause = MakeButton(this, "btnPause", "Pause");
    c_.btnResume = MakeButton(this, "btnResume", "Resume");
    c_.btnCancel = MakeButton(this, "btnCancel", "Cancel");
    auto* buttons = new QHBoxLayout;
    c_.btnFullLog->setAutoDefault(false);
    buttons->addWidget(c_.btnFullLog);
    buttons->addStretch();
    for (QPushButton* button : {c_.btnPause, c_.btnResume, c_.btnCancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(c_.btnFullLog, &QPushButton::clicked, this,
            Guarded([this] { OpenWithDefaultHandler(logPath_); }));
    connect(c_.btnPause, &QPushButton::clicked, this, Guarded([this] { PauseClick(); }));
    connect(c_.btnResume, &QPushButton::clicked, this, Guarded([this] { ResumeClick(); }));
    connect(c_.btnCancel, &QPushButton::clicked, this, &QWidget::close);
    return buttons;
}

void TfrmProgress::SetTabOrder() {
    QWidget* order[] = {c_.btnPause,   c_.btnResume, c_.btnCancel, c_.imgbtnSnap,
                        c_.ckShutDown, c_.ckOpen,    c_.mmoLog,    c_.btnFullLog};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

// ---- a run -------------------------------------------------------------------------

void TfrmProgress::Open(TConversionRun& run, const TBitmap& frame, std::string settingsPath) {
    run_ = &run;
    frame_ = &frame;
    settingsPath_ = std::move(settingsPath);
    logPath_ = run.LogPath();
    ResetForRun();
    show();
    Timer1.start();
    run.Start(*this);
}

void TfrmProgress::ResetForRun() {
    for (QLabel* value : {c_.lblTime, c_.lblLength, c_.lblSize, c_.lblProgress, c_.lblElapsed,
                          c_.lblTaskLeft, c_.lblBatchLeft}) {
        value->clear();
    }
    output_->SetFullText(QString());
    c_.mmoLog->clear();
    c_.ckOpen->setChecked(true);
    ShowPaused(false);
    ClearPicture();
    c_.progbarFile->setRange(0, 100);
    c_.progbarFile->setValue(0);
}

// Centred over the owner; the frame is known only once the window is on screen.
void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget() != nullptr) {
        const QSize outer = frameGeometry().size();
        move(parentWidget()->frameGeometry().center() -
             QPoint(outer.width() / 2, outer.height() / 2));
    }
}

void TfrmProgress::ShowProgress(const TProgressFigures& figures, const TRunTimes& times) {
    if (figures.Percent) {
        ShowBar(*figures.Percent);
    }
    ShowReadout(c_.lblTime, QString::fromStdString(figures.Time));
    ShowReadout(c_.lblLength, QString::fromStdString(figures.Length));
    ShowReadout(c_.lblSize, QString::fromStdString(figures.Size));
    ShowReadout(c_.lblProgress, QString::fromStdString(figures.Progress));
    output_->SetFullText(QString::fromStdString(figures.File));
    ShowReadout(c_.lblElapsed, QString::fromStdString(times.Elapsed));
    ShowReadout(c_.lblTaskLeft, QString::fromStdString(times.TaskRemaining));
    ShowReadout(c_.lblBatchLeft, QString::fromStdString(times.BatchRemaining));
    emit figuresShown();
}

void TfrmProgress::ShowBar(int percent) {
    c_.progbarFile->setValue(percent);
}

void TfrmProgress::AppendLog(const std::string& line) {
    c_.mmoLog->appendPlainText(QString::fromStdString(line));
}

void TfrmProgress::RunEnded() {
    Timer1.stop();
    run_ = nullptr;
    if (isVisible()) {
        done(Accepted);
    }
    emit runEnded();
}

void TfrmProgress::CloseForExit() {
    Timer1.stop();
    run_ = nullptr;
    hide();
}

// ---- pause, resume, stop -----------------------------------------------------------

void TfrmProgress::PauseClick() {
    if (run_ != nullptr) {
        run_->Pause();
    }
    ShowPaused(true);
}

void TfrmProgress::ResumeClick() {
    if (run_ != nullptr) {
        run_->Resume();
    }
    ShowPaused(false);
}

// Paused shows in the title and on the bar; Pause and Resume take turns.
void TfrmProgress::ShowPaused(bool paused) {
    setWindowTitle(paused ? PausedCaption : Caption);
    c_.progbarFile->setFormat(paused ? PausedFormat : PercentFormat);
    c_.btnPause->setEnabled(!paused);
    c_.btnResume->setEnabled(paused);
}

void TfrmProgress::StopRun() {
    Timer1.stop();
    if (run_ != nullptr) {
        run_->Stop();
    }
}

// Cancel, the title bar's close button and Escape all come here.
void TfrmProgress::reject() {
    StopRun();
    QDialog::reject();
}

void TfrmProgress::SnapClick() {
    if (frame_ == nullptr) {
        return;
    }
    QImage full;
    {
        std::lock_guard lock(*frame_);
        full = BitmapImage(*frame_).copy();
    }
    if (full.isNull()) {
        return;
    }
    TIniFile settings(settingsPath_);
    SaveSnapshot(settings, full, picture_);
}

// ---- the live picture --------------------------------------------------------------

void TfrmProgress::ClearPicture() {
    picture_.fill(PictureBackground);
    c_.imgPreview->setPixmap(QPixmap::fromImage(picture_));
}

void TfrmProgress::ResizePicture(QSize size) {
    if (size.isEmpty() || size == picture_.size()) {
        return;
    }
    picture_ = QImage(size, QImage::Format_RGB32);
    ClearPicture();
    PaintPreview();
}

void DrawFrameFitted(QImage& picture, const TBitmap& frame) {
    if (frame.Width() < 1 || frame.Height() < 1) {
        return;
    }
    const QImage source = BitmapImage(frame);
    const TFitRect fit = FitFrame(frame.Width(), frame.Height(), picture.width(), picture.height());
    picture.fill(PictureBackground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fit.Left, fit.Top, fit.Width, fit.Height), source);
}

void TfrmProgress::PaintPreview() {
    if (frame_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(*frame_);
        if (frame_->Width() < 1 || frame_->Height() < 1) {
            return;
        }
        DrawFrameFitted(picture_, *frame_);
    }
    c_.imgPreview->setPixmap(QPixmap::fromImage(picture_));
}

} // namespace tessaro
