// The main window as assistive technology sees it, and the engine's main-thread calls on the
// GUI thread.
#include "WindowTestSupport.h"
#include "base/MainThread.h"
#include "run/FrmProgress.h"
#include "window/QtMainThreadDispatcher.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <gmock/gmock.h>
#include <map>
#include <stdexcept>
#include <thread>

namespace tessaro {
namespace {

using test::WaitUntil;

struct TNamedControl {
    std::string role;
    std::string name;
    std::string objectName;
};

std::string RoleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
        return "button";
    case QAccessible::ComboBox:
        return "box";
    case QAccessible::Slider:
        return "slider";
    case QAccessible::CheckBox:
        return "check box";
    case QAccessible::EditableText:
        return "text";
    default:
        return {};
    }
}

// What a screen reader says for a control: its name, or the label that belongs to it.
std::string SpokenName(QAccessibleInterface* node) {
    const std::string name = node->text(QAccessible::Name).toStdString();
    if (!name.empty()) {
        return name;
    }
    const auto labels = node->relations(QAccessible::Label);
    if (!labels.isEmpty() && labels.first().first != nullptr) {
        return labels.first().first->text(QAccessible::Name).toStdString();
    }
    return {};
}

struct TReadout {
    std::string name;
    std::string value;
    std::string text; // what its text interface holds
};

// What assistive technology reads from a readout.
TReadout ReadoutOf(QWidget* label) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(label);
    if (node == nullptr) {
        return {};
    }
    TReadout readout{node->text(QAccessible::Name).toStdString(),
                     node->text(QAccessible::Value).toStdString(), "<no text interface>"};
    if (QAccessibleTextInterface* text = node->textInterface()) {
        readout.text = text->text(0, text->characterCount()).toStdString();
    }
    return readout;
}

// The names of the items of a menu as assistive technology lists them.
std::vector<std::string> ItemNames(QAccessibleInterface* menu) {
    std::vector<std::string> names;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (item != nullptr && item->role() == QAccessible::MenuItem &&
            !item->text(QAccessible::Name).isEmpty()) {
            names.push_back(item->text(QAccessible::Name).toStdString());
        }
    }
    return names;
}

// Every button, box, slider, check box and text field reachable from root.
void CollectControls(QAccessibleInterface* node, std::vector<TNamedControl>& controls) {
    if (node == nullptr || node->state().invisible) {
        return;
    }
    const std::string role = RoleName(node->role());
    if (!role.empty()) {
        QObject* object = node->object();
        std::string where = object != nullptr ? object->objectName().toStdString() : "";
        if (where.empty() && object != nullptr) {
            where = std::string(object->metaObject()->className()) + " in " +
                    (object->parent() ? object->parent()->objectName().toStdString() + "/" +
                                            object->parent()->metaObject()->className()
                                      : "");
        }
        controls.push_back({role, SpokenName(node), where});
    }
    for (int i = 0; i < node->childCount(); ++i) {
        CollectControls(node->child(i), controls);
    }
}

class WindowAccessibility : public test::TMainWindowTest {};

