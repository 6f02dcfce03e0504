/*
 * Builds a vertical splitter whose handles swallow mouse input, so the row sizes come from code:
 * first SetInitialRows, then, once collapsing is armed, resizeEvent.
 */
#include "app/MySplitterWnd.h"

#include <QEvent>
#include <QResizeEvent>

namespace tarvell::app {

MySplitterHandle::MySplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {
    unsetCursor();
}

bool MySplitterHandle::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        event->accept();
        return true;
    // unsetCursor() sends a CursorChange of its own, but WA_SetCursor is clear by then, so the
    // nesting ends.
    case QEvent::CursorChange:
        // QSplitterHandle sets the resize cursor whenever its orientation is set.
        if (testAttribute(Qt::WA_SetCursor))
            unsetCursor();
        return QWidget::event(event);
    default:
        return QSplitterHandle::event(event);
    }
}

MySplitterWnd::MySplitterWnd(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(true);
    setHandleWidth(3);
}

void MySplitterWnd::SetInitialRows(int height) {
    setSizes({height * 99 / 100, height / 100});
}

QSplitterHandle* MySplitterWnd::createHandle() {
    return new MySplitterHandle(orientation(), this);
}

// The base class lays out the rows first, then setSizes overrides it; a size of 0 collapses the
// lower row because the children are collapsible.
void MySplitterWnd::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    if (m_bCollapseOnResize && count() == 2)
        setSizes({event->size().height(), 0});
}

} // namespace tarvell::app
