/*
 * Holds the widgets and layout helpers the editors share. The name label keeps the full name apart
 * from its shown text and redoes the middle elision whenever the name, its size or its font
 * changes, so the shown text fits its current width. The other helpers set a combo box's minimum
 * width from its widest entry, build the preview column and the whole editor window from new
 * layouts, and format the clock texts.
 */
#include "EditorWidgets.h"

#include "base/TimeTexts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaro {

namespace {

// The narrowest the label gets: room for a few characters around the ellipsis.
constexpr const char* NarrowestName = "MMMMMMMMMMMM";

} // namespace

TSourceNameLabel::TSourceNameLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblSourceName"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TSourceNameLabel::SetName(const QString& name) {
    name_ = name;
    setToolTip(name);
    ShowElided();
    // The size hint is the full name's width, so layouts have to be told that it changed.
    updateGeometry();
}

QSize TSourceNameLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(name_) + margins.left() + margins.right(),
            minimumSizeHint().height()};
}

// The minimum width is that of NarrowestName plus the margins, so layouts can squeeze the label
// far below the full name; sizeHint takes its height from here.
QSize TSourceNameLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QString::fromUtf8(NarrowestName)) + margins.left() +
                margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void TSourceNameLabel::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so the elision uses the new contents width.
    QLabel::resizeEvent(event);
    ShowElided();
}

void TSourceNameLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ShowElided();
        updateGeometry();
    }
}

void TSourceNameLabel::ShowElided() {
    setText(fontMetrics().elidedText(name_, Qt::ElideMiddle, contentsRect().width()));
}

void FitToEntries(QComboBox* box) {
    int text = 0;
    bool icons = false;
    // With no entries the text width stays 0, and the box is left with the style's own size for an
    // empty box.
    for (int i = 0; i < box->count(); ++i) {
        text = std::max(text, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        icons = icons || !box->itemIcon(i).isNull();
    }
    if (icons) {
        text += box->iconSize().width() + 4;
    }
    // An editable box's text sits in a line edit with a frame and margins of its own.
    if (box->isEditable()) {
        text += 8;
    }
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    // The style adds its arrow, frame and padding around the text size, so the result follows
    // whatever style is in use.
    const QSize needed = box->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(text, box->fontMetrics().height()), box);
    // Only the minimum is raised; a layout can still make the box wider.
    box->setMinimumWidth(needed.width());
}

void LayOutPreview(QBoxLayout* layout, QWidget* picture, QWidget* seekBar,
                   std::initializer_list<QWidget*> clock) {
    auto* clockRow = new QHBoxLayout;
    for (QWidget* part : clock) {
        clockRow->addWidget(part);
    }
    // The stretch after the clock parts keeps them packed at the left.
    clockRow->addStretch();
    layout->addWidget(picture, 1);
    layout->addWidget(seekBar);
    layout->addLayout(clockRow);
}

void LayOutEditorWindow(QWidget* editor, QLayout* work, std::initializer_list<QLayout*> rows,
                        QPushButton* ok, QPushButton* cancel, QSize defaultSize) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Passing editor makes this the editor's top layout; the layouts added to it become its
    // children.
    auto* window = new QVBoxLayout(editor);
    window->addLayout(work, 1);
    for (QLayout* row : rows) {
        window->addLayout(row);
    }
    window->addLayout(buttons);
    // expandedTo takes the larger of each dimension: a hint of 700x300 with a default of 640x480
    // opens the window at 700x480.
    editor->resize(editor->sizeHint().expandedTo(defaultSize));
}

QString ClockPositionText(std::int64_t position) {
    return QStringLiteral("Time: ") + QString::fromStdString(PositionText(position));
}

QString ClockDurationText(std::int64_t duration) {
    return QStringLiteral("Duration: ") + QString::fromStdString(RoundedLengthText(duration));
}

} // namespace tessaro
