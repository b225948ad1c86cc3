/*
 * Builds the watermark editor window: a preview group that plays the row's source, three tab pages
 * (a text, an image and colour effects), and Ok and Cancel. Each control change first goes to
 * TWatermarkEditorModel. The page's controls are then refreshed from the model, and Publish hands
 * the model's values to effects_, whose Hook receives each played frame. The constructor shows the
 * model's values before connecting any signal, so filling the controls triggers no handler; the
 * source is opened only after the window first shows. Ok writes the model and the effects_
 * placement into the row's record, and every way of closing stops the player and clears its
 * callbacks.
 */
#include "watermark/FrmWatermark.h"

#include "EditorSource.h"
#include "EditorWidgets.h"
#include "PositionBar.h"
#include "VideoSurfaceWidget.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "sources/SourceListModel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace tessaro {

namespace {

// The colour box's entries; the first is what a row without a text shows.
struct TNamedColor {
    const char* Name;
    std::uint32_t Rgb;
};
// Rgb packs a colour as 0xRRGGBB, which ToQColor splits into channels. The order of this list is
// the order of the colour box's entries.
constexpr TNamedColor StandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

QColor ToQColor(std::uint32_t rgb) {
    // For example, 0x808000 gives red 128, green 128 and blue 0.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

void AddColorItem(QComboBox* box, const QString& name, std::uint32_t rgb) {
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(rgb));
    // The packed colour is stored as the item's data, so findData and SelectedColor work on the
    // value rather than on the entry's name.
    box->addItem(QIcon(swatch), name, QVariant::fromValue(rgb));
}

// Selects rgb in the colour box, adding it as a custom entry when it is not listed.
void SelectColor(QComboBox* box, std::uint32_t rgb) {
    // The search is by packed value, so a colour that was added earlier as Custom is found and
    // selected again rather than added a second time.
    int index = box->findData(QVariant::fromValue(rgb));
    if (index < 0) {
        AddColorItem(box, QStringLiteral("Custom"), rgb);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

std::uint32_t SelectedColor(const QComboBox* box) {
    return box->currentData().value<std::uint32_t>();
}

QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy) {
    QLabel* label = MakeLabel(parent, text);
    label->setBuddy(buddy);
    return label;
}

QSlider* MakeSlider(QWidget* parent, const char* name, TWatermarkRange range) {
    auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
    // The slider's limits are also the limits TakeTypedNumbers later accepts for a typed number.
    slider->setRange(range.Min, range.Max);
    return slider;
}

// A captioned slider with a number box that shows its position and takes a typed one.
struct TSliderRow {
    const char* Caption;
    const char* SliderName;
    const char* NumberName;
    const char* NumberAccessibleName;
    TWatermarkRange Range;
    bool Percent; // a "%" after the number box
};

// The caption on a line of its own, then the slider, its number and the "%".
void MakeSliderRow(QWidget* page, QVBoxLayout* rows, const TSliderRow& row, QSlider*& slider,
                   QLineEdit*& number) {
    slider = MakeSlider(page, row.SliderName, row.Range);
    rows->addWidget(Caption(page, row.Caption, slider));
    number = Named(new TValueEdit(QStringLiteral("0"), page), row.NumberName);
    number->setAccessibleName(QString::fromUtf8(row.NumberAccessibleName));
    // The box reserves room for ten times the larger of -Min and Max. For example, a range of -100
    // to 100 reserves the width of "1000", which fits a minus sign and three digits.
    ReserveTextWidth(number, QString::number(std::max(-row.Range.Min, row.Range.Max) * 10), 12);
    // Fixing the box at its reserved width leaves all extra room to the slider, which has stretch
    // 1.
    number->setMaximumWidth(number->minimumWidth());
    auto* line = new QHBoxLayout;
    line->addWidget(slider, 1);
    line->addWidget(number);
    if (row.Percent) {
        line->addWidget(MakeLabel(page, "%"));
    }
    rows->addLayout(line);
}

// A page's button at its bottom right, under the rest of the page.
void AddPageButton(QVBoxLayout* rows, QPushButton* button) {
    // The stretch takes up the empty height, which pushes the button down to the bottom of the
    // page.
    rows->addStretch();
    rows->addWidget(button, 0, Qt::AlignRight);
}

void ShowSlider(QSlider* slider, int value) {
    // The signal is blocked so that showing a value does not reach the valueChanged handlers that
    // would write it back into the model.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

void ShowNumber(QLineEdit* box, int value) {
    // setText does not emit editingFinished, so showing a number never feeds back through
    // TakeTypedNumbers.
    box->setText(QString::number(value));
}

// A number confirmed in a slider's box moves the slider, through which every change of its
// value goes; anything else (not a number, outside the slider's range) puts the slider's
// value back into the box.
void TakeTypedNumbers(QSlider* slider, QLineEdit* number) {
    // editingFinished fires on Return or when the box loses focus. A typed value goes through
    // slider->setValue, so the slider's own handler updates the model and the box.
    QObject::connect(number, &QLineEdit::editingFinished, slider, [slider, number] {
        const std::optional<int> typed =
            TypedNumber(number->text().toStdString(), {slider->minimum(), slider->maximum()});
        // A read-only box belongs to a position that is switched off, so its text is ignored even
        // when it is a valid number.
        if (typed && !number->isReadOnly()) {
            slider->setValue(*typed);
        }
        // This always runs: a value such as "250" on a 0 to 200 slider, or a non-number, is
        // replaced by the slider's current value.
        ShowNumber(number, slider->value());
    });
}

} // namespace

TfrmWaterMark::TfrmWaterMark(TSourceListModel& sources, int row, TWatermarkSetup setup,
                             QWidget* parent)
    : QDialog(parent), sources_(sources), row_(row), setup_(std::move(setup)),
      model_(sources.Record(row)) {
    setObjectName(QStringLiteral("frmWaterMark"));
    setWindowTitle(QStringLiteral("Water Mark"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildPreview();
    w_.pgcWaterMark = Named(new QTabWidget(this), "pgcWaterMark");
    auto* text = Named(new QWidget, "tsAddText");
    auto* image = Named(new QWidget, "tsAddImage");
    auto* effect = Named(new QWidget, "tsEffect");
    BuildTextPage(text);
    BuildImagePage(image);
    BuildEffectPage(effect);
    w_.pgcWaterMark->addTab(text, QStringLiteral("Add Text"));
    w_.pgcWaterMark->addTab(image, QStringLiteral("Add Image"));
    w_.pgcWaterMark->addTab(effect, QStringLiteral("Effect"));
    // The image page is the one shown first.
    w_.pgcWaterMark->setCurrentWidget(image);
    w_.btnOk = MakeButton(this, "btnOk", "&Ok");
    w_.btnCancel = MakeButton(this, "btnCancel", "&Cancel");
    // As the default button, Ok is pressed by Return in the dialog.
    w_.btnOk->setDefault(true);
    LayOut();
    SetTabOrder();

    // ShowValues runs before ConnectControls, so filling every control from the model fires none
    // of the handlers that write into the model.
    ShowValues();
    ConnectControls();
    // The picture as it will be output: the text and the image are placed on what the crop
    // leaves, and that is what the preview shows.
    const TCropMargins& crop = model_.Values().Crop;
    w_.imgPreview->SetCropMargins(QMargins(crop.Left, crop.Top, crop.Right, crop.Bottom));
    // Publishing here gives effects_ the model's values before the first hooked frame arrives,
    // which can only happen after showEvent opens the source.
    Publish();

    // The callbacks are installed before the source is opened in showEvent, so the file-open
    // report is not missed.
    player_.SetOnFileOpen(
        [this](TCustomPlayer*, std::int64_t duration, int, int, int& screenWidth,
               int& screenHeight) { PlayerFileOpen(duration, screenWidth, screenHeight); });
    player_.SetOnPosition(
        [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
    // Every played frame passes through effects_.Hook. StopPlayer removes this callback and the
    // position and state callbacks.
    player_.SetOnHook(
        [this](TCustomPlayer*, TBitmap& frame, std::int64_t) { effects_.Hook(frame); });
}

TfrmWaterMark::~TfrmWaterMark() {
    // Stopping here means none of the callbacks that capture this runs once the window is gone.
    StopPlayer();
}

// ---- Controls --------------------------------------------------------------------------

void TfrmWaterMark::BuildPreview() {
    preview_ = Named(new QGroupBox(QStringLiteral("Source Preview"), this), "grpPreview");
    w_.imgPreview = MakePreviewPicture(preview_);
    w_.imgPreview->setMinimumSize(PreviewMinimum);
    w_.imgPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w_.trcPreview = MakePreviewPositionBar(preview_);
    // The seek bar and both buttons stay off until a source opens: PlayerFileOpen enables the bar
    // and OpenPreview enables Pause.
    w_.trcPreview->setEnabled(false);
    w_.spdBtnPlay = MakeImageButton(preview_, "spdBtnPlay", QStyle::SP_MediaPlay, "play");
    w_.spdBtnPause = MakeImageButton(preview_, "spdBtnPause", QStyle::SP_MediaPause, "pause");
    w_.spdBtnPlay->setEnabled(false);
    w_.spdBtnPause->setEnabled(false);
    w_.lblPTS = Named(MakeLabel(preview_, ""), "lblPTS");
    w_.lblPTS->setAccessibleName(QStringLiteral("Position"));
    // Reserving the widest text keeps the layout from shifting while the time labels change.
    ReserveTextWidth(w_.lblPTS, QStringLiteral("Time: ") + WidestTime);
    w_.lblLength = Named(MakeLabel(preview_, ""), "lblLength");
    w_.lblLength->setAccessibleName(QStringLiteral("Duration"));
    ReserveTextWidth(w_.lblLength, QStringLiteral("Duration: ") + WidestTime);

    LayOutPreview(new QVBoxLayout(preview_), w_.imgPreview, w_.trcPreview,
                  {w_.spdBtnPlay, w_.spdBtnPause, w_.lblPTS, w_.lblLength});
}

void TfrmWaterMark::BuildTextPage(QWidget* page) {
    w_.cmbFont = Named(new QFontComboBox(page), "cmbFont");
    w_.cmbFont->lineEdit()->setAccessibleName(QStringLiteral("Font name"));
    FitToEntries(w_.cmbFont);
    w_.cmbFontSize = Named(new QComboBox(page), "cmbFontSize");
    w_.cmbFontSize->setEditable(true);
    // The validator limits typed sizes to 1 to 999, but an empty edit text still reaches the size
    // handler.
    w_.cmbFontSize->setValidator(new QIntValidator(1, 999, w_.cmbFontSize));
    w_.cmbFontSize->lineEdit()->setAccessibleName(QStringLiteral("Font size"));
    w_.cmbFontSize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    w_.cmbFontColor = Named(new QComboBox(page), "cmbFontColor");
    w_.cmbFontColor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The colour box is filled only here. SelectColor may append Custom entries later.
    for (const TNamedColor& color : StandardColors) {
        AddColorItem(w_.cmbFontColor, QString::fromUtf8(color.Name), color.Rgb);
    }
    const auto style = [page](const char* name, const char* caption) {
        return Named(new QCheckBox(QString::fromUtf8(caption), page), name);
    };
    w_.chkBold = style("chkBold", "Bold");
    w_.chkItalic = style("chkItalic", "Italic");
    w_.chkUnderline = style("chkUnderline", "Underline");
    w_.chkStrikeOut = style("chkStrikeOut", "StrikeOut");

    auto* font = new QGridLayout;
    font->addWidget(Caption(page, "Font:", w_.cmbFont), 0, 0);
    font->addWidget(w_.cmbFont, 0, 1, 1, 2);
    font->addWidget(Caption(page, "Font Size:", w_.cmbFontSize), 1, 0);
    font->addWidget(w_.cmbFontSize, 1, 1, Qt::AlignLeft);
    font->addWidget(Caption(page, "Font Color:", w_.cmbFontColor), 2, 0);
    font->addWidget(w_.cmbFontColor, 2, 1, Qt::AlignLeft);
    font->addWidget(MakeLabel(page, "Font Style:"), 3, 0);
    font->addWidget(w_.chkBold, 3, 1);
    font->addWidget(w_.chkItalic, 3, 2);
    font->addWidget(w_.chkUnderline, 4, 1);
    font->addWidget(w_.chkStrikeOut, 4, 2);
    // Only column 2 stretches, so the captions and the first column of style boxes keep their
    // natural widths.
    font->setColumnStretch(2, 1);

    w_.edtFont = Named(new QLineEdit(page), "edtFont");
    w_.edtFont->setAccessibleName(QStringLiteral("Watermark text"));

    auto* rows = new QVBoxLayout(page);
    rows->addLayout(font);
    rows->addWidget(w_.edtFont);
    MakeSliderRow(page, rows,
                  {"Horizontal Position:", "trcTextHoriz", "edtTextHoriz", "Text horizontal %",
                   PositionRange, true},
                  w_.trcTextHoriz, w_.edtTextHoriz);
    MakeSliderRow(page, rows,
                  {"Vertical Position:", "trcTextVert", "edtTextVert", "Text vertical %",
                   PositionRange, true},
                  w_.trcTextVert, w_.edtTextVert);
    w_.btnClearText = MakeButton(page, "btnClearText", "Clear Text");
    AddPageButton(rows, w_.btnClearText);
}

void TfrmWaterMark::BuildImagePage(QWidget* page) {
    w_.edtAddImage = Named(new QLineEdit(page), "edtAddImage");
    // The path can only change through Browse. Browse's setText fires textChanged, which carries
    // the path to the model.
    w_.edtAddImage->setReadOnly(true);
    w_.btnBrows = MakeButton(page, "btnBrows", "&Browse");
    auto* file = new QHBoxLayout;
    file->addWidget(Caption(page, "Image:", w_.edtAddImage));
    file->addWidget(w_.edtAddImage, 1);
    file->addWidget(w_.btnBrows);

    auto* rows = new QVBoxLayout(page);
    rows->addLayout(file);
    MakeSliderRow(page, rows,
                  {"Horizontal Position:", "trcImageHoriz", "edtImageHoriz", "Image horizontal %",
                   PositionRange, true},
                  w_.trcImageHoriz, w_.edtImageHoriz);
    MakeSliderRow(page, rows,
                  {"Vertical Position:", "trcImageVert", "edtImageVert", "Image vertical %",
                   PositionRange, true},
                  w_.trcImageVert, w_.edtImageVert);
    // The transparence row has no "%" after its number box.
    MakeSliderRow(page, rows,
                  {"Transparence:", "trcImageAlpha", "edtImageAlpha", "Transparence value",
                   AlphaRange, false},
                  w_.trcImageAlpha, w_.edtImageAlpha);

    // The two buttons share a parent, so Qt makes them exclusive. The model only keeps which one
    // is checked, as style 1 or 2.
    w_.rbTransparent1 =
        Named(new QRadioButton(QStringLiteral("Transparent style 1"), page), "rbTransparent1");
    w_.rbTransparent2 =
        Named(new QRadioButton(QStringLiteral("Transparent style 2"), page), "rbTransparent2");
    rows->addWidget(w_.rbTransparent1);
    rows->addWidget(w_.rbTransparent2);
    w_.btnClearImage = MakeButton(page, "btnClearImage", "Clear Image");
    AddPageButton(rows, w_.btnClearImage);
}

void TfrmWaterMark::BuildEffectPage(QWidget* page) {
    auto* rows = new QVBoxLayout(page);
    const auto row = [page, rows](const char* caption, const char* slider, const char* spinner,
                                  TWatermarkRange range, QSlider*& track, QSpinBox*& spin) {
        track = MakeSlider(page, slider, range);
        rows->addWidget(Caption(page, caption, track));
        QString name = QString::fromUtf8(caption);
        // chop(1) drops the caption's colon, so "Brightness:" becomes the spinner's accessible
        // name "Brightness value".
        name.chop(1);
        spin =
            MakeNumberSpinner(page, spinner, range.Min, range.Max, name + QStringLiteral(" value"));
        auto* line = new QHBoxLayout;
        line->addWidget(track, 1);
        line->addWidget(spin);
        rows->addLayout(line);
    };
    row("Brightness:", "trcBrightness", "spedtBrightness", BrightnessRange, w_.trcBrightness,
        w_.spedtBrightness);
    row("Contrast:", "trcContrast", "spedtContrast", ContrastRange, w_.trcContrast,
        w_.spedtContrast);
    row("Saturation:", "trcSaturation", "spedtSaturation", SaturationRange, w_.trcSaturation,
        w_.spedtSaturation);
    row("Exposure:", "trcExposure", "spedtExposure", ExposureRange, w_.trcExposure,
        w_.spedtExposure);
    w_.chkProcessText =
        Named(new QCheckBox(QStringLiteral("Process  Added Text"), page), "chkProcessText");
    w_.chkProcessImage =
        Named(new QCheckBox(QStringLiteral("Process  Added Image"), page), "chkProcessImage");
    rows->addWidget(w_.chkProcessText);
    rows->addWidget(w_.chkProcessImage);
    w_.btnReset = MakeButton(page, "btnReset", "Reset");
    AddPageButton(rows, w_.btnReset);
}

// The preview on the left, the pages on the right, Ok and Cancel at the bottom right. The
// preview takes any room to spare.
void TfrmWaterMark::LayOut() {
    auto* top = new QHBoxLayout;
    top->addWidget(preview_, 1);
    top->addWidget(w_.pgcWaterMark);
    LayOutEditorWindow(this, top, {}, w_.btnOk, w_.btnCancel, DefaultSize);
}

void TfrmWaterMark::SetTabOrder() {
    const QWidget* order[] = {
        w_.spdBtnPlay,     w_.spdBtnPause,     w_.trcPreview,     w_.pgcWaterMark,
        w_.cmbFont,        w_.cmbFontSize,     w_.cmbFontColor,   w_.chkBold,
        w_.chkItalic,      w_.chkUnderline,    w_.chkStrikeOut,   w_.edtFont,
        w_.trcTextHoriz,   w_.edtTextHoriz,    w_.trcTextVert,    w_.edtTextVert,
        w_.btnClearText,   w_.edtAddImage,     w_.btnBrows,       w_.trcImageHoriz,
        w_.edtImageHoriz,  w_.trcImageVert,    w_.edtImageVert,   w_.trcImageAlpha,
        w_.edtImageAlpha,  w_.rbTransparent1,  w_.rbTransparent2, w_.btnClearImage,
        w_.trcBrightness,  w_.spedtBrightness, w_.trcContrast,    w_.spedtContrast,
        w_.trcSaturation,  w_.spedtSaturation, w_.trcExposure,    w_.spedtExposure,
        w_.chkProcessText, w_.chkProcessImage, w_.btnReset,       w_.btnOk,
        w_.btnCancel,
    };
    // Each neighbouring pair is chained, so Tab runs through the array in order from Play to
    // Cancel. The const_cast is needed because setTabOrder takes non-const widgets.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
}

// ---- Values ----------------------------------------------------------------------------

// Every control from the model, without reacting to its own change.
void TfrmWaterMark::ShowValues() {
    const TEffectSettings& v = model_.Values();
    const QSignalBlocker quietFont(w_.cmbFont);
    const QSignalBlocker quietSize(w_.cmbFontSize);
    const QSignalBlocker quietColor(w_.cmbFontColor);
    const QSignalBlocker quietText(w_.edtFont);
    // The size list is filled only once, because ShowValues runs again after Reset, Clear Text and
    // Clear Image.
    if (w_.cmbFontSize->count() == 0) {
        for (const std::string& size : FontSizeItems()) {
            w_.cmbFontSize->addItem(QString::fromStdString(size));
        }
    }
    // An empty text means there is no watermark text: the font controls show a fresh
    // TWatermarkFont's size and colour and the desktop font, not the stored font.
    if (v.WatermarkText.empty()) {
        // A new text: the desktop's sans font, white, at a size that reads on the picture.
        const TWatermarkFont fresh;
        w_.cmbFont->setCurrentFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        w_.cmbFontSize->setCurrentIndex(w_.cmbFontSize->findText(QString::number(fresh.Size)));
        SelectColor(w_.cmbFontColor, fresh.Color);
        w_.edtFont->clear();
    } else {
        w_.cmbFont->setCurrentFont(QFont(QString::fromStdString(v.WatermarkFont.Name)));
        w_.cmbFontSize->setEditText(QString::number(v.WatermarkFont.Size));
        SelectColor(w_.cmbFontColor, model_.ColorBoxColor());
        w_.edtFont->setText(QString::fromStdString(v.WatermarkText));
    }
    // setChecked emits toggled, and the two process boxes react to toggled, so each box is blocked
    // while it is set.
    for (auto [box, on] : {std::pair{w_.chkBold, v.WatermarkFont.Bold},
                           std::pair{w_.chkItalic, v.WatermarkFont.Italic},
                           std::pair{w_.chkUnderline, v.WatermarkFont.Underline},
                           std::pair{w_.chkStrikeOut, v.WatermarkFont.StrikeOut},
                           std::pair{w_.chkProcessText, v.ProcessText},
                           std::pair{w_.chkProcessImage, v.ProcessImage}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    for (auto [slider, number, value] :
         {std::tuple{w_.trcTextHoriz, w_.edtTextHoriz, v.TextHorzPercent},
          std::tuple{w_.trcTextVert, w_.edtTextVert, v.TextVertPercent},
          std::tuple{w_.trcImageHoriz, w_.edtImageHoriz, v.ImageHorzPercent},
          std::tuple{w_.trcImageVert, w_.edtImageVert, v.ImageVertPercent},
          std::tuple{w_.trcImageAlpha, w_.edtImageAlpha, v.ImageAlpha}}) {
        // The slider is blocked inside ShowSlider. The number box needs no blocking, since setText
        // does not emit editingFinished.
        ShowSlider(slider, value);
        ShowNumber(number, value);
    }
    for (auto [slider, spinner, value] :
         {std::tuple{w_.trcBrightness, w_.spedtBrightness, v.Brightness},
          std::tuple{w_.trcContrast, w_.spedtContrast, v.Contrast},
          std::tuple{w_.trcSaturation, w_.spedtSaturation, v.Saturation},
          std::tuple{w_.trcExposure, w_.spedtExposure, v.Exposure}}) {
        ShowSlider(slider, value);
        // Left unblocked, the spinner's valueChanged would move the slider and so write the model.
        const QSignalBlocker quiet(spinner);
        spinner->setValue(value);
    }
    {
        const QSignalBlocker quiet1(w_.rbTransparent1);
        const QSignalBlocker quiet2(w_.rbTransparent2);
        (v.TransparentStyle == 1 ? w_.rbTransparent1 : w_.rbTransparent2)->setChecked(true);
    }
    w_.edtAddImage->setText(QString::fromStdString(v.ImageFile));
    // The handlers that normally refresh the text box font and the enabling were blocked above, so
    // both are called here directly.
    ShowTextFont();
    ShowEnabling();
}

// The text box shows the watermark text in its own font and colour.
void TfrmWaterMark::ShowTextFont() {
    const TWatermarkFont& font = model_.Values().WatermarkFont;
    // A font with no name falls back to the desktop's general font, as a new text does.
    QFont shown = font.Name.empty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                    : QFont(QString::fromStdString(font.Name));
    shown.setPointSize(font.Size);
    shown.setBold(font.Bold);
    shown.setItalic(font.Italic);
    shown.setUnderline(font.Underline);
    shown.setStrikeOut(font.StrikeOut);
    w_.edtFont->setFont(shown);
    // On the colour of its outline, so that a white text shows in the box too.
    QPalette palette = w_.edtFont->palette();
    palette.setColor(QPalette::Text, ToQColor(font.Color));
    palette.setColor(QPalette::Base, ToQColor(OutlineColor(font.Color)));
    w_.edtFont->setPalette(palette);
}

// A position's number box takes typing only while its slider is on.
void TfrmWaterMark::ShowEnabling() {
    for (auto [slider, number, on] :
         {std::tuple{w_.trcTextHoriz, w_.edtTextHoriz, model_.TextPositionEnabled()},
          std::tuple{w_.trcTextVert, w_.edtTextVert, model_.TextPositionEnabled()},
          std::tuple{w_.trcImageHoriz, w_.edtImageHoriz, model_.ImagePositionEnabled()},
          std::tuple{w_.trcImageVert, w_.edtImageVert, model_.ImagePositionEnabled()}}) {
        slider->setEnabled(on);
        // The alpha row is not listed here, so its slider and box are always usable.
        // TakeTypedNumbers ignores typing in a read-only box.
        number->setReadOnly(!on);
    }
}

// The preview's next frame paints what the controls now show.
void TfrmWaterMark::Publish() {
    effects_.Publish(model_.Values());
}

void TfrmWaterMark::ConnectControls() {
    for (auto [slider, number] :
         {std::pair{w_.trcTextHoriz, w_.edtTextHoriz}, std::pair{w_.trcTextVert, w_.edtTextVert},
          std::pair{w_.trcImageHoriz, w_.edtImageHoriz},
          std::pair{w_.trcImageVert, w_.edtImageVert},
          std::pair{w_.trcImageAlpha, w_.edtImageAlpha}}) {
        // The five slider rows with number boxes, transparence included, take typed numbers. The
        // effect rows use spin boxes instead.
        TakeTypedNumbers(slider, number);
    }
    ConnectTextPage();
    ConnectImagePage();
    ConnectEffectPage();
    connect(w_.spdBtnPlay, &QToolButton::clicked, this, Guarded([this] { spdBtnPlayClick(); }));
    connect(w_.spdBtnPause, &QToolButton::clicked, this, Guarded([this] { spdBtnPauseClick(); }));
    // A click or a drag on the bar shows the picture under the thumb; keys only move it.
    connect(w_.trcPreview, &TPositionBar::scrubbed, this, Guarded([this](int value) {
                // The maximum stays 0 until PlayerFileOpen sets the range, so no seek is asked for
                // before a source is open.
                if (w_.trcPreview->maximum() > 0) {
                    player_.Seek(0, false, w_.trcPreview->TimeAt(value, duration_));
                }
            }));
    connect(w_.imgPreview, &TVideoSurfaceWidget::picturePainted, this,
            [this] { PreviewPainted(); });
    connect(w_.btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(w_.btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
}

void TfrmWaterMark::ConnectTextPage() {
    // Each change goes through the model, then the controls and the preview follow it.
    const auto changed = [this](auto change) {
        // The wrapper passes the signal's arguments to the change, so each handler below only has
        // to write the model; the refresh and Publish are common to all of them.
        return [this, change](auto... value) {
            change(value...);
            ShowTextFont();
            ShowEnabling();
            Publish();
        };
    };
    connect(w_.edtFont, &QLineEdit::textChanged, this, changed([this](const QString& text) {
                // The text is sent together with the font name, size and colour the controls
                // currently show, not on its own.
                model_.SetText(text.toStdString(), w_.cmbFont->currentText().toStdString(),
                               w_.cmbFontSize->currentText().toInt(),
                               SelectedColor(w_.cmbFontColor));
            }));
    connect(
        w_.cmbFont, &QFontComboBox::currentFontChanged, this,
        changed([this](const QFont& font) { model_.SetFontName(font.family().toStdString()); }));
    connect(w_.cmbFontSize, &QComboBox::currentTextChanged, this,
            changed([this](const QString& size) { model_.SetFontSize(size.toInt()); }));
    connect(w_.cmbFontColor, &QComboBox::currentIndexChanged, this,
            changed([this](int) { model_.SetFontColor(SelectedColor(w_.cmbFontColor)); }));
    // clicked fires only on a user click and never on setChecked, so ShowValues cannot set these
    // off.
    connect(w_.chkBold, &QCheckBox::clicked, this,
            changed([this](bool on) { model_.SetBold(on); }));
    connect(w_.chkItalic, &QCheckBox::clicked, this,
            changed([this](bool on) { model_.SetItalic(on); }));
    connect(w_.chkUnderline, &QCheckBox::clicked, this,
            changed([this](bool on) { model_.SetUnderline(on); }));
    connect(w_.chkStrikeOut, &QCheckBox::clicked, this,
            changed([this](bool on) { model_.SetStrikeOut(on); }));
    connect(w_.trcTextHoriz, &QSlider::valueChanged, this, changed([this](int value) {
                model_.SetTextHorz(value);
                // The number box follows the slider whether the change came from dragging or from
                // a typed number.
                ShowNumber(w_.edtTextHoriz, value);
            }));
    connect(w_.trcTextVert, &QSlider::valueChanged, this, changed([this](int value) {
                model_.SetTextVert(value);
                ShowNumber(w_.edtTextVert, value);
            }));
    connect(w_.btnClearText, &QPushButton::clicked, this, [this] { btnClearTextClick(); });
}

void TfrmWaterMark::ConnectImagePage() {
    const auto changed = [this](auto change) {
        return [this, change](auto... value) {
            change(value...);
            ShowEnabling();
            Publish();
        };
    };
    // `set` is a TWatermarkEditorModel member function, which the handler calls on model_ with the
    // slider's value.
    const auto slider = [this, changed](QSlider* track, QLineEdit* number, auto set) {
        connect(track, &QSlider::valueChanged, this, changed([this, number, set](int value) {
                    (model_.*set)(value);
                    ShowNumber(number, value);
                }));
    };
    slider(w_.trcImageHoriz, w_.edtImageHoriz, &TWatermarkEditorModel::SetImageHorz);
    slider(w_.trcImageVert, w_.edtImageVert, &TWatermarkEditorModel::SetImageVert);
    slider(w_.trcImageAlpha, w_.edtImageAlpha, &TWatermarkEditorModel::SetImageAlpha);
    connect(w_.edtAddImage, &QLineEdit::textChanged, this,
            changed([this](const QString& file) { model_.SetImageFile(file.toStdString()); }));
    // Only the first button is connected: checking either button toggles this one, so on gives
    // style 1 and off gives style 2.
    connect(w_.rbTransparent1, &QRadioButton::toggled, this,
            changed([this](bool on) { model_.SetTransparentStyle(on ? 1 : 2); }));
    connect(w_.btnBrows, &QPushButton::clicked, this, Guarded([this] { btnBrowsClick(); }));
    connect(w_.btnClearImage, &QPushButton::clicked, this, [this] { btnClearImageClick(); });
}

void TfrmWaterMark::ConnectEffectPage() {
    // Slider and spinner mirror each other; either one changes the model.
    const auto pair = [this](QSlider* track, QSpinBox* spin, auto set) {
        connect(track, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        // The two mirror each other without looping, because setValue with the value already held
        // emits nothing.
        connect(spin, &QSpinBox::valueChanged, track, &QSlider::setValue);
        // Only the slider writes the model, so a spinner change reaches the model through the
        // slider.
        connect(track, &QSlider::valueChanged, this, [this, set](int value) {
            (model_.*set)(value);
            Publish();
        });
    };
    pair(w_.trcBrightness, w_.spedtBrightness, &TWatermarkEditorModel::SetBrightness);
    pair(w_.trcContrast, w_.spedtContrast, &TWatermarkEditorModel::SetContrast);
    pair(w_.trcSaturation, w_.spedtSaturation, &TWatermarkEditorModel::SetSaturation);
    pair(w_.trcExposure, w_.spedtExposure, &TWatermarkEditorModel::SetExposure);
    connect(w_.chkProcessText, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetProcessText(on);
        Publish();
    });
    connect(w_.chkProcessImage, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetProcessImage(on);
        Publish();
    });
    connect(w_.btnReset, &QPushButton::clicked, this, [this] {
        model_.ResetEffects();
        // ShowValues refreshes every control with signals blocked, which is why Publish follows
        // explicitly.
        ShowValues();
        Publish();
    });
}

void TfrmWaterMark::btnBrowsClick() {
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("OpenPictureDialog1"));
    // Qt's own file dialog is used instead of the platform's. ExistingFile allows a single file
    // that already exists.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Image files (*.bmp *.png *.jpg *.jpeg)"),
                           QStringLiteral("Bitmap files (*.bmp)")});
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // The path goes into the box, and the box's textChanged handler stores it in the model and
        // publishes.
        w_.edtAddImage->setText(dialog.selectedFiles().constFirst());
    }
}

void TfrmWaterMark::btnClearImageClick() {
    model_.ClearImage();
    effects_.ForgetImagePosition();
    // The cleared model is shown with signals blocked, so the preview is updated by the Publish
    // that follows.
    ShowValues();
    Publish();
}

void TfrmWaterMark::btnClearTextClick() {
    model_.ClearText();
    effects_.ForgetTextPosition();
    // As with the image: the controls are refilled quietly and then published once.
    ShowValues();
    Publish();
}

// ---- Preview ---------------------------------------------------------------------------

void TfrmWaterMark::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // opened_ makes only the first showing open the source. Later showings keep the player as it
    // is.
    if (!opened_) {
        opened_ = true;
        // After the window is on screen: opening a DVD title takes a moment.
        QMetaObject::invokeMethod(this, Guarded([this] { OpenPreview(); }), Qt::QueuedConnection);
    }
}

// Plays the row: a file row its file, a DVD title row its title of the DVD location. Without
// the libraries or when the open fails there is no preview; the controls still work.
void TfrmWaterMark::OpenPreview() {
    // The libraries are loaded once, from the setup's folder. Later showings find them already
    // loaded.
    if (!player_.LibrariesLoaded() && !player_.LoadLibraries(setup_.LibraryFolder)) {
        return;
    }
    const TSourceRow& row = sources_.Row(row_);
    // A file row plays its file; a DVD title row plays its title from setup_.DvdFolder.
    const std::string source = EditorSourceAddress(row, setup_.DvdFolder);
    if (!player_.Open(source, w_.imgPreview, false)) {
        return;
    }
    // After a successful open the buttons show playback as running: Pause is on and Play is off.
    w_.spdBtnPlay->setEnabled(false);
    w_.spdBtnPause->setEnabled(true);
    setWindowTitle(QString::fromStdString(WatermarkCaption(row.Record.SourceName)));
}

void TfrmWaterMark::PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight) {
    // The player is told the preview panel's current size through the callback's output
    // parameters.
    screenWidth = w_.imgPreview->width();
    screenHeight = w_.imgPreview->height();
    // The hook is switched on only once a file is open, so from then on frames pass to
    // effects_.Hook.
    player_.SetHook(true);
    duration_ = duration;
    w_.lblLength->setText(ClockDurationText(duration));
    w_.lblPTS->setText(ClockPositionText(0));
    TPositionBar* bar = w_.trcPreview;
    // The bar is blocked so that setting it up emits nothing the scrub handler would take as a
    // seek.
    const QSignalBlocker quiet(bar);
    bar->setTickPosition(QSlider::NoTicks);
    // There is one bar step per pixel: a 300-pixel bar gets steps 0 to 300.
    bar->setRange(0, bar->width());
    // Without a duration the bar shows no thumb.
    bar->SetThumbVisible(duration > 0);
    bar->setValue(0);
    bar->setEnabled(true);
}

// The seek bar follows playback unless the user holds it.
void TfrmWaterMark::PlayerPosition(std::int64_t position) {
    w_.lblPTS->setText(ClockPositionText(position));
    // The bar is off after playback ends, and stays where it was until Play turns it back on.
    if (w_.trcPreview->isEnabled()) {
        w_.trcPreview->FollowPosition(position, duration_);
    }
}

void TfrmWaterMark::PlayerState(TPlayState state) {
    // Only the end of playback is handled. All other states leave the controls as they are.
    if (state != psEnd) {
        return;
    }
    {
        const QSignalBlocker quiet(w_.trcPreview);
        w_.trcPreview->setValue(0);
    }
    // The player rewinds to 0 and pauses, so Play starts again from the beginning. The bar stays
    // off until then.
    player_.Seek(TMediaPlayer::SeekAnyFrame, false, 0);
    player_.Pause();
    w_.spdBtnPlay->setEnabled(true);
    w_.spdBtnPause->setEnabled(false);
    w_.trcPreview->setEnabled(false);
}

// The text and the image are sized for the picture as the panel shows it: its height
// becomes the scale's reference once a picture is on the screen. A picture laid out before
// the panel last changed size is shown fitted to the panel's new size.
void TfrmWaterMark::PreviewPainted() {
    // The picture's own size is fitted into the panel with its aspect kept. For example, a 720×576
    // picture in a 400×300 panel becomes 375×300, so the height is 300.
    const int height = w_.imgPreview->PictureRect()
                           .size()
                           .scaled(w_.imgPreview->size(), Qt::KeepAspectRatio)
                           .height();
    // A height of 0 means no picture yet. An unchanged height is skipped because this runs on
    // every painted picture.
    if (height > 0 && height != model_.Values().PreviewHeight) {
        model_.SetPreviewHeight(height);
        Publish();
    }
}

void TfrmWaterMark::spdBtnPlayClick() {
    player_.Resume();
    w_.spdBtnPlay->setEnabled(false);
    w_.spdBtnPause->setEnabled(true);
    // Resume turns the bar back on, since the end of playback switched it off.
    w_.trcPreview->setEnabled(true);
}

void TfrmWaterMark::spdBtnPauseClick() {
    player_.Pause();
    w_.spdBtnPause->setEnabled(false);
    w_.spdBtnPlay->setEnabled(true);
}

// ---- Ok, Cancel, closing ---------------------------------------------------------------

void TfrmWaterMark::btnOkClick() {
    // The placement is read from effects_ first, then model_.Store writes the model and that
    // placement into the row's record through sources_.
    const TEffectPlacement placed = effects_.Placement();
    sources_.EditRecord(row_, [&](TlvFilesRecord& record) { model_.Store(record, placed); });
    StopPlayer();
    accept();
}

void TfrmWaterMark::btnCancelClick() {
    StopPlayer();
    reject();
}

void TfrmWaterMark::done(int result) {
    // done also covers Escape and closing the window, which skip the button handlers.
    StopPlayer();
    QDialog::done(result);
}

// The hook is off and the player's threads have ended: nothing paints or reports any more.
void TfrmWaterMark::StopPlayer() {
    player_.SetHook(false);
    player_.Stop(true);
    player_.SetOnPosition(nullptr);
    player_.SetOnState(nullptr);
    player_.SetOnHook(nullptr);
}

} // namespace tessaro
