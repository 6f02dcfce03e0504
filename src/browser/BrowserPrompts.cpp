/*
 * Supplies the prompts as callables that run real Qt message boxes, menus and dialogs, each
 * blocking in exec() until the user answers.
 */
#include "browser/BrowserPrompts.h"

#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace tarvell::browser {

BrowserPrompts DefaultPrompts() {
    BrowserPrompts prompts;
    prompts.message = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarvell"), text,
                        QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText); // file names are no markup
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
    };
    prompts.confirm = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvell"), text,
                        QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        QPushButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
        // No is the default, so pressing Enter straight away declines.
        box.setDefaultButton(box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole));
        box.exec();
        // Comparing with the Yes button makes every other way of closing the box, Esc included,
        // count as a refusal.
        return box.clickedButton() == yes;
    };
    // Returns the chosen action, or null when the menu is dismissed.
    prompts.menu = [](QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); };
    prompts.exec = [](QDialog& dialog) { return dialog.exec(); };
    return prompts;
}

} // namespace tarvell::browser
