/*
 * Shows an application-modal countdown that shuts the computer down when it reaches zero unless it
 * is cancelled first. Start resets the count, shows it and starts the timer. Each tick lowers the
 * count and relabels it. The last tick closes the window, calls ShutDownComputer, warns on failure
 * and emits poweringOff with the result.
 */
#include "run/FrmShutDown.h"

#include "core/DialogService.h"
#include "core/FormWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro {

TfrmShutDown::TfrmShutDown(QWidget* owner, int seconds, std::chrono::milliseconds tick)
    : QDialog(owner), seconds_(seconds), secondsLeft_(seconds) {
    setObjectName(QStringLiteral("frmShutDown"));
    setWindowTitle(QStringLiteral("Shut Down"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    lblCountdown_ = Named(new QLabel(this), "lblCountdown");
    // The countdown's first text is its longest: room for it keeps every later one whole.
    const QString longest = QString::fromStdString(ShutDownCountdownText(seconds_));
    ReserveTextWidth(lblCountdown_, longest);
    layout->addWidget(lblCountdown_);
    btnCancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    // As the default button it is the one Enter presses, so Enter cancels the countdown.
    btnCancel_->setDefault(true);
    layout->addWidget(btnCancel_, 0, Qt::AlignHCenter);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Closing the window in any way cancels.
    connect(this, &QDialog::finished, &timer_, &QTimer::stop);

    timer_.setInterval(tick);
    connect(&timer_, &QTimer::timeout, this, &TfrmShutDown::Tick);
}

void TfrmShutDown::Start() {
    // Restarts from the full count, so the same window can be started again after a cancel.
    secondsLeft_ = seconds_;
    ShowSecondsLeft();
    show();
    timer_.start();
}

void TfrmShutDown::ShowSecondsLeft() {
    const QString text = QString::fromStdString(ShutDownCountdownText(secondsLeft_));
    lblCountdown_->setText(text);
    lblCountdown_->setAccessibleName(text);
}

void TfrmShutDown::Tick() {
    // With seconds at 3, the ticks show 2 and 1 and the third tick shuts down; with seconds at 0
    // or less the first tick already does.
    if (--secondsLeft_ > 0) {
        ShowSecondsLeft();
        return;
    }
    timer_.stop();
    // accept finishes the dialog, which also stops the timer through the finished connection; the
    // window is closed before the shut-down is tried.
    accept();
    const bool started = ShutDownComputer();
    if (!started) {
        ShowMessage(parentWidget(), "Warning", "The computer could not be shut down.",
                    TMessageIcon::Warning);
    }
    emit poweringOff(started);
}

} // namespace tessaro
