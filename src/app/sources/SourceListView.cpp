/*
 * Adapts TSourceListModel to Qt's model/view classes and draws the source list itself.
 * TSourceItemModel observes the list and turns its after-the-fact notifications into Qt's
 * begin/end calls. It keeps its own row count, rows_, so Qt sees the old count until each begin
 * call. TSourceListView paints rows, stripes, selection and check boxes itself and fits the first
 * column to the width left over. It keeps its selection in step with the list's current row in
 * both directions. The view reads the model's Changing flag so a selection that moves during an
 * insert, removal or reset is not written back to the list. Clicks in the check box, Space, Delete
 * and drops of local files become list operations or signals.
 */
#include "sources/SourceListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QUrl>

namespace tessaro {

namespace {

// Selection fill and frame colours; the lighter pair is used while the view lacks focus.
const QColor kFocusedFill(185, 204, 236);
const QColor kUnfocusedFill(229, 236, 248);
const QColor kFocusedFrame(122, 160, 218);
const QColor kUnfocusedFrame(152, 181, 226);
// The box spans left+2 to left+14, and the text starts at left+21 (18 plus the 3 added in
// DrawCell).
constexpr int kCheckBoxSpace = 18; // the caption's text starts after the check box

QStringList LocalPaths(const QMimeData* data) {
    // Keeps only local file URLs, so a drag carrying only remote URLs yields an empty list and is
    // refused; null data also gives none.
    QStringList paths;
    if (data == nullptr) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

// The cells are drawn by the view; the delegate only turns a click into the program's own
// check box square into a toggle.
class TCheckBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const bool mouse = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonRelease ||
                           event->type() == QEvent::MouseButtonDblClick;
        // Returning false leaves the event to the view, so clicks elsewhere select rows as usual.
        if (!mouse || index.column() != 0) {
            return false;
        }
        const auto* click = static_cast<QMouseEvent*>(event);
        // Widened by one pixel on each side so a click on the two-pixel frame line still counts.
        const QRect box = TSourceListView::CheckBoxRect(option.rect).adjusted(-1, -1, 1, 1);
        if (click->button() != Qt::LeftButton || !box.contains(click->position().toPoint())) {
            return false;
        }
        // A double click in the box arrives as press, release, double click, release, so it
        // toggles twice and leaves the state as it was.
        if (event->type() == QEvent::MouseButtonRelease) {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // setData reaches list_.SetChecked, whose RowsChanged notification repaints the row.
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // The press still selects the row; the release toggles.
        return event->type() != QEvent::MouseButtonPress;
    }
};

} // namespace

TSourceItemModel::TSourceItemModel(TSourceListModel& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), rows_(list.Count()) {
    list_.AddObserver(this);
}

TSourceItemModel::~TSourceItemModel() {
    list_.RemoveObserver(this);
}

int TSourceItemModel::rowCount(const QModelIndex& parent) const {
    // Uses rows_, not list_.Count(). The list has already changed when it notifies: after growing
    // from 3 to 5 rows, Qt must still see 3 until beginInsertRows(3, 4) has run.
    return parent.isValid() ? 0 : rows_;
}

int TSourceItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ColumnsOf(list_.Kind()).size());
}

QVariant TSourceItemModel::data(const QModelIndex& index, int role) const {
    // Rows the list no longer holds give no data.
    if (!index.isValid() || index.row() >= list_.Count()) {
        return {};
    }
    const TSourceRow& row = list_.Row(index.row());
    // Tooltip order: a failed conversion's reason on the progress column, then the caption's hint,
    // else the cell's own text, so text cut off by eliding can still be read.
    if (role == Qt::ToolTipRole && index.column() == ProgressColumn(row.Kind) &&
        !row.ProgressTip.empty()) {
        return QString::fromStdString(row.ProgressTip);
    }
    if (role == Qt::ToolTipRole && index.column() == 0 && !row.Hint.empty()) {
        return QString::fromStdString(row.Hint);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const auto column = std::size_t(index.column());
        // Missing cells read as empty.
        return column < row.Cells.size() ? QString::fromStdString(row.Cells[column]) : QString();
    }
    if (role == Qt::FontRole && index.column() == 0 && row.Bold) {
        // Only boldness is meaningful here; DrawCell takes nothing else from this font.
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return row.Checked ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool TSourceItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the check state of column 0 can be changed. The dataChanged signal comes from the
    // list's notification, not from here.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0) {
        return false;
    }
    list_.SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant TSourceItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const std::vector<TListColumn>& columns = ColumnsOf(list_.Kind());
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(columns.size())) {
        return {};
    }
    return QString::fromUtf8(columns[std::size_t(section)].Caption);
}

