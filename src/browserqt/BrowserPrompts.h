#pragma once

#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace tarvell::browser {

// The modal interactions of the browser, replaceable so that tests (or another shell) can answer
// them. The defaults show the real message boxes, menus and dialogs.
struct BrowserPrompts {
    // A message with an OK button, caption "Tarvell".
    std::function<void(QWidget* parent, const QString& text)> message;
    // A yes/no question, caption "Tarvell"; true for yes. The default answer is no.
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    // Runs a context menu at a screen position; returns the chosen action or null.
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> menu;
    // Runs a modal dialog; returns its result code.
    std::function<int(QDialog& dialog)> exec;
};

BrowserPrompts DefaultPrompts();

} // namespace tarvell::browser
