#include "browser/BrowserPrompts.h"

#include <QDialog>
#include <QMenu>
#include <QMessageBox>

namespace tarvell::browser {

BrowserPrompts DefaultPrompts() {
    BrowserPrompts prompts;
    prompts.message = [](QWidget* parent, const QString& text) {
        QMessageBox::warning(parent, QStringLiteral("Tarvell"), text, QMessageBox::Ok);
    };
    prompts.confirm = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QStringLiteral("Tarvell"), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.menu = [](QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); };
    prompts.exec = [](QDialog& dialog) { return dialog.exec(); };
    return prompts;
}

} // namespace tarvell::browser
