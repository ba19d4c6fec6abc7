#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace host {

// Opens a window-modal editor of a memo's whole text beside `parent`.
// OK hands the text to `done`, unless the code page `codePage` lacks one of
// its characters: the user is then told which and the editor stays open.
// Answers the dialog, which deletes itself when closed.
QDialog* openMemoEditor(QWidget* parent, const QString& title, const QString& text, int codePage,
                        std::function<void(const QString&)> done);

}  // namespace host
