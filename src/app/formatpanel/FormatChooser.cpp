/*
 * Draws the format chooser's rows and turns presses, moves and keys on them into changes of
 * TFormatChooserModel. Each list item carries the index of its model row under kRowDataRole, and
 * the delegate and every event handler read that index back to reach the row. Expanding or
 * collapsing a group changes the model, rebuilds the items through ShowRows and signals
 * rowsToggled, which the pop-up answers by placing itself again at the new height. The pop-up
 * opens above its anchor, or below it when there is no room above.
 */
#include "formatpanel/FormatChooser.h"

#include "formatpanel/ParameterBoxDrawing.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessaro {

namespace {

// Rows are 20 pixels high, or as high as a larger font's bold line needs.
int RowHeight(const QWidget* list) {
    // Without a widget there is no font to measure, so the row keeps the model's fixed height.
    if (list == nullptr) {
        return TFormatChooserModel::kRowHeight;
    }
    QFont bold = list->font();
    bold.setBold(true);
    return std::max(TFormatChooserModel::kRowHeight, QFontMetrics(bold).height() + 4);
}
// Holds the model row index that ShowRows stores in each item.
constexpr int kRowDataRole = Qt::UserRole + 1;

// The marks and icons are 20 pixels; QIcon takes their 2x pictures ("name@2x.png") on a scaled
// screen and paints the one that suits the painter's device.
constexpr int kIconSize = 20;

const QIcon& Mark(bool expanded) {
    static const QIcon collapsed(QStringLiteral(":/icons/collapsed.png"));
    static const QIcon open(QStringLiteral(":/icons/expanded.png"));
    return expanded ? open : collapsed;
}

const QIcon& GroupIcon(int group) {
    static const QIcon icons[] = {
        QIcon(QStringLiteral(":/icons/group0.png")), QIcon(QStringLiteral(":/icons/group1.png")),
        QIcon(QStringLiteral(":/icons/group2.png")), QIcon(QStringLiteral(":/icons/group3.png"))};
    // Group codes outside 0..3 are clamped: code 7 shows group3.png and -1 shows group0.png.
    return icons[std::clamp(group, 0, 3)];
}

// Group rows: bold, the collapse mark at the left edge, the group's icon 20 pixels further
// and the name at 45; format rows in navy at 25. The selected row is highlighted.
class TChooserRowDelegate : public QStyledItemDelegate {
public:
    TChooserRowDelegate(const TFormatChooserModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.data(kRowDataRole).toInt();
        // An item whose stored index is not a model row paints nothing, not even its background.
        if (row < 0 || row >= int(model_.Rows().size())) {
            return;
        }
        const TChooserRow& chooserRow = model_.Rows()[std::size_t(row)];
        // Saved and restored so that this row's pen and font do not carry over into the next
        // item's painting.
        painter->save();
        DrawItemBackground(painter, option.rect, option.state & QStyle::State_Selected,
                           QColor(246, 247, 248));
        const QRect inner = option.rect.adjusted(3, 0, -3, 0);
        QFont font = option.font;
        if (chooserRow.Info.IsGroup) {
            font.setBold(true);
            // Centres the 20-pixel icons vertically: a row 22 pixels high puts them 1 pixel below
            // its top.
            const int top = inner.top() + (inner.height() - kIconSize) / 2;
            // The open mark is drawn when the group is not collapsed.
            Mark(!chooserRow.Info.Collapsed)
                .paint(painter, QRect(inner.left(), top, kIconSize, kIconSize));
            GroupIcon(chooserRow.Info.Code)
                .paint(painter, QRect(inner.left() + 20, top, kIconSize, kIconSize));
            painter->setPen(Qt::black);
        } else {
            painter->setPen(QColor(0, 0, 128));
        }
        painter->setFont(font);
        // Group text starts after the mark (0..20) and the icon (20..40); format rows have no
        // icons and start at 25.
        const int textLeft = chooserRow.Info.IsGroup ? 45 : 25;
        const QRect textRect = inner.adjusted(textLeft, 2, 0, 0);
        // Names too long for the row end in an ellipsis rather than running past the right edge.
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(QString::fromStdString(chooserRow.Text),
                                                        Qt::ElideRight, textRect.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Every row takes the same height from RowHeight, which agrees with the uniform item sizes
        // the list is set to.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     RowHeight(option.widget));
    }

private:
    const TFormatChooserModel& model_;
};

} // namespace

TFormatChooserList::TFormatChooserList(TFormatChooserModel& model, QWidget* parent)
    : QListWidget(parent), model_(model) {
    setObjectName(QStringLiteral("lst1"));
    setAccessibleName(QStringLiteral("Output formats"));
    setItemDelegate(new TChooserRowDelegate(model_, this));
    // Mouse tracking makes move events arrive with no button held, so the highlight can follow the
    // pointer.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TFormatChooserList::ShowRows() {
    // Blocks the list's signals while its items are rebuilt and the current row is set, so none of
    // this is reported as a user action.
    const QSignalBlocker blocker(this);
    clear();
    const std::vector<TChooserRow>& rows = model_.Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto* item = new QListWidgetItem(QString::fromStdString(rows[row].Text), this);
        item->setData(kRowDataRole, int(row));
        item->setSizeHint(QSize(0, RowHeight(this)));
    }
    const int selected = model_.SelectedRow();
    // A selected row of -1 leaves the list with no current item.
    setCurrentRow(selected);
    if (selected >= 0) {
        scrollToItem(item(selected));
    }
}

