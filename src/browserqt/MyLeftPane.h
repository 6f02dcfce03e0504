#pragma once

#include "browserqt/MyLeftTreeView.h"

#include <QDockWidget>

namespace tarvell::browser {

// The docked pane "文件列表" on the left of the main window, hosting the folder tree.
class MyLeftPane : public QDockWidget {
    Q_OBJECT
public:
    explicit MyLeftPane(QWidget* parent = nullptr);

    MyLeftTreeView* m_pTreeView = nullptr;
};

} // namespace tarvell::browser
