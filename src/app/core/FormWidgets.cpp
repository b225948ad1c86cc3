#include "core/FormWidgets.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace tessaro {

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

QSpinBox* MakeArrowSpinner(QWidget* parent, const char* name, int min, int max,
                           const QString& accessibleName) {
    auto* spinner = Named(new QSpinBox(parent), name);
    spinner->setRange(min, max);
    spinner->setAccessibleName(accessibleName);
    if (auto* text = spinner->findChild<QLineEdit*>()) {
        text->setReadOnly(true);
        text->setAccessibleName(accessibleName);
    }
    return spinner;
}

QAction* MakeItem(QMenu* menu, const char* name, const char* caption) {
    return Named(menu->addAction(QString::fromUtf8(caption)), name);
}

} // namespace tessaro
