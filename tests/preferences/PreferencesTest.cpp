// The preferences dialog driven like a user does: what each showing reads, the rule that keeps
// a size and a format, the quality controls, Default, Ok and Cancel, Browse and Open, and the
// work priority that every conversion run then uses.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "FrmPreference.h"
#include "QtTestApplication.h"
#include "RecordingOpener.h"
#include "converter/Converter.h"
#include "core/IniFile.h"
#include "formats/RunChoices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

using namespace tessaro;

namespace {

namespace fs = std::filesystem;

using AppEnvironment = test::TQtTestEnvironment<QApplication>;
// The comma expression makes AppEnvironment::Register() run while this constant is initialised,
// before any test in the file.
const bool registered = (AppEnvironment::Register(), true);

// Members are built in declaration order, so temp_ exists before settingsPath_, opener_, home_ and
// dialog_, which all use its folder. dialog_ comes last and gets a folder chooser that only
// records its calls and returns chooserAnswer_.
class PreferencesTest : public test::TConverterLibrariesTest {
protected:
    // Hides the dialog after each test, including one that an assertion stopped while the dialog
    // was still shown.
    void TearDown() override { dialog_.hide(); }

    const TfrmPreferenceControls& C() const { return dialog_.Controls(); }
    // ASSERT_TRUE in a void helper returns only from the helper, so a test still goes on after a
    // window that never appeared.
    void Open() {
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    // Clicks near the left end, where a check box or radio button has its mark.
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Opens the settings file afresh on each call, so it reads what the dialog last wrote.
    // "(none)" marks a missing key, which the Browse test checks.
    std::string Stored(const char* key) const {
        return TIniFile(settingsPath_).ReadString("settings", key, "(none)");
    }
    // Gives an empty text when the file was never created, so "writes nothing" holds both for a
    // missing file and for an unchanged one.
    std::string SettingsText() const {
        return fs::exists(settingsPath_) ? test::ReadTextFile(settingsPath_) : std::string();
    }

    test::TTempDir temp_;
    const std::string settingsPath_ = (temp_.Path() / "tessaro.ini").string();
    test::TRecordingOpener opener_{temp_.Path()};
    // HOME points at the temp folder, so the default snapshot folder the dialog shows is
    // temp_/videoconverter.
    test::TScopedEnv home_{"HOME", temp_.Str().c_str()};
    std::string chooserAnswer_;
    int chooserCalls_ = 0;
    std::string chooserStart_;
    // The chooser counts its calls and keeps the folder it was asked to start at, so tests can
    // check both.
    TfrmPreference dialog_{settingsPath_, [this](QWidget*, const std::string& start) {
                               ++chooserCalls_;
                               chooserStart_ = start;
                               return chooserAnswer_;
                           }};
};

TEST_F(PreferencesTest, ShowingReadsTheKeysWithTheirDefaults) {
    Open();
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("Preference"));
    // Expects a fixed dialog size of 480 x 390.
    EXPECT_EQ(dialog_.size(), QSize(480, 390));
    EXPECT_TRUE(dialog_.isModal());
    EXPECT_EQ(C().edtSnapDirectory->text().toStdString(), temp_.Str() + "/videoconverter");
    EXPECT_TRUE(C().edtSnapDirectory->isReadOnly());
    // Nothing stored: one full-size JPEG of quality 90.
    EXPECT_TRUE(C().ckFullSize->isChecked());
    EXPECT_FALSE(C().ckSmallSize->isChecked());
    EXPECT_FALSE(C().ckBmp->isChecked());
    EXPECT_TRUE(C().ckJpg->isChecked());
    EXPECT_EQ(C().spedCmp->value(), 90);
    EXPECT_EQ(C().trcCmp->value(), 90);
    EXPECT_TRUE(C().spedCmp->isEnabled());
    EXPECT_EQ(C().priorityItems->checkedButton()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(C().lbl4->buddy(), C().spedCmp);
    // The spin box's own line edit is read-only, so the quality changes only through the arrows
    // and the slider.
    EXPECT_TRUE(C().spedCmp->findChild<QLineEdit*>()->isReadOnly()) << "not typed into";
    EXPECT_EQ(SettingsText(), "") << "showing writes nothing";
    dialog_.hide();

    // Stored values, shown exactly as stored, also after a showing that was cancelled.
    test::WriteTextFile(settingsPath_, "[settings]\nSnapOutPutDir=\nsnapFullSize=0\n"
                                       "snapSmallSize=1\nsnapBmp=1\nsnapJpg=0\njpgCmp=64\n"
                                       "priority=2\n");
    // Showing again reads the file that was just written. An empty SnapOutPutDir shows an empty
    // box, not the default folder.
    Open();
    EXPECT_EQ(C().edtSnapDirectory->text(), QString());
    EXPECT_FALSE(C().ckFullSize->isChecked());
    EXPECT_TRUE(C().ckSmallSize->isChecked());
    EXPECT_TRUE(C().ckBmp->isChecked());
    EXPECT_FALSE(C().ckJpg->isChecked());
    EXPECT_EQ(C().trcCmp->value(), 64);
    EXPECT_EQ(C().priorityItems->checkedButton()->text(), QStringLiteral("Lower"));
    // Full size is unticked while small is ticked, so the click ticks it. Cancel then leaves it
    // unstored for the next showing to check.
    Click(C().ckFullSize);
    Click(C().btnCancel);
    Open();
    EXPECT_FALSE(C().ckFullSize->isChecked()) << "the stored 0, not what Cancel left";

    // An empty folder box stores the default folder.
    Click(C().btnOk);
    // The box was empty from the stored SnapOutPutDir=, so Ok fills in the default folder.
    EXPECT_EQ(Stored("snapOutPutDir"), temp_.Str() + "/videoconverter");

    // A priority outside the four items shows Normal.
    TIniFile(settingsPath_).WriteString("settings", "priority", "7");
    Open();
    // Id 1 is Normal, as the defaults at 181 and 195 show. Stored 2 showed Lower, so a stored 7
    // matches no item and falls back to id 1.
    EXPECT_EQ(C().priorityItems->checkedId(), 1);
}

TEST_F(PreferencesTest, OneSizeAndOneFormatStayTickedAndJpgSwitchesTheQuality) {
    Open();
    struct TPair {
        QCheckBox* box;
        QCheckBox* partner;
    };
    // Each pair is run in both directions. Each pass ends with both boxes ticked, so after the
    // loop all four are ticked.
    for (const TPair& pair :
         {TPair{C().ckFullSize, C().ckSmallSize}, TPair{C().ckSmallSize, C().ckFullSize},
          TPair{C().ckBmp, C().ckJpg}, TPair{C().ckJpg, C().ckBmp}}) {
        SCOPED_TRACE(pair.box->objectName().toStdString());
        // Ticks both directly first, whatever the last pass left, so the first click is always an
        // untick.
        pair.box->setChecked(true);
        pair.partner->setChecked(true);
        Click(pair.box);
        EXPECT_FALSE(pair.box->isChecked()) << "unticked while the partner is ticked";
        Click(pair.partner);
        EXPECT_TRUE(pair.partner->isChecked()) << "the last one stays ticked";
        Click(pair.box);
        EXPECT_TRUE(pair.box->isChecked());
    }

    // Only JPEG uses the quality, so unticking it disables both quality controls and ticking it
    // enables them again.
    Click(C().ckJpg); // BMP is ticked
    EXPECT_FALSE(C().ckJpg->isChecked());
    EXPECT_FALSE(C().spedCmp->isEnabled());
    EXPECT_FALSE(C().trcCmp->isEnabled());
    Click(C().ckJpg);
    EXPECT_TRUE(C().spedCmp->isEnabled());
    EXPECT_TRUE(C().trcCmp->isEnabled());
}

TEST_F(PreferencesTest, QualityControlsShowOneNumberAndOkStoresIt) {
    Open();
    C().trcCmp->setFocus();
    // Starts the slider at 74. One Right key gives 75, which the spin box must show.
    C().trcCmp->setValue(74);
    QTest::keyClick(C().trcCmp, Qt::Key_Right);
    EXPECT_EQ(C().spedCmp->value(), 75);
    C().spedCmp->setFocus();
    QTest::keyClick(C().spedCmp, Qt::Key_Up);
    EXPECT_EQ(C().trcCmp->value(), 76);
    QTest::keyClick(C().spedCmp, Qt::Key_Down);
    EXPECT_EQ(C().trcCmp->value(), 75);
    // 500 is clamped, and the slider follows the clamped spin box value.
    C().spedCmp->setValue(500);
    EXPECT_EQ(C().trcCmp->value(), 100) << "kept within 1 to 100";
    C().trcCmp->setValue(75);
    Click(C().btnOk);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(Stored("jpgCmp"), "75");
}

TEST_F(PreferencesTest, DefaultPutsItsValuesInAndOnlyOkStoresThem) {
    test::WriteTextFile(settingsPath_, "[settings]\nSnapOutPutDir=/somewhere\npriority=3\n");
    // A copy of the exact file text, to show that Cancel after Default leaves it byte for byte.
    const std::string before = SettingsText();
    Open();
    // Default only fills the controls. The stored /somewhere and priority 3 stay on disk until Ok.
    Click(C().btnDefault);
    EXPECT_EQ(C().edtSnapDirectory->text().toStdString(), temp_.Str() + "/videoconverter");
    // The values of a new installation: one full-size JPEG of quality 90.
    EXPECT_FALSE(C().ckBmp->isChecked());
    EXPECT_TRUE(C().ckFullSize->isChecked());
    EXPECT_TRUE(C().ckJpg->isChecked());
    EXPECT_FALSE(C().ckSmallSize->isChecked());
    EXPECT_TRUE(C().spedCmp->isEnabled());
    EXPECT_EQ(C().spedCmp->value(), 90);
    EXPECT_EQ(C().trcCmp->value(), 90);
    EXPECT_EQ(C().priorityItems->checkedId(), 1);
    Click(C().btnCancel);
    EXPECT_EQ(SettingsText(), before) << "Default followed by Cancel stores nothing";

    Open();
    Click(C().btnDefault);
    // Default then Ok writes all seven keys with the values of a new installation.
    Click(C().btnOk);
    const TIniFile settings(settingsPath_);
    EXPECT_EQ(Stored("SnapOutPutDir"), temp_.Str() + "/videoconverter");
    EXPECT_EQ(Stored("snapFullSize"), "1");
    EXPECT_EQ(Stored("snapSmallSize"), "0");
    EXPECT_EQ(Stored("snapBmp"), "0");
    EXPECT_EQ(Stored("snapJpg"), "1");
    EXPECT_EQ(Stored("jpgCmp"), "90");
    EXPECT_EQ(Stored("priority"), "1");
}

// The priority picked by its caption is the one every run then works at.
TEST_F(PreferencesTest, ChosenPriorityIsWhatEveryRunUses) {
    // Maps each radio caption to the TThreadPriority a run must get.
    const struct {
        const char* caption;
        TThreadPriority expected;
    } cases[] = {{"Idle", tpIdle}, {"Normal", tpNormal}, {"Lower", tpLower}, {"Lowest", tpLowest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Open();
        QAbstractButton* item = nullptr;
        // Finds the item by its caption. If no caption matches, item stays nullptr and the
        // assertion below stops the case.
        for (QAbstractButton* button : C().priorityItems->buttons()) {
            item = button->text() == QString::fromUtf8(c.caption) ? button : item;
        }
        ASSERT_NE(item, nullptr);
        Click(item);
        Click(C().btnOk);
        TConverter converter;
        // Sets a priority that no case expects, so ApplyRunPriority must change it for the check
        // to pass.
        converter.SetThreadPriority(tpHigher);
        // Reads the priority from a new TIniFile on the file that Ok just wrote.
        ApplyRunPriority(converter, TIniFile(settingsPath_));
        EXPECT_EQ(converter.ThreadPriority(), c.expected);
    }
}

TEST_F(PreferencesTest, BrowseStoresAChosenFolderAtOnceAndOpenShowsTheStoredFolder) {
    Open();
    chooserAnswer_ = ""; // cancelled
    // The chooser is called once, starting at the shown folder. Its empty answer stores nothing.
    Click(C().btnBrows);
    EXPECT_EQ(chooserCalls_, 1);
    EXPECT_EQ(chooserStart_, temp_.Str() + "/videoconverter") << "starts at the shown folder";
    EXPECT_EQ(Stored("SnapOutPutDir"), "(none)");

    chooserAnswer_ = temp_.Str() + "/pictures";
    // A chosen folder goes into the box and is written straight away, without Ok.
    Click(C().btnBrows);
    EXPECT_EQ(C().edtSnapDirectory->text().toStdString(), chooserAnswer_);
    EXPECT_EQ(Stored("SnapOutPutDir"), chooserAnswer_);
    Click(C().btnCancel);
    EXPECT_EQ(Stored("SnapOutPutDir"), chooserAnswer_) << "kept although cancelled";

    Open();
    Click(C().btnOpen);
    // Open passes the stored folder to the recording opener instead of opening a real one.
    EXPECT_EQ(opener_.Opened(), std::vector<std::string>{chooserAnswer_});

    // A box of two characters or fewer opens nothing.
    TIniFile(settingsPath_).WriteString("settings", "SnapOutPutDir", "/x");
    // Hiding first makes the next showing read the folder written above.
    dialog_.hide();
    Open();
    Click(C().btnOpen);
    // "/x" is two characters, so Open passes nothing on and the recorded list is unchanged.
    EXPECT_EQ(opener_.Opened(), std::vector<std::string>{chooserAnswer_});
}

TEST_F(PreferencesTest, EveryControlHasANameForScreenReaders) {
    Open();
    const QList<QLabel*> labels = dialog_.findChildren<QLabel*>();
    for (QWidget* widget : dialog_.findChildren<QWidget*>()) {
        // Skips hidden and unfocusable widgets, and children of the spin box such as its line
        // edit, which is named through the spin box's buddy label.
        if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus ||
            widget->parentWidget() == C().spedCmp) {
            continue;
        }
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // A widget counts as named if it has an accessible name, a button caption, or a label
        // whose buddy it is.
        const bool named = !widget->accessibleName().isEmpty() ||
                           (button != nullptr && !button->text().isEmpty()) ||
                           std::any_of(labels.begin(), labels.end(),
                                       [&](QLabel* label) { return label->buddy() == widget; });
        EXPECT_TRUE(named) << widget->objectName().toStdString();
    }
}

} // namespace
