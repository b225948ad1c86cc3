// Checks the editor window tests share.
#pragma once

#include "EditorWidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace tessaro::test {

// A name too long for its label: elided in the middle so that its start and its end stay, as
// wide as the label at most, and whole in the tooltip.
inline void ExpectElidedName(const QLabel& label, const std::string& name) {
    const QString whole = QString::fromStdString(name);
    const QString shown = label.text();
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    ASSERT_GT(ellipsis, 0) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(ellipsis))) << shown.toStdString();
    EXPECT_TRUE(whole.endsWith(shown.mid(ellipsis + 1))) << shown.toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
    EXPECT_EQ(label.toolTip(), whole);
}

// Types text in place of what box (a line edit or a spin box) shows, as a user who selects it
// all and deletes it first does; confirming it is up to the caller.
inline void TypeOver(QWidget* box, const QString& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Whether assistive technology is told that box takes typing.
inline bool AnnouncedEditable(QWidget* box) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
    return node != nullptr && node->state().editable && !node->state().readOnly;
}

} // namespace tessaro::test
