// Small helpers that create the controls of the program's windows with their component
// names as object names; layouts place them.
#pragma once

#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QStyle>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace tessaro {

template <typename Object> Object* Named(Object* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);

// A flat button showing a standard icon; its hint is its tooltip and accessible name.
QToolButton* MakeImageButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                             const char* hint);

QLabel* MakeLabel(QWidget* parent, const char* text);

// The width sample takes in widget's font with each digit drawn as the font's widest digit: the
// room a changing number or time needs to never be cut ("888:88:88" holds any time below 1000 h).
int TextRoom(const QWidget* widget, QString sample);

// Keeps widget at least as wide as TextRoom(widget, sample) plus extra (its frame or margins).
void ReserveTextWidth(QWidget* widget, const QString& sample, int extra = 0);

// A text box a value is typed into. Return after typing confirms the text (editingFinished)
// and goes no further: it does not also press the window's default button.
class TValueEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A number box: its arrows, the arrow keys and typing change it within its range. A typed
// value counts once confirmed (Return, or leaving the box), never keystroke by keystroke. A
// number outside the range can be typed in full but is not taken: confirming it puts the last
// value back, as does confirming an empty box. Return after typing only confirms. While the
// box is disabled its text box is read-only, so that assistive technology never announces a
// disabled box as editable. The box keeps the width of the widest value of the range it was
// made with, so a range narrowed later does not make it jump in its layout.
class TNumberSpinner : public QSpinBox {
public:
    explicit TNumberSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The values whose texts set the box's width from now on, whatever its range.
    void KeepWidthOf(int min, int max);

protected:
    QValidator::State validate(QString& text, int& position) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize Widened(QSize hint, int textHeight) const;

    QStringList widest_;
};

// A number box from min to max; its text box carries the accessible name too, since
// assistive technology reads it.
QSpinBox* MakeNumberSpinner(QWidget* parent, const char* name, int min, int max,
                            const QString& accessibleName);

QAction* MakeItem(QMenu* menu, const char* name, const char* caption);

} // namespace tessaro
