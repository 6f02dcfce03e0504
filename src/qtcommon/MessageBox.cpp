/*
 * Builds the program's modal boxes from a BoxText and runs them until they are closed. Both kinds
 * of box go through Prepare before their buttons are added, so file names in the texts are never
 * read as markup.
 */
#include "qtcommon/MessageBox.h"

#include <QLabel>
#include <QPushButton>

namespace tarvell::qtcommon {

namespace {

// The informative text has a label of its own that QMessageBox::setTextFormat leaves alone.
void Prepare(QMessageBox& box, const BoxText& m) {
    box.setInformativeText(m.detail);
    box.setTextFormat(Qt::PlainText);
    // The label of the informative text exists once setInformativeText has been given a text, so
    // this search has to come after it.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        if (m.detailOnOneLine && !m.detail.isEmpty() && label->text() == m.detail)
            label->setWordWrap(false);
    }
}

} // namespace

QMessageBox::Icon IconOf(MessageKind kind) {
    return kind == MessageKind::Information ? QMessageBox::Information : QMessageBox::Warning;
}

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const BoxText& m) {
    QMessageBox box(icon, m.caption, m.text, QMessageBox::NoButton, owner);
    Prepare(box, m);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

bool AskYesNo(QWidget* owner, const BoxText& m, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, m.caption, m.text, QMessageBox::NoButton, owner);
    Prepare(box, m);
    QPushButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yesByDefault ? yes : no);
    box.exec();
    // Escape or closing the window counts as the NoRole button, so both give false.
    return box.clickedButton() == yes;
}

} // namespace tarvell::qtcommon