Qt::ItemFlags TSourceItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // The area below the rows accepts drops too.
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

void TSourceItemModel::KindChanged(TRowKind) {
    // changing_ stays set through the reset, so the view's selection handler does not write the
    // reset's transient current row back to the list.
    changing_ = true;
    beginResetModel();
    // The list sends KindChanged while it is empty, so this normally resets to 0 rows.
    rows_ = list_.Count();
    endResetModel();
    changing_ = false;
    // Sent after the reset so the view sizes the new kind's columns.
    emit columnsChanged();
}

void TSourceItemModel::RowsInserted(int first, int count) {
    changing_ = true;
    // For 2 rows appended to 3, this announces rows 3..4.
    beginInsertRows({}, first, first + count - 1);
    rows_ += count;
    endInsertRows();
    changing_ = false;
}

void TSourceItemModel::RowsRemoved(int first, int count) {
    changing_ = true;
    beginRemoveRows({}, first, first + count - 1);
    rows_ -= count;
    endRemoveRows();
    changing_ = false;
}

void TSourceItemModel::RowsChanged(int first, int last) {
    // Whole rows are repainted, across every column of the current kind.
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void TSourceItemModel::CurrentRowChanged(int index) {
    emit currentRowChanged(index);
}

TSourceListView::TSourceListView(TSourceItemModel& model, std::function<unsigned()> stripe,
                                 QWidget* parent)
    : QTreeView(parent), model_(model), stripe_(std::move(stripe)) {
    setModel(&model_);
    // The view owns the delegate; it only handles check box clicks, since drawRow paints
    // everything.
    setItemDelegate(new TCheckBoxDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Column widths come only from ShowColumns, not from header stretching.
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    ShowColumns();

    connect(&model_, &TSourceItemModel::columnsChanged, this, &TSourceListView::ShowColumns);
    connect(&model_, &TSourceItemModel::currentRowChanged, this,
            &TSourceListView::FollowModelCurrent);
    // Selection to list; the way back is FollowModelCurrent, which returns when the selection
    // already matches, so the two sides do not loop.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!model_.Changing()) {
                    model_.List().SetCurrent(current.isValid() ? current.row() : -1);
                }
            });
}

// A column is as wide as the program's width for it or, when its caption needs more in the
// header's font and style, as its caption.
int TSourceListView::NaturalColumnWidth(int column) const {
    const std::vector<TListColumn>& columns = ColumnsOf(model_.List().Kind());
    // A column given 60 pixels whose caption needs 75 becomes 75 wide.
    return std::max(columns[std::size_t(column)].Width, header()->sectionSizeHint(column));
}

// The other columns keep their natural width; the first (the source) takes what the list's
// width leaves, at least its caption, so the list scrolls sideways only when the captions
// do not fit.
void TSourceListView::ShowColumns() {
    const int count = int(ColumnsOf(model_.List().Kind()).size());
    int others = 0;
    for (int column = 1; column < count; ++column) {
        setColumnWidth(column, NaturalColumnWidth(column));
        others += columnWidth(column);
    }
    if (count > 0) {
        // With a viewport of 600, other columns of 400 and a caption hint of 80, column 0 gets
        // 200. If the others take 560, it gets 80 and the list scrolls sideways.
        setColumnWidth(0, std::max(header()->sectionSizeHint(0), viewport()->width() - others));
    }
}

void TSourceListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The first column's width depends on the viewport width, and after a font change on the
    // captions' size hints.
    ShowColumns();
}

void TSourceListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ShowColumns();
    }
}

