#pragma once

#include "printing/PrintSetDlg.h"
#include "printing/ReportPreviewDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tarvell::app::test {

// Answers each modal window as a user does, with keys, once it has the keyboard (or after a
// second, should it never get it): a message box with Enter (its text and icon kept, after
// `inspect` saw it), the preview with Esc or Ctrl+P (its print button), the print dialog, the
// print settings and a file dialog with Enter, any other dialog with Esc unless `boxesOnly`.
// Progress boxes are left to run.
class ModalAnswerer {
public:
    struct Box {
        QString text;
        QMessageBox::Icon icon;
    };
    QList<Box> boxes;
    QStringList answered; // class names, in order
    bool printFromPreview = false;
    bool boxesOnly = false;
    std::function<void(QMessageBox&)> inspect;

    QStringList Texts() const {
        QStringList texts;
        for (const Box& box : boxes)
            texts << box.text;
        return texts;
    }

    ModalAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (modal == nullptr || qobject_cast<QProgressDialog*>(modal) != nullptr ||
            (boxesOnly && box == nullptr)) {
            m_modal = nullptr;
            return;
        }
        if (modal != m_modal) {
            m_modal = modal;
            m_since.start();
        }
        if (QGuiApplication::focusWindow() != modal->windowHandle() && m_since.elapsed() < 1000)
            return;
        m_modal = nullptr;
        answered << QString::fromLatin1(modal->metaObject()->className());
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        if (box != nullptr) {
            if (inspect)
                inspect(*box);
            boxes.append({box->text(), box->icon()});
            QTest::keyClick(keys, Qt::Key_Return);
        } else if (qobject_cast<printing::ReportPreviewDlg*>(modal) != nullptr) {
            if (printFromPreview)
                QTest::keyClick(keys, Qt::Key_P, Qt::ControlModifier);
            else
                QTest::keyClick(keys, Qt::Key_Escape);
        } else if (qobject_cast<QPrintDialog*>(modal) || qobject_cast<QFileDialog*>(modal) ||
                   qobject_cast<printing::PrintSetDlg*>(modal)) {
            QTest::keyClick(keys, Qt::Key_Return);
        } else {
            QTest::keyClick(keys, Qt::Key_Escape);
        }
    }

    QTimer m_timer;
    QWidget* m_modal = nullptr;
    QElapsedTimer m_since;
};

} // namespace tarvell::app::test