void TFormatChooserList::Toggle(int row) {
    // The model changes first, the selection stays on the toggled row, the items are rebuilt from
    // the new rows, and only then does rowsToggled let the pop-up resize.
    model_.ToggleGroup(row);
    model_.SetSelectedRow(row);
    ShowRows();
    emit rowsToggled();
}

// A press on a group's mark expands or collapses it; a press on a format chooses it.
void TFormatChooserList::Press(int row) {
    const TChooserRow& pressed = model_.Rows()[std::size_t(row)];
    // Group rows are ignored here; mousePressEvent and the keys toggle them instead.
    if (pressed.Info.IsFormat) {
        emit formatChosen(row);
    }
}

void TFormatChooserList::mousePressEvent(QMouseEvent* event) {
    // Reset on each press, so that only the first press of the current double press can stop the
    // double press from toggling.
    pressToggled_ = false;
    QListWidgetItem* pressed = itemAt(event->position().toPoint());
    // Other buttons and presses below the last row return without reaching QListWidget, so they do
    // not change the selection either.
    if (event->button() != Qt::LeftButton || pressed == nullptr) {
        return;
    }
    const int row = pressed->data(kRowDataRole).toInt();
    // A press on a group row outside its mark does nothing; a press on a format row chooses it.
    if (model_.Rows()[std::size_t(row)].Info.IsGroup) {
        if (IsMarkPress(int(event->position().x()))) {
            Toggle(row);
            pressToggled_ = true;
        }
        return;
    }
    Press(row);
}

void TFormatChooserList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidgetItem* pressed = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || pressed == nullptr) {
        return;
    }
    const int row = pressed->data(kRowDataRole).toInt();
    // A double press on a group row expands or collapses it once, wherever it lands.
    if (model_.Rows()[std::size_t(row)].Info.IsGroup && !pressToggled_) {
        Toggle(row);
    }
}

void TFormatChooserList::mouseMoveEvent(QMouseEvent* event) {
    // Moving over an item selects it in both the model and the list; moving below the last row
    // changes nothing.
    if (QListWidgetItem* hovered = itemAt(event->position().toPoint())) {
        const int row = hovered->data(kRowDataRole).toInt();
        model_.SetSelectedRow(row);
        setCurrentItem(hovered);
    }
}

