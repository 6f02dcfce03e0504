/*
 * Builds the About box in its constructor: an icon beside a column of text lines, with one button
 * below that closes the dialog.
 */
#include "app/CAboutDlg.h"

#include "app/Icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvell::app {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Veltrin"));
    setObjectName(QStringLiteral("CAboutDlg"));

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    for (const QString& text :
         {QStringLiteral("立柱埋深检测仪分析软件"), QStringLiteral("版本号: V1.0.1.7"),
          QStringLiteral("更新日期：2022年10月13日")}) {
        auto* label = new QLabel(text, this);
        // Lets the user select a line with the mouse and copy it, for example to quote the
        // version.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(label);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    // Enter presses this button.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so it fits its text and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace tarvell::app