void TSourceListView::FollowModelCurrent(int row) {
    const QModelIndex wanted = row >= 0 ? model_.index(row, 0) : QModelIndex();
    // Stops the echo when the change came from this view's own selection.
    if (wanted == currentIndex()) {
        return;
    }
    if (wanted.isValid()) {
        selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    } else {
        // Clearing also drops the current index, so the handler above writes -1 to the list.
        selectionModel()->clear();
    }
}

QRect TSourceListView::CheckBoxRect(const QRect& rect) {
    // A 12-pixel-wide box inset 2 pixels from the cell's top, left and bottom; DrawCell's tick is
    // placed inside it.
    return QRect(QPoint(rect.left() + 2, rect.top() + 2),
                 QPoint(rect.left() + 14, rect.bottom() - 2));
}

// Every row is drawn here: white or the theme's stripe, the selection fill and frame, then
// the cells.
void TSourceListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    const QRect row = option.rect;
    // Without a stripe function the odd rows are white too.
    const unsigned stripe = stripe_ ? stripe_() : 0xFFFFFF;
    painter->fillRect(row, index.row() % 2 == 1 ? QColor(QRgb(stripe)) : QColor(Qt::white));
    if (selectionModel()->isRowSelected(index.row(), index.parent())) {
        const bool focused = hasFocus();
        // The fill is inset one pixel at both sides, and the frame is drawn one pixel smaller so
        // its bottom and right edges stay inside the fill.
        const QRect selected = row.adjusted(1, 0, -1, 0);
        painter->fillRect(selected, focused ? kFocusedFill : kUnfocusedFill);
        painter->setPen(focused ? kFocusedFrame : kUnfocusedFrame);
        painter->drawRect(selected.adjusted(0, 0, -1, -1));
    }
    // Each cell's rectangle comes from the header's column positions, which include horizontal
    // scrolling.
    for (int column = 0; column < model_.columnCount(); ++column) {
        const QRect cell(columnViewportPosition(column), row.top(), columnWidth(column),
                         row.height());
        DrawCell(painter, cell, model_.index(index.row(), column));
    }
    painter->restore();
}

void TSourceListView::DrawCell(QPainter* painter, const QRect& rect,
                               const QModelIndex& index) const {
    QRect textRect = rect;
    if (index.column() == 0) {
        QPen pen(Qt::black, 2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(CheckBoxRect(rect));
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            const QPoint tick[] = {{rect.left() + 4, rect.top() + 6},
                                   {rect.left() + 6, rect.top() + 11},
                                   {rect.left() + 11, rect.top() + 5}};
            painter->drawPolyline(tick, 3);
        }
        textRect = rect.adjusted(kCheckBoxSpace + 3, 0, -3, 0);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty text leaves only the check box (in column 0) or the row background.
    if (text.isEmpty()) {
        return;
    }
    painter->setPen(Qt::black);
    // The view's own font, in bold where the model asks for it.
    QFont font = this->font();
    font.setBold(index.data(Qt::FontRole).value<QFont>().bold());
    painter->setFont(font);
    // Texts that are too wide are cut with an ellipsis on a single line.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}

void TSourceListView::keyPressEvent(QKeyEvent* event) {
    const int row = model_.List().Current();
    // Space toggles only without modifiers and with a current row; anything else goes to
    // QTreeView.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && row >= 0) {
        model_.List().ToggleChecked(row);
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        // Emitted even without a selected row; the panel's RemoveSelected then does nothing but
        // take the focus.
        emit deletePressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The selected row's colours say whether the list has the focus.
void TSourceListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // Repaint so the selection switches between its focused and unfocused colours.
    viewport()->update();
}

void TSourceListView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TSourceListView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only if it carries at least one local file.
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TSourceListView::dragMoveEvent(QDragMoveEvent* event) {
    // Each move repeats the enter test, so the whole list area accepts the same drags.
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TSourceListView::dropEvent(QDropEvent* event) {
    // Remote URLs in a mixed drop are dropped silently; only local paths are passed on.
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    emit pathsDropped(paths);
}

} // namespace tessaro
