#include "crop/FrmCrop.h"

#include "EditorSource.h"
#include "EditorWidgets.h"
#include "PositionBar.h"
#include "VideoSurfaceWidget.h"
#include "base/TimeTexts.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "crop/RectTracker.h"
#include "probe/DisplayRotation.h"
#include "sources/SourceListModel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <tuple>
#include <utility>

namespace tessaro {

namespace {

// The spinners are as wide as this margin; their range is the model's for the picture.
constexpr int WidestMargin = 99999;

QRect ToQRect(const TCropRect& r) {
    return {r.Left, r.Top, r.Width, r.Height};
}

TCropRect ToCropRect(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

TfrmCrop::TfrmCrop(TSourceListModel& sources, int row, TEditorSetup setup, QWidget* parent)
    : QDialog(parent), sources_(sources), row_(row), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("frmCrop"));
    setWindowTitle(QStringLiteral("Crop"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildPreview();
    BuildCropSize();
    w_.btnDefault = MakeButton(this, "btnDefault", "&Default");
    w_.btnOk = MakeButton(this, "btnOk", "Ok");
    w_.btnCancel = MakeButton(this, "btnCancel", "Cancel");
    w_.btnOk->setDefault(true);
    LayOut();
    w_.Timer = Named(new QTimer(this), "Timer");
    w_.Timer->setInterval(100);
    SetTabOrder();
    ConnectControls();

    player_.SetOnFileOpen([this](TCustomPlayer*, std::int64_t duration, int, int, int&, int&) {
        PlayerFileOpen(duration);
    });
    player_.SetOnPosition(
        [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
    player_.SetOnHook([this](TCustomPlayer*, TBitmap& frame, std::int64_t) { PlayerHook(frame); });
}

TfrmCrop::~TfrmCrop() {
    StopPlayer();
}

// ---- Controls --------------------------------------------------------------------------

void TfrmCrop::BuildPreview() {
    // The player's own window, never shown: the hook's frames are what the user sees.
    w_.pan1 = Named(new TVideoSurfaceWidget(this), "pan1");
    w_.pan1->resize(33, 41);
    w_.pan1->setAccessibleName(QStringLiteral("Player window"));
    w_.pan1->hide();

    // The image takes the room the window gives; its pixmap does not ask for any.
    w_.imgPreview = Named(new QLabel(this), "imgPreview");
    w_.imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    w_.imgPreview->setMinimumSize(PreviewDefault);
    w_.imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_.imgPreview->setAutoFillBackground(true);
    w_.imgPreview->setAccessibleName(QStringLiteral("Preview picture"));

    // Laid exactly over the picture once it is known; until then over the whole image.
    w_.RectTracker = new TRectTracker(w_.imgPreview);
    w_.RectTracker->setEnabled(false);
    w_.imgPreview->installEventFilter(this);

    w_.trcPreview = MakePreviewPositionBar(this);
    w_.trcPreview->setTickInterval(5);
    w_.imgbtnPlay = MakeImageButton(this, "imgbtnPlay", QStyle::SP_MediaPlay, "play");
    w_.imgbtnpause = MakeImageButton(this, "imgbtnpause", QStyle::SP_MediaPause, "pause");
    w_.lblPTS = Named(MakeLabel(this, ""), "lblPTS");
    w_.lblPTS->setAccessibleName(QStringLiteral("Time"));
    ReserveTextWidth(w_.lblPTS, WidestTime);
    w_.lblLength = Named(MakeLabel(this, ""), "lblLength");
    w_.lblLength->setAccessibleName(QStringLiteral("Length"));
    ReserveTextWidth(w_.lblLength, QStringLiteral("000:00:00"));
    w_.lblSourceName = new TSourceNameLabel(this);
    w_.lblSourceName->setAccessibleName(QStringLiteral("Source File"));
}

void TfrmCrop::BuildCropSize() {
    w_.grpCropSize = Named(new QGroupBox(QStringLiteral("Crop Size"), this), "grpCropSize");
    auto* grid = new QGridLayout(w_.grpCropSize);
    const auto spinner = [this, grid](const char* name, const char* caption) {
        auto* spin =
            MakeNumberSpinner(w_.grpCropSize, name, 0, WidestMargin, QString::fromUtf8(caption));
        const int row = grid->rowCount();
        QLabel* label = MakeLabel(w_.grpCropSize, caption);
        label->setBuddy(spin);
        grid->addWidget(label, row, 0);
        grid->addWidget(spin, row, 1);
        spin->setEnabled(false);
        return spin;
    };
    w_.spedUp = spinner("spedUp", "Up");
    w_.spedDown = spinner("spedDown", "Down");
    w_.spedLeft = spinner("spedLeft", "Left");
    w_.spedRight = spinner("spedRight", "Right");
    w_.btnReset = MakeButton(w_.grpCropSize, "btnReset", "Reset");
    grid->addWidget(w_.btnReset, grid->rowCount(), 1);
    grid->setColumnStretch(1, 1);
}

// The picture with its seek bar and clock on the left, the margins and Default on the
// right; the source's name under both, Ok and Cancel at the bottom right. The picture takes
// any room to spare.
void TfrmCrop::LayOut() {
    auto* preview = new QVBoxLayout;
    LayOutPreview(preview, w_.imgPreview, w_.trcPreview,
                  {w_.imgbtnPlay, w_.imgbtnpause, MakeLabel(this, "Time:"), w_.lblPTS,
                   MakeLabel(this, "Length:"), w_.lblLength});

    auto* margins = new QVBoxLayout;
    margins->addWidget(w_.grpCropSize);
    margins->addWidget(w_.btnDefault, 0, Qt::AlignLeft);
    margins->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(preview, 1);
    top->addLayout(margins);

    auto* name = new QHBoxLayout;
    name->addWidget(MakeLabel(this, "Source File:"));
    name->addWidget(w_.lblSourceName, 1);

    LayOutEditorWindow(this, top, {name}, w_.btnOk, w_.btnCancel, DefaultSize);
}

void TfrmCrop::SetTabOrder() {
    QWidget* const order[] = {
        w_.imgbtnPlay, w_.imgbtnpause, w_.trcPreview, w_.RectTracker, w_.spedUp, w_.spedDown,
        w_.spedLeft,   w_.spedRight,   w_.btnReset,   w_.btnDefault,  w_.btnOk,  w_.btnCancel,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TfrmCrop::ConnectControls() {
    for (auto [spin, side] :
         {std::pair{w_.spedUp, TCropSide::Up}, std::pair{w_.spedDown, TCropSide::Down},
          std::pair{w_.spedLeft, TCropSide::Left}, std::pair{w_.spedRight, TCropSide::Right}}) {
        connect(spin, &QSpinBox::valueChanged, this,
                Guarded([this, side = side](int value) { SpinnerChanged(side, value); }));
    }
    connect(w_.RectTracker, &TRectTracker::pressed, this, [this] {
        w_.RectTracker->update();
        model_.Pressed(ToCropRect(w_.RectTracker->geometry()));
    });
    connect(w_.RectTracker, &TRectTracker::mouseMoved, this, [this](QPoint position) {
        model_.Moved(ToCropRect(w_.RectTracker->geometry()), position.x(), position.y());
        ShowRect();
        ShowMargins();
    });
    connect(w_.btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(w_.btnDefault, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(w_.btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(w_.btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    connect(w_.imgbtnPlay, &QToolButton::clicked, this, Guarded([this] { imgbtnPlayClick(); }));
    connect(w_.imgbtnpause, &QToolButton::clicked, this, Guarded([this] { imgbtnpauseClick(); }));
    // Keys move the thumb and seek; a click or a drag shows the pictures under the thumb.
    connect(w_.trcPreview, &TPositionBar::valueChanged, this,
            Guarded([this](int position) { trcPreviewChange(position); }));
    connect(w_.trcPreview, &TPositionBar::scrubbed, this,
            Guarded([this](int position) { SeekTo(position); }));
    connect(w_.Timer, &QTimer::timeout, this, [this] { TimerTick(); });
}

// ---- Rectangle and spinners ------------------------------------------------------------

void TfrmCrop::ShowRect() {
    w_.RectTracker->setGeometry(ToQRect(model_.Rect()));
    w_.RectTracker->update();
}

// The spinners show the model's margins and keep to its ranges, for their arrows and for
// typing, without reacting to their own change. A spinner whose value and range stay as they
// are is left alone, so that what is being typed into it stays.
void TfrmCrop::ShowMargins() {
    const TViewMargins& m = model_.Margins();
    for (auto [spin, side, value] : {std::tuple{w_.spedUp, TCropSide::Up, m.Up},
                                     std::tuple{w_.spedDown, TCropSide::Down, m.Down},
                                     std::tuple{w_.spedLeft, TCropSide::Left, m.Left},
                                     std::tuple{w_.spedRight, TCropSide::Right, m.Right}}) {
        const TMarginRange range = model_.MarginRange(side);
        if (spin->value() == value && spin->minimum() == range.Min &&
            spin->maximum() == range.Max) {
            continue;
        }
        const QSignalBlocker updating(spin);
        spin->setRange(range.Min, range.Max);
        spin->setValue(value);
    }
}

void TfrmCrop::SpinnerChanged(TCropSide side, int value) {
    model_.SpinnerChanged(side, value);
    ShowRect();
    ShowMargins();
}

void TfrmCrop::btnResetClick() {
    model_.Reset();
    ShowMargins();
    ShowRect();
}

// ---- Preview ---------------------------------------------------------------------------

void TfrmCrop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // After the window is on screen: opening a DVD title takes a moment.
        QMetaObject::invokeMethod(this, Guarded([this] { FormShow(); }), Qt::QueuedConnection);
    }
}

// Plays the row (a file row its file, a DVD title row its title of the DVD location) and
// lays the rectangle over its picture. Without the libraries, or when the open fails, there
// is no preview and nothing to crop: Ok then stores zero margins.
void TfrmCrop::FormShow() {
    w_.lblSourceName->ClearName();
    w_.lblPTS->clear();
    w_.lblLength->clear();
    stopped_ = true;
    canvas_.fill(PreviewBackground);
    w_.imgPreview->setPixmap(QPixmap::fromImage(canvas_));
    w_.RectTracker->setGeometry(w_.imgPreview->rect());
    const TSourceRow& row = sources_.Row(row_);
    if ((!player_.LibrariesLoaded() && !player_.LoadLibraries(setup_.LibraryFolder)) ||
        !player_.Open(EditorSourceAddress(row, setup_.DvdFolder), w_.pan1, false)) {
        w_.imgbtnPlay->setEnabled(false);
        w_.imgbtnpause->setEnabled(false);
        return;
    }
    stopped_ = false;
    w_.imgbtnPlay->setEnabled(false);
    w_.imgbtnpause->setEnabled(true);
    SetUpPicture();
    ShowSourceName(row.Record.SourceName);
    TFileStreamInfo file;
    player_.Probe().GetFileStreamInfo(file);
    w_.lblLength->setText(QString::fromStdString(RoundedLengthText(file.Duration)));
    player_.Probe().CloseFile();
    w_.Timer->start();
    w_.RectTracker->update();
}

void TfrmCrop::SetUpPicture() {
    TMediaProbe& probe = player_.Probe();
    const bool video = probe.VideoStreamCount() > 0;
    w_.RectTracker->setVisible(video);
    w_.RectTracker->setEnabled(video);
    for (QSpinBox* spin : {w_.spedUp, w_.spedDown, w_.spedLeft, w_.spedRight}) {
        spin->setEnabled(video);
    }
    if (!video) {
        model_.Reset();
        ShowMargins();
        return;
    }
    TVideoStreamInfo info;
    probe.GetVideoStreamInfo(probe.FirstVideoStream(), info);
    // Margins are taken on the picture as it is shown, which is upright.
    int width = info.Width;
    int height = info.Height;
    if (RotationSwapsSides(info.Rotation)) {
        std::swap(width, height);
    }
    model_.SetSourceSize(width, height);
    // The player's pictures have this size once turned; before its first picture its
    // current frame may still have the stored size, so the probe's size is the one fitted.
    // The stored margins are in the pixels of the picture in the image at its default size.
    model_.PlacePicture(width, height, {0, 0, PreviewDefault.width(), PreviewDefault.height()});
    model_.FitToImage(ToCropRect(w_.imgPreview->rect()));
    model_.LoadMargins(sources_.Record(row_));
    ShowMargins();
    ShowRect();
}

void TfrmCrop::ShowSourceName(const std::string& name) {
    w_.lblSourceName->SetName(QString::fromStdString(name));
}

void TfrmCrop::PlayerFileOpen(std::int64_t duration) {
    player_.SetHook(true);
    duration_ = duration;
    w_.lblLength->setText(QString::fromStdString(RoundedLengthText(duration)));
    w_.lblPTS->setText(QString::fromStdString(PositionText(0)));
    TPositionBar* bar = w_.trcPreview;
    programmaticMove_ = true;
    bar->setTickPosition(QSlider::NoTicks);
    bar->setRange(0, bar->width());
    bar->SetThumbVisible(duration > 0);
    bar->setValue(0);
    programmaticMove_ = false;
}

// The seek bar follows playback unless the user holds it.
void TfrmCrop::PlayerPosition(std::int64_t position) {
    w_.lblPTS->setText(QString::fromStdString(PositionText(position)));
    programmaticMove_ = true;
    w_.trcPreview->FollowPosition(position, duration_);
    programmaticMove_ = false;
}

void TfrmCrop::PlayerState(TPlayState state) {
    if (state == psPause) {
        stopped_ = false;
        w_.imgbtnPlay->setEnabled(true);
        w_.imgbtnpause->setEnabled(false);
    } else if (state == psEnd) {
        w_.imgbtnPlay->setEnabled(true);
        w_.imgbtnpause->setEnabled(false);
        stopped_ = true;
        player_.Seek(0, false, 0);
        player_.Pause();
    }
}

// On the player's video thread, with the frame locked. While paused the player decodes only
// the picture a seek asks for, which is to be shown.
void TfrmCrop::PlayerHook(const TBitmap& frame) {
    if (stopped_ || frame.Width() <= 0 || frame.Height() <= 0) {
        return;
    }
    const std::lock_guard lock(frameLock_);
    if (frameCopy_.width() != frame.Width() || frameCopy_.height() != frame.Height()) {
        frameCopy_ = QImage(frame.Width(), frame.Height(), QImage::Format_BGR888);
    }
    const std::size_t rowBytes = std::size_t(frame.Width()) * TBitmap::BytesPerPixel;
    for (int y = 0; y < frame.Height(); ++y) {
        std::memcpy(frameCopy_.scanLine(y), frame.ScanLine(y), rowBytes);
    }
    freshFrame_ = true;
}

// Paints the latest frame fitted into the preview image; the light blue stays around it.
void TfrmCrop::TimerTick() {
    {
        const std::lock_guard lock(frameLock_);
        if (frameCopy_.isNull() || !freshFrame_) {
            return;
        }
        PaintFrame();
        freshFrame_ = false;
    }
    w_.imgPreview->setPixmap(QPixmap::fromImage(canvas_));
}

// With frameLock_ held.
void TfrmCrop::PaintFrame() {
    const std::optional<TCropRect> fitted = FitPicture(frameCopy_.width(), frameCopy_.height(),
                                                       {0, 0, canvas_.width(), canvas_.height()});
    if (!fitted) {
        return;
    }
    QPainter painter(&canvas_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ToQRect(*fitted), frameCopy_);
}

bool TfrmCrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == w_.imgPreview && event->type() == QEvent::Resize) {
        PreviewResized();
    }
    return QDialog::eventFilter(watched, event);
}

// The picture fills the image at its new size, the last frame is painted into it again and
// the rectangle and the spinners follow the picture, keeping the same area of it.
void TfrmCrop::PreviewResized() {
    canvas_ = QImage(w_.imgPreview->size(), QImage::Format_RGB32);
    canvas_.fill(PreviewBackground);
    {
        const std::lock_guard lock(frameLock_);
        if (!frameCopy_.isNull()) {
            PaintFrame();
        }
    }
    w_.imgPreview->setPixmap(QPixmap::fromImage(canvas_));
    if (model_.FitToImage(ToCropRect(w_.imgPreview->rect()))) {
        ShowRect();
        ShowMargins();
    } else {
        w_.RectTracker->setGeometry(w_.imgPreview->rect());
    }
}

// A move of the bar by keys seeks; the editor's own moves and the mouse's (which scrub) do
// not.
void TfrmCrop::trcPreviewChange(int position) {
    if (programmaticMove_ || w_.trcPreview->isSliderDown() ||
        (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        return;
    }
    SeekTo(position);
}

// Shows the picture at the bar's position; position 0 does not seek.
void TfrmCrop::SeekTo(int position) {
    const int max = w_.trcPreview->maximum();
    if (max > 0 && duration_ * position / max > 0) {
        ++seekCount_;
        player_.Seek(0, false, w_.trcPreview->TimeAt(position, duration_));
    }
}

void TfrmCrop::imgbtnPlayClick() {
    if (!player_.Paused()) {
        return;
    }
    player_.Resume();
    stopped_ = false;
    w_.imgbtnPlay->setEnabled(false);
    w_.imgbtnpause->setEnabled(true);
}

void TfrmCrop::imgbtnpauseClick() {
    stopped_ = false;
    player_.Pause();
    w_.imgbtnPlay->setEnabled(true);
    w_.imgbtnpause->setEnabled(false);
}

// ---- Ok, Cancel, closing ---------------------------------------------------------------

void TfrmCrop::btnOkClick() {
    sources_.EditRecord(row_, [this](TlvFilesRecord& record) { model_.Store(record); });
    StopPlayer();
    accept();
}

void TfrmCrop::btnCancelClick() {
    StopPlayer();
    reject();
}

void TfrmCrop::done(int result) {
    StopPlayer();
    QDialog::done(result);
}

// The hook is off and the player's threads have ended: no frame arrives any more.
void TfrmCrop::StopPlayer() {
    stopped_ = true;
    w_.Timer->stop();
    player_.SetHook(false);
    player_.Stop(true);
    player_.SetOnPosition(nullptr);
    player_.SetOnState(nullptr);
    player_.SetOnHook(nullptr);
    const std::lock_guard lock(frameLock_);
    frameCopy_ = QImage();
}

} // namespace tessaro
