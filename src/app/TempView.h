#pragma once

#include <QWidget>

namespace tarvell::app {

// The empty lower row of the main splitter; draws nothing and handles nothing.
class TempView : public QWidget {
    Q_OBJECT
public:
    explicit TempView(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace tarvell::app
