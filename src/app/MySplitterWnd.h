#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace tarvell::app {

// A splitter bar that cannot be dragged and shows no resize cursor.
class MySplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    MySplitterHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    bool event(QEvent* event) override;
    // No grip: nothing here can be dragged.
    void paintEvent(QPaintEvent*) override {}
};

// The main frame's client area: two rows, the analysis pane over an empty pane. Once armed,
// every resize gives the whole height to the upper row, so the lower row stays collapsed.
class MySplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit MySplitterWnd(QWidget* parent = nullptr);

    // Splits `height` 99/100 to 1/100 between the rows, as at creation.
    void SetInitialRows(int height);
    void SetCollapseOnResize(bool on) { m_bCollapseOnResize = on; }

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_bCollapseOnResize = false;
};

} // namespace tarvell::app
