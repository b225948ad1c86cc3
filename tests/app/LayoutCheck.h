// Checks of a shown window's layout as a reader meets it: every visible text fits the place
// its control gives it, no two sibling controls overlap, no control runs past its parent's
// edge, and the window fits a small screen. Texts are measured with the control's own font
// metrics against the contents rectangle its style draws the text into.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <string>
#include <vector>

namespace tessaro::test {

// The smallest screen every window must fit, in logical pixels: 1366x768 at 150 % with
// a panel and title bar taken off.
inline constexpr QSize SmallScreen(910, 512);

// A text as drawn: the mnemonic marker "&" is not shown, "&&" shows one "&".
inline QString DrawnText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return shown;
}

// Width and height the text needs in the font, line by line.
inline QSize TextExtent(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    const QStringList lines = DrawnText(text).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    return {width, static_cast<int>(lines.size()) * metrics.height()};
}

inline std::string Describe(const QWidget* widget) {
    std::string name = widget->objectName().toStdString();
    if (name.empty()) {
        name = std::string("unnamed ") + widget->metaObject()->className();
    }
    const QWidget* window = widget->window();
    return window->objectName().toStdString() + "/" + name;
}

inline std::string CutText(const QWidget* widget, const QString& text, QSize need, QSize room) {
    return Describe(widget) + ": \"" + DrawnText(text).toStdString() + "\" needs " +
           std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
           std::to_string(room.width()) + "x" + std::to_string(room.height());
}

inline bool Fits(QSize need, QSize room) {
    return need.width() <= room.width() && need.height() <= room.height();
}

inline void CheckLabel(const QLabel* label, std::vector<std::string>& problems) {
    if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) {
        return;
    }
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const QSize need = TextExtent(label->fontMetrics(), label->text());
    if (!Fits(need, room.size())) {
        problems.push_back(CutText(label, label->text(), need, room.size()));
    }
}

// A button's text with its icon beside it, against the style's contents rectangle.
inline void CheckButton(const QAbstractButton* button, std::vector<std::string>& problems) {
    if (button->text().isEmpty()) {
        return;
    }
    QSize need = TextExtent(button->fontMetrics(), button->text());
    QRect room = button->contentsRect();
    if (const auto* check = qobject_cast<const QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(check);
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (!push->icon().isNull()) {
            need.rwidth() += push->iconSize().width() + 4;
        }
        if (push->menu() != nullptr) {
            need.rwidth() += push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator);
        }
    } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
            return;
        }
        room = tool->rect().adjusted(3, 3, -3, -3);
    }
    if (!Fits(need, room.size())) {
        problems.push_back(CutText(button, button->text(), need, room.size()));
    }
}

// The style option a combo box paints itself with (its frame, its text, its arrow).
struct TComboBoxOption : QComboBox {
    static QStyleOptionComboBox Of(const QComboBox* box) {
        QStyleOptionComboBox option;
        (box->*(&TComboBoxOption::initStyleOption))(&option);
        return option;
    }
};

// Every entry of a combo box, not only the one shown, against its edit field.
inline void CheckComboBox(const QComboBox* box, std::vector<std::string>& problems) {
    const QStyleOptionComboBox option = TComboBoxOption::Of(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    // The edit field's own frame and the text's side margins in a line edit.
    const int margins = box->isEditable() ? 4 : 0;
    for (int i = 0; i < box->count(); ++i) {
        const QString entry = box->itemText(i);
        const QSize need(box->fontMetrics().horizontalAdvance(entry) + margins,
                         box->fontMetrics().height());
        if (!Fits(need, field.size())) {
            problems.push_back(CutText(box, entry, need, field.size()));
        }
    }
}

// Column headers of a list: each visible section holds its caption between the style's
// header margins (a stretched last section takes what is left).
inline void CheckHeader(const QHeaderView* header, std::vector<std::string>& problems) {
    if (!header->isVisible() || header->model() == nullptr) {
        return;
    }
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) {
            continue;
        }
        const QString caption =
            header->model()->headerData(section, header->orientation()).toString();
        const QSize need(header->fontMetrics().horizontalAdvance(caption) + 2 * margin,
                         header->fontMetrics().height());
        const QSize room(header->sectionSize(section), header->height());
        if (!Fits(need, room)) {
            problems.push_back(CutText(header, caption, need, room));
        }
    }
}

