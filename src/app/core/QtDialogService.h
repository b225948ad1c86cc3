// The dialog service shown to the user: QMessageBox with the given caption, text, icon and
// buttons; the desktop's folder dialog.
#pragma once

#include "core/DialogService.h"

namespace tessaro {

class TQtDialogService : public IDialogService {
public:
    TMessageResult ShowMessage(QWidget* parent, const TMessageRequest& request) override;
    std::string ChooseFolder(QWidget* parent, const std::string& caption,
                             const std::string& start) override;
};

} // namespace tessaro
