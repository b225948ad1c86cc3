// Widgets and layout the editors share.
//
// The label an editor shows its source's name in. A name longer than the label's width is
// elided in the middle (its start and its extension stay readable) and the whole name is in
// the tooltip; the label asks for the whole name's width but can be made narrower.
#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QBoxLayout;
class QComboBox;
class QLayout;
class QPushButton;

namespace tessaro {

class TSourceNameLabel : public QLabel {
public:
    explicit TSourceNameLabel(QWidget* parent = nullptr);

    void SetName(const QString& name);
    void ClearName() { SetName(QString()); }
    const QString& Name() const { return name_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowElided();

    QString name_;
};

// Keeps a combo box wide enough for its longest entry (with the entries' icons), for boxes
// whose own size hint does not look at all entries.
void FitToEntries(QComboBox* box);

// The picture over its seek bar and its clock row (play, pause and the clock's texts), into
// layout; the picture takes any room to spare.
void LayOutPreview(QBoxLayout* layout, QWidget* picture, QWidget* seekBar,
                   std::initializer_list<QWidget*> clock);

// An editor's window: its working area (picture and controls) on top taking any room to
// spare, the given rows under it, then Ok and Cancel at the bottom right. The window opens at
// its default size unless its contents need more.
void LayOutEditorWindow(QWidget* editor, QLayout* work, std::initializer_list<QLayout*> rows,
                        QPushButton* ok, QPushButton* cancel, QSize defaultSize);

// The widest time an editor's clock shows.
inline const QString WidestTime = QStringLiteral("00:00:00.000");

// The clock texts under an editor's picture: the playing position to the millisecond
// ("Time: 0:01:02.040") and the source's duration ("Duration: 0:02:00").
QString ClockPositionText(std::int64_t position);
QString ClockDurationText(std::int64_t duration);

} // namespace tessaro