TEST_F(WindowAccessibility, EveryControlSaysWhatItDoes) {
    auto window = ShowWindow();
    std::vector<TNamedControl> controls;
    CollectControls(QAccessible::queryAccessibleInterface(window.get()), controls);

    std::map<std::string, std::string> names; // object name -> accessible name
    for (const TNamedControl& control : controls) {
        EXPECT_FALSE(control.name.empty())
            << control.role << " " << control.objectName << " has no accessible name";
        if (!control.objectName.empty()) {
            names[control.objectName] = control.name;
        }
    }
    // Image buttons carry their hints; boxes their own name or the label beside them, never
    // their value; the text fields of the editable boxes a name of their own.
    const std::map<std::string, std::string> expected = {
        {"imgbtnPlay", "play"},
        {"imgbtnPAuse", "pause"},
        {"imgbtnStop", "stop"},
        {"imgbtnSnap", "capture image"},
        {"BtnAdd", "Add"},
        {"btnBrows", "Browse"},
        {"cmbVideoSize", "Video frame size"},
        {"cmbVideoEncoder", "Video encoder"},
        {"cmbSamplerate", "Audio sample rate (Hz)"},
        {"cmbSubtitle", "Subtitle"},
        {"cmbAudioLanguage", "Audio"},
        {"trcVolume", "Volume:"},
        {"trcPreview", "Preview position"},
        {"ckMute", "Mute"},
        {"edt1", "Output Format:"},
        {"imgbtn1", "Choose the output format"},
        {"edDirectory", "Output Folder:"},
        {"btnUp", "next first chapter"},
    };
    for (const auto& [object, name] : expected) {
        ASSERT_TRUE(names.contains(object)) << object << " is not in the accessibility tree";
        EXPECT_EQ(names[object], name) << object;
    }
    const auto sizeText = std::find_if(controls.begin(), controls.end(), [](const auto& control) {
        return control.role == "text" &&
               control.objectName.find("cmbVideoSize") != std::string::npos;
    });
    ASSERT_NE(sizeText, controls.end());
    EXPECT_EQ(sizeText->name, "Video frame size");
    EXPECT_GE(controls.size(), 40u);
}

// A combo box says its name; its entry is its value.
TEST_F(WindowAccessibility, BoxesGiveTheirEntryAsValue) {
    auto window = ShowWindow();
    auto* size = test::Child<QComboBox>(*window, "cmbVideoSize");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(size);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::ComboBox);
    EXPECT_EQ(node->text(QAccessible::Value), size->currentText());
    EXPECT_NE(node->text(QAccessible::Name), size->currentText());
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
}

// Readouts are named by their caption and read their value as text: the preview's position
// and length, the progress window's times, size and progress, the bar's percentage.
TEST_F(WindowAccessibility, ReadoutsSayTheirValues) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    const std::pair<const char*, const char*> preview[] = {{"lblTime", "Position"},
                                                           {"lblPTS", "Length"}};
    for (const auto& [object, caption] : preview) {
        auto* label = c.Get<QLabel>(object);
        const TReadout readout = ReadoutOf(label);
        EXPECT_EQ(readout.name, caption);
        EXPECT_EQ(readout.value, label->text().toStdString()) << object;
        EXPECT_EQ(readout.text, readout.value) << object;
        EXPECT_FALSE(readout.value.empty()) << object;
    }

    TfrmProgress progress(window.get());
    progress.ShowProgress({45, "0:00:13", "0:01:00", "1534 kb", "[2/3]", "clip.mp4"},
                          {"0:00:20", "0:00:35", "0:01:10"});
    progress.ShowBar(45);
    const std::tuple<const char*, const char*, const char*> figures[] = {
        {"lblTime", "Current Time", "0:00:13"},    {"lblLength", "Length", "0:01:00"},
        {"lblSize", "File Size", "1534 kb"},       {"lblProgress", "Progress", "[2/3]"},
        {"lblElapsed", "Elapsed", "0:00:20"},      {"lblTaskLeft", "Time Left", "0:00:35"},
        {"lblBatchLeft", "Total Left", "0:01:10"},
    };
    const test::TNamedControls p(progress);
    for (const auto& [object, caption, value] : figures) {
        const TReadout readout = ReadoutOf(p.Get<QLabel>(object));
        EXPECT_EQ(readout.name, caption) << object;
        EXPECT_EQ(readout.value, value) << object;
        EXPECT_EQ(readout.text, value) << object;
    }
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(p.Get<QProgressBar>("progbarFile"));
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 45);
}

