/*
 * Builds the windows' controls with their object names set, and two edits that change how typed
 * values are confirmed. In both edits, a Return that follows typing is accepted after the base
 * class has handled it, so it does not also press the window's default button. TNumberSpinner
 * keeps out-of-range digit strings as unfinished, so Qt reverts them when they are confirmed. Its
 * size hints are widened to the texts of the values stored by KeepWidthOf. TextRoom measures a
 * sample with every digit replaced by the font's widest digit.
 */
#include "core/FormWidgets.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionSpinBox>
#include <QToolButton>

#include <algorithm>

namespace tessaro {
namespace {

bool IsReturn(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

QToolButton* MakeImageButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                             const char* hint) {
    auto* button = Named(new QToolButton(parent), name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAccessibleName(QString::fromUtf8(hint));
    button->setAutoRaise(true);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

int TextRoom(const QWidget* widget, QString sample) {
    const QFontMetrics metrics = widget->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Only a strictly wider digit replaces the current one, so among equally wide digits the
        // lowest wins; in a font whose digits are all equally wide, every digit becomes '0'.
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) {
            widest = QLatin1Char(digit);
        }
    }
    for (QChar& character : sample) {
        if (character.isDigit()) {
            character = widest;
        }
    }
    return metrics.horizontalAdvance(sample);
}

void ReserveTextWidth(QWidget* widget, const QString& sample, int extra) {
    widget->setMinimumWidth(TextRoom(widget, sample) + extra);
}

void TValueEdit::keyPressEvent(QKeyEvent* event) {
    // Read before the base handler runs, so it tells whether this Return follows typing.
    const bool typed = isModified();
    QLineEdit::keyPressEvent(event);
    // A Return with nothing typed stays as the base class left it and travels on. Clearing the
    // flag lets a second Return reach the default button.
    if (typed && IsReturn(event)) {
        setModified(false);
        event->accept();
    }
}

TNumberSpinner::TNumberSpinner(QWidget* parent) : QSpinBox(parent) {
    // The value changes only on Return or when focus leaves, not on each keystroke. An
    // unacceptable text snaps back to the last value.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void TNumberSpinner::KeepWidthOf(int min, int max) {
    widest_ = {textFromValue(min), textFromValue(max)};
    updateGeometry();
}

// What Qt refuses keystroke by keystroke is only a number outside the range (or its sign on
// its own); letting it through as unfinished makes confirming it put the last value back,
// instead of taking whatever digits were typed before the refused one.
QValidator::State TNumberSpinner::validate(QString& text, int& position) const {
    const QValidator::State state = QSpinBox::validate(text, position);
    // At most nine digits, so any matching text (up to 999999999) still fits in an int; a sign may
    // stand alone.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{0,9}$"));
    if (state == QValidator::Invalid && number.match(text).hasMatch()) {
        // For example, with a range of 0 to 100 the text "250" is Invalid to Qt but matches here,
        // so it stays typed, and confirming it restores the previous value.
        return QValidator::Intermediate;
    }
    return state;
}

void TNumberSpinner::keyPressEvent(QKeyEvent* event) {
    const bool typed = lineEdit()->isModified();
    QSpinBox::keyPressEvent(event);
    if (typed && IsReturn(event)) {
        lineEdit()->setModified(false);
        event->accept();
    }
}

void TNumberSpinner::changeEvent(QEvent* event) {
    QSpinBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange) {
        // Read-only while the box is either read-only or disabled; enabling it again makes the
        // text editable only if the box itself is not read-only.
        lineEdit()->setReadOnly(isReadOnly() || !isEnabled());
    }
}

// As Qt sizes a spin box for its range's texts, with the kept values' texts as well.
QSize TNumberSpinner::Widened(QSize hint, int textHeight) const {
    // Width stays 0 until KeepWidthOf has run, and then Qt's own hint is returned unchanged.
    int width = 0;
    for (const QString& text : widest_) {
        width = std::max(
            width, fontMetrics().horizontalAdvance(prefix() + text + suffix() + QLatin1Char(' ')));
    }
    if (width == 0) {
        return hint;
    }
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Two more pixels for the cursor, as Qt's own hint has.
    const QSize content(width + 2, textHeight);
    // expandedTo means the result is never smaller than Qt's hint in either direction.
    return hint.expandedTo(style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this));
}

QSize TNumberSpinner::sizeHint() const {
    return Widened(QSpinBox::sizeHint(), lineEdit()->sizeHint().height());
}

QSize TNumberSpinner::minimumSizeHint() const {
    return Widened(QSpinBox::minimumSizeHint(), lineEdit()->minimumSizeHint().height());
}

QSpinBox* MakeNumberSpinner(QWidget* parent, const char* name, int min, int max,
                            const QString& accessibleName) {
    auto* spinner = Named(new TNumberSpinner(parent), name);
    spinner->setRange(min, max);
    // Stored now, so a later setRange does not change the box's width.
    spinner->KeepWidthOf(min, max);
    spinner->setAccessibleName(accessibleName);
    // Looked up as a child because lineEdit() is protected in QSpinBox.
    if (auto* text = spinner->findChild<QLineEdit*>()) {
        text->setAccessibleName(accessibleName);
    }
    return spinner;
}

QAction* MakeItem(QMenu* menu, const char* name, const char* caption) {
    return Named(menu->addAction(QString::fromUtf8(caption)), name);
}

} // namespace tessaro
