#pragma once

#include <QDialog>

namespace tarvell::app {

// The About box: application icon, program name, version and date, and an OK button.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace tarvell::app
