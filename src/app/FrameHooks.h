#pragma once

#include "printing/ReportPrinter.h"
#include "qtcommon/MessageBox.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace tarvell::app {

// A message box: the fixed text, the reason when there is one, the caption, and whether it
// reports something done (its icon).
struct Message {
    QString text;
    QString detail;
    QString caption = qtcommon::kCaption;
    qtcommon::MessageKind kind = qtcommon::MessageKind::Warning;
};

// A save dialog for an export: caption, filters ("Excel 文件(*.xls)"), the default name and
// folder; an existing file is confirmed before it is chosen.
struct ExportPrompt {
    QString title;
    QStringList filters;
    QString defaultName; // without extension
    QString folder;
};

// The answers to "save the unsaved analysis first?".
enum class SaveChoice { Save, Discard, Cancel };

// Everything the main frame asks of the user or the desktop, replaceable so tests can answer.
// The defaults show the real boxes and dialogs.
struct FrameHooks {
    std::function<void(QWidget* owner, const Message& message)> message;
    // A yes/no question; true for yes.
    std::function<bool(QWidget* owner, const Message& question)> question;
    // The same with 是 as the default answer (Enter), for a question the user answers once.
    std::function<bool(QWidget* owner, const Message& question)> confirm;
    // At start, whether to take back the analysis the last run left unsaved; 是 is the default.
    std::function<bool(QWidget* owner, const Message& question)> recover;
    // The question with 保存 / 不保存 / 取消.
    std::function<SaveChoice(QWidget* owner, const Message& question)> askSave;
    // The open dialog starting in `folder` (empty: the last one used): the chosen path, or empty
    // when cancelled.
    std::function<QString(QWidget* owner, const QString& folder)> promptOpen;
    // The save dialog opening at `suggested` (folder and name): the chosen path, or empty.
    std::function<QString(QWidget* owner, const QString& suggested)> promptSave;
    // The export save dialog: the chosen path with the extension of the chosen filter added when
    // none was typed, or empty when cancelled.
    std::function<QString(QWidget* owner, const ExportPrompt& prompt)> promptExport;
    // The print dialog, the preview and the progress of a print job.
    printing::PrintHooks print = printing::DefaultPrintHooks();
    // Absolute path of the report library: lib/ beside the program's folder.
    std::function<QString()> reportLibraryPath;
    // Hands an address to the desktop's browser.
    std::function<bool(const QUrl& url)> openUrl;
    // The About box.
    std::function<void(QWidget* owner)> about;
};

FrameHooks DefaultFrameHooks();

} // namespace tarvell::app
