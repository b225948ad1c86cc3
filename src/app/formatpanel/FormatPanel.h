// The output format panel of the main window: the format box edt1 with its drop button and
// chooser, the "Video Options" and "Audio Options" boxes and "Default". The boxes show
// TParameterPanelModel; every user change goes through it into the settings file.
#pragma once

#include "formatpanel/ParameterPanelModel.h"
#include "formats/FormatCatalogue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace tessaro {

class TFormatChooserPopup;
class TFormatChooserList;

class TFormatPanel : public QObject {
    Q_OBJECT
public:
    // The panel's widgets are made in client; the window places the three parts below.
    TFormatPanel(QWidget* client, std::string settingsPath, std::string formatPath,
                 QObject* parent);

    // The "Output Format:" row: its label, the format box edt1 and the drop button imgbtn1.
    QWidget* FormatRow() const { return w_.formatRow; }
    // "Video Options" (grpVideo) and "Audio Options" (grpAudio) side by side.
    QWidget* OptionGroups() const { return w_.optionGroups; }
    // "Default": the format's default values back into the boxes.
    QPushButton* DefaultButton() const { return w_.btnDefault; }
    // The boxes' controls (format box, drop button, parameter boxes) in the order Tab visits
    // them; the Default button is placed, and visited, apart.
    QList<QWidget*> TabOrder() const;
    QComboBox* Box(TParamBox box) const;
    // The text of the format box: the chosen format's name.
    QString FormatBoxText() const;
    TFormatChooserPopup* Chooser() const { return popup_; }
    // The chooser's list lst1.
    TFormatChooserList* ChooserList() const { return w_.lst1; }
    const TParameterPanelModel& Parameters() const { return parameters_; }

    // First showing: the chooser's rows from the settings file and the stored format in the
    // format box, which loads the boxes.
    void Fill();
    // The format whose values the boxes show.
    int FormatCode() const { return parameters_.FormatCode(); }

    // Checks and writes the frame size typed into its box, as leaving the box does. A run
    // does this before it reads the settings.
    void CommitFrameSize();
    // Writes the chooser's group states (when the program closes).
    void StoreGroupStates();

    // Opens the chooser, or closes it when it is open. fromDropButton also puts the name of
    // the stored format into the format box.
    void ToggleChooser(bool fromDropButton);
    bool ChooserOpen() const;

signals:
    // A format was chosen in the chooser: its display name and code.
    void formatChosen(const QString& name, int code);

private:
    struct TFormatPanelWidgets {
        QWidget* formatRow = nullptr;
        QLineEdit* edt1 = nullptr;
        QToolButton* imgbtn1 = nullptr;
        TFormatChooserList* lst1 = nullptr;
        QWidget* optionGroups = nullptr;
        QGroupBox* grpVideo = nullptr;
        QGroupBox* grpAudio = nullptr;
        std::array<QComboBox*, ParamBoxCount> boxes{}; // indexed by TParamBox
        QPushButton* btnDefault = nullptr;
    };

    void BuildFormatBox(QWidget* client);
    void BuildBoxes(QWidget* client);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void SetFormatBoxText(const std::string& text);
    void LoadBoxes();
    void ShowBoxes();
    void ChooseFormat(int row);
    void React(const TPanelReaction& reaction);
    bool FilterKey(TParamBox box, QEvent* event);
    int BoxOf(QObject* watched) const;

    std::string settingsPath_;
    TFormatPanelWidgets w_;
    TFormatChooserModel chooser_;
    TFormatChooserPopup* popup_ = nullptr;
    TParameterPanelModel parameters_;
    int code_ = 1;         // "settings"/"FormatCode" as the chooser last set it
    bool showing_ = false; // boxes are being filled: their signals are not the user's
};

} // namespace tessaro