// A list's rows are as high as its font's lines (row texts may be elided, not cut in height).
inline void CheckListRows(const QListWidget* list, std::vector<std::string>& problems) {
    const int line = list->fontMetrics().height();
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        if (rect.isValid() && rect.height() < line) {
            problems.push_back(CutText(list, list->item(row)->text(), {0, line}, rect.size()));
        }
    }
}

// Controls hold their own parts (a combo box's line edit, a list's scroll bars): the walk
// stops at them. Plain containers are walked into.
inline bool IsControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QProgressBar*>(widget) != nullptr ||
           qobject_cast<const QLabel*>(widget) != nullptr ||
           qobject_cast<const QTabWidget*>(widget) != nullptr;
}

inline std::vector<QWidget*> VisibleChildren(const QWidget* parent) {
    std::vector<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && !child->isWindow() && child->isVisibleTo(parent) &&
            !child->size().isEmpty()) {
            children.push_back(child);
        }
    }
    return children;
}

inline void CheckControl(const QWidget* control, std::vector<std::string>& problems) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        CheckLabel(label, problems);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        CheckButton(button, problems);
    } else if (const auto* box = qobject_cast<const QComboBox*>(control)) {
        CheckComboBox(box, problems);
    } else if (const auto* tree = qobject_cast<const QTreeView*>(control)) {
        CheckHeader(tree->header(), problems);
    } else if (const auto* list = qobject_cast<const QListWidget*>(control)) {
        CheckListRows(list, problems);
    }
}

// A group box's title is a text too: it must fit the box's width.
inline void CheckGroupTitle(const QGroupBox* group, std::vector<std::string>& problems) {
    const QSize need = TextExtent(group->fontMetrics(), group->title());
    const QSize room(group->width() - 16, group->height());
    if (!group->title().isEmpty() && !Fits(need, room)) {
        problems.push_back(CutText(group, group->title(), need, room));
    }
}

inline void CollectProblems(const QWidget* parent, std::vector<std::string>& problems) {
    if (const auto* group = qobject_cast<const QGroupBox*>(parent)) {
        CheckGroupTitle(group, problems);
    }
    const std::vector<QWidget*> children = VisibleChildren(parent);
    for (size_t i = 0; i < children.size(); ++i) {
        const QWidget* child = children[i];
        if (!parent->rect().contains(child->geometry())) {
            problems.push_back(Describe(child) + ": runs past the edge of " + Describe(parent));
        }
        for (size_t j = i + 1; j < children.size(); ++j) {
            if (child->geometry().intersects(children[j]->geometry())) {
                problems.push_back(Describe(child) + " overlaps " + Describe(children[j]));
            }
        }
        if (IsControl(child)) {
            CheckControl(child, problems);
        } else {
            CollectProblems(child, problems);
        }
    }
}

// What a reader of the shown window would find cut, overlapping or out of place.
inline std::vector<std::string> LayoutProblems(const QWidget* window) {
    std::vector<std::string> problems;
    CollectProblems(window, problems);
    return problems;
}

// Lays a window out as it appears: shown, exposed and with its pending layout requests done.
inline bool ShowLaidOut(QWidget* window) {
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window);
    QApplication::processEvents();
    return exposed;
}

// The application font, made larger by points for the life of the object. Windows made
// while it lives use the larger font.
class TLargerFont {
public:
    explicit TLargerFont(int points) : original_(QApplication::font()) {
        QFont larger = original_;
        larger.setPointSizeF(original_.pointSizeF() + points);
        QApplication::setFont(larger);
    }
    ~TLargerFont() { QApplication::setFont(original_); }
    TLargerFont(const TLargerFont&) = delete;
    TLargerFont& operator=(const TLargerFont&) = delete;

private:
    QFont original_;
};

} // namespace tessaro::test
