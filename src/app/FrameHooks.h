#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace tarvell::app {

// A message box: the fixed text, the reason when there is one, and the caption.
struct Message {
    QString text;
    QString detail;
    QString caption = QStringLiteral("Tarvell");
};

// Everything the main frame asks of the user or the desktop, replaceable so tests can answer.
// The defaults show the real boxes and dialogs.
struct FrameHooks {
    std::function<void(QWidget* owner, const Message& message)> message;
    // A yes/no question; true for yes.
    std::function<bool(QWidget* owner, const Message& question)> question;
    // The open dialog starting in `folder` (empty: the last one used): the chosen path, or empty
    // when cancelled.
    std::function<QString(QWidget* owner, const QString& folder)> promptOpen;
    // The save dialog opening at `suggested` (folder and name): the chosen path, or empty.
    std::function<QString(QWidget* owner, const QString& suggested)> promptSave;
    // Hands an address to the desktop's browser.
    std::function<bool(const QUrl& url)> openUrl;
    // The About box.
    std::function<void(QWidget* owner)> about;
};

FrameHooks DefaultFrameHooks();

} // namespace tarvell::app
