#include "AccessibleControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace tessaro {

namespace {

class TAccessibleComboBox : public QAccessibleWidget {
public:
    explicit TAccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return SpokenName();
        case QAccessible::Value:
            return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Box()->view()->isVisible();
        state.editable = Box()->isEditable();
        state.readOnly = !Box()->isEditable();
        return state;
    }

    // The entries' list follows the box's own children, so a reader can walk the entries.
    int childCount() const override { return QAccessibleWidget::childCount() + 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == QAccessibleWidget::childCount()) {
            return QAccessible::queryAccessibleInterface(Box()->view());
        }
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child != nullptr && child->object() == Box()->view()) {
            return QAccessibleWidget::childCount();
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            Box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

    // The accessible name, else the label's text without its shortcut mark and colon.
    QString SpokenName() const {
        QString name = QAccessibleWidget::text(QAccessible::Name).trimmed();
        if (name.endsWith(QLatin1Char(':'))) {
            name.chop(1);
        }
        return name;
    }
};

// The property that marks a label as a readout; its value is the readout's caption.
constexpr const char* ReadoutCaption = "tessaroReadoutCaption";

// A readout: named by its caption, its shown text is its value and its text.
class TAccessibleReadout : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TAccessibleReadout(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return Label()->property(ReadoutCaption).toString();
        case QAccessible::Value:
            return Value();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The value as read-only text without selection or cursor.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Value().mid(start, end - start); }
    int characterCount() const override { return int(Value().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
    QString Value() const { return Label()->text(); }
};

QAccessibleInterface* MakeAccessibleControl(const QString&, QObject* object) {
    if (auto* box = qobject_cast<QComboBox*>(object)) {
        return new TAccessibleComboBox(box);
    }
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property(ReadoutCaption).isValid()) {
        return new TAccessibleReadout(label);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        // Factories installed later are asked first, so this one comes before Qt's own.
        QAccessible::installFactory(&MakeAccessibleControl);
        return true;
    }();
    (void)installed;
}

QLabel* MakeReadout(QWidget* parent, const char* name, const QString& caption) {
    InstallAccessibleControls();
    // Qt resolves and keeps a widget's accessible interface on its first change (even with no
    // assistive technology running), so the label is marked before anything else is done to it.
    auto* label = new QLabel;
    label->setProperty(ReadoutCaption, caption);
    label->setObjectName(QString::fromUtf8(name));
    label->setParent(parent);
    return label;
}

void ShowReadout(QLabel* label, const QString& value) {
    const QString old = label->text();
    if (old == value) {
        return;
    }
    label->setText(value);
    QAccessibleTextUpdateEvent changed(label, 0, old, value);
    QAccessible::updateAccessibility(&changed);
}

} // namespace tessaro