void TFormatChooserList::keyPressEvent(QKeyEvent* event) {
    // Without a current item the row is -1, and only Escape and the default keys have an effect.
    const int row = currentItem() != nullptr ? currentItem()->data(kRowDataRole).toInt() : -1;
    const bool group = row >= 0 && model_.Rows()[std::size_t(row)].Info.IsGroup;
    const bool collapsed = group && model_.Rows()[std::size_t(row)].Info.Collapsed;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (group) {
            Toggle(row);
        } else if (row >= 0) {
            Press(row);
        }
        return;
    case Qt::Key_Right:
        // Right only expands and Left only collapses, so repeating either key does not flip the
        // group back.
        if (group && collapsed) {
            Toggle(row);
        }
        return;
    case Qt::Key_Left:
        if (group && !collapsed) {
            Toggle(row);
        }
        return;
    case Qt::Key_Escape:
        // The list's window is the pop-up, so Escape closes the chooser.
        window()->close();
        return;
    default:
        QListWidget::keyPressEvent(event);
        // After QListWidget has moved the current row (arrows, Page keys), the model's selection
        // is set to match it.
        model_.SetSelectedRow(currentRow());
    }
}

TFormatChooserPopup::TFormatChooserPopup(TFormatChooserModel& model, QWidget* owner)
    : QFrame(owner, Qt::Popup), model_(model) {
    setObjectName(QStringLiteral("lst1Popup"));
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new TFormatChooserList(model_, this);
    layout->addWidget(list_);
    // After a group is toggled the row count changes, so the pop-up places itself again at the new
    // height.
    connect(list_, &TFormatChooserList::rowsToggled, this, &TFormatChooserPopup::Place);
    // Leaving the application closes the chooser.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    close();
                }
            });
}

void TFormatChooserPopup::OpenAbove(QWidget* anchor, int width) {
    anchor_ = anchor;
    width_ = width;
    // The items are rebuilt before placing and showing, and the list takes the focus last so that
    // keys go to it.
    list_->ShowRows();
    Place();
    show();
    list_->setFocus();
}

// rows x 20 + 20 pixels high, at most 386, the bottom edge on the anchor's top edge; when the
// screen has no room above the anchor, the top edge on the anchor's bottom edge instead.
void TFormatChooserPopup::Place() {
    if (anchor_ == nullptr) {
        // Nothing is placed until OpenAbove has set an anchor.
        return;
    }
    const int height = model_.OpenedHeight(RowHeight(list_));
    // The rectangle starts height pixels above the anchor's top, so its bottom edge meets the
    // anchor's top edge.
    QRect above(anchor_->mapToGlobal(QPoint(0, -height)), QSize(width_, height));
    const QScreen* screen = anchor_->screen();
    if (screen != nullptr && above.top() < screen->availableGeometry().top()) {
        const QRect below(anchor_->mapToGlobal(QPoint(0, anchor_->height())), above.size());
        // Below is used only if it fits on the screen; otherwise the pop-up stays above, even if
        // that is cut off. Example: anchor top at global y 100 with a height of 200 gives a top of
        // -100; with the available area starting at 0, the pop-up moves to start at the anchor's
        // bottom edge, if its bottom still fits.
        if (below.bottom() <= screen->availableGeometry().bottom()) {
            above = below;
        }
    }
    setGeometry(above);
}

void TFormatChooserPopup::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        const QPoint global = event->globalPosition().toPoint();
        for (QWidget* widget : passThrough_) {
            if (widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global))) {
                // A press outside a pop-up closes it and is then replayed to the widget
                // underneath; WA_NoMouseReplay stops the replay for visible pass-through widgets,
                // so the format box and drop button do not open the chooser again at once.
                setAttribute(Qt::WA_NoMouseReplay);
            }
        }
    }
    QFrame::mousePressEvent(event);
}

} // namespace tessaro
