#include "app/ModalFocusKeeper.h"

#include <QApplication>
#include <QEvent>

namespace tarvell::app {

bool ModalFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isModal())
        return false;
    if (type == QEvent::Show) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            focus = QApplication::activeWindow();
        if (focus != nullptr && focus != window && !window->isAncestorOf(focus))
            m_returnTo.insert(window, focus);
        return false;
    }
    const QPointer<QWidget> target = m_returnTo.take(window);
    if (target && target->isVisible()) {
        target->activateWindow();
        target->setFocus(Qt::ActiveWindowFocusReason);
    }
    return false;
}

} // namespace tarvell::app
