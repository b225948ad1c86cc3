// Controls as assistive technology sees them: combo boxes named by their label with their entry
// as value, and readouts (times, sizes, percentages) whose value is readable as text.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tessaro {

// Makes every combo box of the application say its name (its accessible name, or the text of
// the label that belongs to it) rather than its current entry, which Qt gives as the name of a
// combo box on Linux; the entry stays the box's value. Also makes readouts (below) readable.
// Installs once; call after the application object exists.
void InstallAccessibleControls();

// A readout label: assistive technology names it by caption ("Elapsed") and reads the label's
// text as its value and as its text.
QLabel* MakeReadout(QWidget* parent, const char* name, const QString& caption);

// Shows value in a readout and tells assistive technology that the value changed.
void ShowReadout(QLabel* label, const QString& value);

} // namespace tessaro
