#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarvell::app {

// Gives the keyboard back to the widget that had it when a modal window (a message box, a
// dialog) closes. A window manager does this on its own; without one the focus would stay
// nowhere, and keys would be lost until the next click. Installed on the application, it sees
// every window shown and hidden.
class ModalFocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit ModalFocusKeeper(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Per modal window shown: the widget with the focus then, or the active window without one.
    QHash<QObject*, QPointer<QWidget>> m_returnTo;
};

} // namespace tarvell::app
