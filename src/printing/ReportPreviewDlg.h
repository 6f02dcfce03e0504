#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;

namespace tarvell::printing {

// "打印预览": the report pages as they will print, with page, zoom and print buttons. Its print
// button closes the preview and leaves the printing to the normal print command.
class ReportPreviewDlg : public QDialog {
    Q_OBJECT
public:
    ReportPreviewDlg(QPrinter& printer, std::function<void(QPrinter*)> paint,
                     QWidget* parent = nullptr);

    bool PrintRequested() const { return m_bPrintRequested; }
    QPrintPreviewWidget* Preview() const { return m_preview; }

private:
    void ShowPage(int page); // from 1; a page outside the document changes nothing
    void UpdatePageLabel();

    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_pageLabel = nullptr;
    bool m_bPrintRequested = false;
};

// Shows the preview modally; true when its print button was pressed.
bool RunReportPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                      QWidget* owner);

} // namespace tarvell::printing
