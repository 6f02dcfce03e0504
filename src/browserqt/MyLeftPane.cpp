/*
 * Puts the folder tree in a dock pane with no dock features, so users cannot close, move or float
 * it.
 */
#include "browserqt/MyLeftPane.h"

namespace tarvell::browser {

MyLeftPane::MyLeftPane(QWidget* parent)
    : QDockWidget(QStringLiteral("文件列表"), parent), m_pTreeView(new MyLeftTreeView(this)) {
    setObjectName(QStringLiteral("leftPane"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setWidget(m_pTreeView);
}

} // namespace tarvell::browser
