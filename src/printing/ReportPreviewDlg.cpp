/*
 * Runs a modal print preview around a caller's paint function. The constructor hands the printer
 * to a QPrintPreviewWidget, whose paintRequested signal runs that function, and builds a toolbar
 * whose actions drive the widget or close the dialog. The print action prints nothing: it sets a
 * flag and accepts, and RunReportPreview returns the flag once exec() ends.
 */
#include "printing/ReportPreviewDlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace tarvell::printing {

ReportPreviewDlg::ReportPreviewDlg(QPrinter& printer, std::function<void(QPrinter*)> paint,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("打印预览"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    m_preview = new QPrintPreviewWidget(&printer, this);
    layout->addWidget(m_preview, 1);
    // The lambda owns the paint function, so the preview can ask for repaints as long as the
    // dialog lives.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [paint = std::move(paint)](QPrinter* target) { paint(target); });

    // The label doubles as the object name, so changing a label also changes the name by which the
    // action can be found.
    const auto add = [this, bar](const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = bar->addAction(text);
        action->setShortcut(key);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        // No other action sets this, so closing the dialog in any other way makes RunReportPreview
        // return false.
        m_bPrintRequested = true;
        accept();
    });
    bar->addSeparator();
    add(QStringLiteral("上一页"), QKeySequence(Qt::Key_PageUp),
        [this] { ShowPage(m_preview->currentPage() - 1); });
    add(QStringLiteral("下一页"), QKeySequence(Qt::Key_PageDown),
        [this] { ShowPage(m_preview->currentPage() + 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    add(QStringLiteral("单页"), {}, [this] { m_preview->setSinglePageViewMode(); });
    add(QStringLiteral("双页"), {}, [this] { m_preview->setFacingPagesViewMode(); });
    add(QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { m_preview->zoomIn(); });
    add(QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { m_preview->zoomOut(); });
    add(QStringLiteral("适合页面"), {}, [this] { m_preview->fitInView(); });
    bar->addSeparator();
    add(QStringLiteral("关闭"), {}, [this] { reject(); });
    // The preview says so when scrolling brings another page to the middle of its view, and
    // after painting or zooming; not when it is told which page to show.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this,
            &ReportPreviewDlg::UpdatePageLabel);

    // Most of the screen, also on a small one.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and docks. An area of 1920 by 1040 gives a
        // dialog of 1440 by 936.
        const QRect area = screen->availableGeometry();
        resize(area.width() * 3 / 4, area.height() * 9 / 10);
    }
}

// The label is refreshed by hand because setCurrentPage does not lead to previewChanged. On page 1
// the previous-page action asks for page 0, and the label is simply set again from the widget's
// unchanged page.
void ReportPreviewDlg::ShowPage(int page) {
    m_preview->setCurrentPage(page);
    UpdatePageLabel();
}

void ReportPreviewDlg::UpdatePageLabel() {
    m_pageLabel->setText(QStringLiteral("第 %1 页，共 %2 页")
                             .arg(m_preview->currentPage())
                             .arg(m_preview->pageCount()));
}

bool RunReportPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                      QWidget* owner) {
    ReportPreviewDlg dialog(printer, paint, owner);
    dialog.exec();
    return dialog.PrintRequested();
}

} // namespace tarvell::printing