// The format chooser, the Add DVD menu, the Edit menu and the list's menu are reachable by
// assistive technology with their entries.
TEST_F(WindowAccessibility, MenusAndTheFormatChooserListTheirEntries) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);

    test::OpenChooser(*window);
    QAccessibleInterface* chooser =
        QAccessible::queryAccessibleInterface(window->Formats().ChooserList());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->text(QAccessible::Name), QStringLiteral("Output formats"));
    EXPECT_FALSE(chooser->state().invisible);
    ASSERT_GT(chooser->childCount(), 3);
    std::vector<std::string> rows;
    for (int i = 0; i < chooser->childCount(); ++i) {
        rows.push_back(chooser->child(i)->text(QAccessible::Name).toStdString());
    }
    EXPECT_THAT(rows, ::testing::IsSupersetOf({"General Video formats", "General Audio formats"}));
    QTest::keyClick(window->Formats().ChooserList(), Qt::Key_Escape);

    // The Edit menu hangs under the menu bar's item.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    QAccessibleInterface* editItem = nullptr;
    for (int i = 0; i < bar->childCount(); ++i) {
        if (bar->child(i)->text(QAccessible::Name).remove(QLatin1Char('&')) == "Edit") {
            editItem = bar->child(i);
        }
    }
    ASSERT_NE(editItem, nullptr);
    ASSERT_EQ(editItem->childCount(), 1);
    EXPECT_THAT(ItemNames(editItem->child(0)), ::testing::IsSupersetOf({"Crop", "Trim"}));

    const std::pair<const char*, std::vector<std::string>> popups[] = {
        {"PopupMenuAddDVD", {"Open DVD Folder...", "Open DVD Image..."}},
        {"PopupMenuFiles", {"Crop", "Trim", "Add", "Remove"}},
    };
    for (const auto& [object, items] : popups) {
        auto* menu = c.Get<QMenu>(object);
        menu->popup(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); })) << object;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(node, nullptr) << object;
        EXPECT_EQ(node->role(), QAccessible::PopupMenu) << object;
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << object;
        EXPECT_THAT(ItemNames(node), ::testing::IsSupersetOf(items)) << object;
        menu->hide();
    }
}

TEST_F(WindowAccessibility, TabOrderWalksTheWindowInReadingOrder) {
    auto window = ShowWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const test::TNamedControls c(*window);
    const auto afterTab = [](QWidget* from) {
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(afterTab(c.Get<QPushButton>("BtnExit")),
              static_cast<QWidget*>(c.Get<QTreeView>("lvFiles")));
    // The DVD boxes are off until titles are read.
    EXPECT_EQ(afterTab(c.Get<QTreeView>("lvFiles")),
              static_cast<QWidget*>(c.Get<QToolButton>("btnUp")));
    EXPECT_EQ(afterTab(c.Get<QLineEdit>("edt1")),
              static_cast<QWidget*>(c.Get<QToolButton>("imgbtn1")));
    EXPECT_EQ(afterTab(c.Get<QToolButton>("imgbtn1")),
              static_cast<QWidget*>(c.Get<QComboBox>("cmbVideoSize")));
    EXPECT_EQ(afterTab(c.Get<QComboBox>("cmbVolume")),
              static_cast<QWidget*>(c.Get<QLineEdit>("edDirectory")));
    EXPECT_EQ(afterTab(c.Get<QPushButton>("btnOpen")),
              static_cast<QWidget*>(c.Get<QPushButton>("btnDefault")));
}

TEST(QtMainThreadDispatcher, EngineCallsRunOnTheGuiThreadAndPassTheirErrorsBack) {
    test::TAppEnvironment::App();
    TQtMainThreadDispatcher dispatcher;
    QThread* gui = QThread::currentThread();
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> errorPassed{false};
    std::atomic<bool> done{false};
    std::thread engine([&] {
        CallInMainThread([&] { ranOnGui = QThread::currentThread() == gui; });
        try {
            CallInMainThread([] { throw std::runtime_error("from the handler"); });
        } catch (const std::runtime_error& error) {
            errorPassed = std::string(error.what()) == "from the handler";
        }
        done = true;
    });
    // The GUI thread waits as the engine's stops do: running only the engine's calls.
    while (!done) {
        WaitAndProcessPendingMessages(std::chrono::milliseconds(50));
    }
    engine.join();
    EXPECT_TRUE(ranOnGui);
    EXPECT_TRUE(errorPassed);

    // Through Qt's own event loop as well.
    std::atomic<int> calls{0};
    std::thread second([&] { CallInMainThread([&] { ++calls; }); });
    EXPECT_TRUE(WaitUntil([&] { return calls == 1; }));
    second.join();
}

} // namespace
} // namespace tessaro
