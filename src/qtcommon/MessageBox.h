#pragma once

#include <QMessageBox>
#include <QString>

#include <utility>

class QWidget;

namespace tarvell::qtcommon {

// The caption of every box the program shows.
inline const QString kCaption = QStringLiteral("Tarvell");

// What a message reports, which its icon says at a glance: something done as asked
// (information), or something that went wrong, was refused or is incomplete (warning).
enum class MessageKind { Information, Warning };

QMessageBox::Icon IconOf(MessageKind kind);

// What a box shows: the text, and the reason under it when there is one.
struct BoxText {
    BoxText(QString text, QString detail = {}, QString caption = kCaption,
            bool detailOnOneLine = false)
        : text(std::move(text)), detail(std::move(detail)), caption(std::move(caption)),
          detailOnOneLine(detailOnOneLine) {}

    QString text;
    QString detail;
    QString caption;
    // A reason reads as one phrase: not wrapped unless wider than the screen allows.
    bool detailOnOneLine;
};

// A modal box with a 确定 button. Texts name files and quote their strings, so they are shown
// as plain text, never as markup.
void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const BoxText& box);

// A modal question with 是 and 否, 否 the default unless `yesByDefault`; true for 是.
bool AskYesNo(QWidget* owner, const BoxText& box, bool yesByDefault = false);

} // namespace tarvell::qtcommon
