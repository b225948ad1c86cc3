// Checks the editor window tests share.
#pragma once

#include "EditorWidgets.h"

#include <QLabel>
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

} // namespace tessaro::test
