/*
 * Supplies the browser's real modal prompts as lambdas over Qt and the shared message boxes.
 */
#include "browserqt/BrowserPrompts.h"

#include "qtcommon/MessageBox.h"

#include <QDialog>
#include <QMenu>

namespace tarvell::browser {

BrowserPrompts DefaultPrompts() {
    BrowserPrompts prompts;
    prompts.message = [](QWidget* parent, const QString& text) {
        qtcommon::ShowMessageBox(parent, QMessageBox::Warning, {text});
    };
    prompts.confirm = [](QWidget* parent, const QString& text) {
        return qtcommon::AskYesNo(parent, {text});
    };
    // exec runs its own event loop, so other events are handled before the choice comes back.
    prompts.menu = [](QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); };
    prompts.exec = [](QDialog& dialog) { return dialog.exec(); };
    return prompts;
}

} // namespace tarvell::browser
