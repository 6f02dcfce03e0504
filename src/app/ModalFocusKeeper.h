#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarvell::app {

// Gives the keyboard back to the widget that had it when a modal window (a message box, a
// dialog, the preview, a progress box) closes. A window manager does this on its own; without
// one the focus would stay nowhere, and keys would be lost until the next click. Installed on
// the application, it sees every window shown and hidden.
class ModalFocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit ModalFocusKeeper(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the keys were when a modal window came up, and the window it came up over.
    struct ReturnTo {
        QPointer<QWidget> widget;
        QPointer<QWidget> window;
    };
    QHash<QObject*, ReturnTo> m_returnTo;
};

} // namespace tarvell::app
