#include "app/ModalFocusKeeper.h"

#include <QApplication>
#include <QEvent>

namespace tarvell::app {

bool ModalFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* modal = static_cast<QWidget*>(watched);
    if (!modal->isWindow() || !modal->isModal())
        return false;
    if (type == QEvent::Show) {
        // The window it comes up over: its owner's, else the one that was active.
        QWidget* over =
            modal->parentWidget() ? modal->parentWidget()->window() : QApplication::activeWindow();
        if (over == modal)
            over = nullptr;
        // A modal window that follows another at once (the print dialog after the preview's
        // print button) comes up before the window below is active again, with no focus
        // anywhere: that window's own focus widget is where the keys were.
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus == modal || modal->isAncestorOf(focus))
            focus = over != nullptr ? over->focusWidget() : nullptr;
        m_returnTo.insert(modal, {focus, over});
        return false;
    }
    const ReturnTo back = m_returnTo.take(modal);
    QWidget* target = back.widget;
    if ((target == nullptr || !target->isVisible()) && back.window)
        target = back.window->focusWidget() ? back.window->focusWidget() : back.window.data();
    if (target != nullptr && target->isVisible()) {
        target->activateWindow();
        target->setFocus(Qt::ActiveWindowFocusReason);
    }
    return false;
}

} // namespace tarvell::app
