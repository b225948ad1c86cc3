/*
 * Keeps the process-wide dialog service as a plain pointer, which Dialogs() hands out and which
 * throws while none is set. TScriptedDialogService logs every request and answers from its queues
 * in order. TScopedDialogService swaps the pointer for its lifetime. Scopes must end in the
 * reverse order of their creation, because each one restores the pointer it saw when it began.
 */
#include "core/DialogService.h"

#include <stdexcept>

namespace tessaro {

namespace {

IDialogService* current = nullptr;

TMessageResult ClosingAnswer(TMessageButtons buttons) {
    switch (buttons) {
    case TMessageButtons::Ok:
        return TMessageResult::Ok;
    case TMessageButtons::OkCancel:
    case TMessageButtons::YesNoCancel:
        return TMessageResult::Cancel;
    case TMessageButtons::YesNo:
        return TMessageResult::No;
    }
    // Reached only for a value outside the enum's named members, which gets Cancel.
    return TMessageResult::Cancel;
}

} // namespace

IDialogService& Dialogs() {
    if (current == nullptr) {
        throw std::logic_error("no dialog service installed");
    }
    return *current;
}

bool HasDialogService() {
    return current != nullptr;
}

void SetDialogService(IDialogService* service) {
    current = service;
}

void ShowMessage(QWidget* parent, const std::string& caption, const std::string& text,
                 TMessageIcon icon) {
    Dialogs().ShowMessage(parent, TMessageRequest{caption, text, icon, TMessageButtons::Ok});
}

TMessageResult TScriptedDialogService::ShowMessage(QWidget*, const TMessageRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) {
        return ClosingAnswer(request.buttons);
    }
    const TMessageResult answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::string TScriptedDialogService::ChooseFolder(QWidget*, const std::string&,
                                                 const std::string& start) {
    folderStarts_.push_back(start);
    if (folders_.empty()) {
        return {};
    }
    // The string is moved out before pop_front, so the queued text is not copied.
    std::string folder = std::move(folders_.front());
    folders_.pop_front();
    return folder;
}

TScopedDialogService::TScopedDialogService(IDialogService& service) : previous_(current) {
    current = &service;
}

TScopedDialogService::~TScopedDialogService() {
    current = previous_;
}

} // namespace tessaro
