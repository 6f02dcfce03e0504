/*
 * Runs the print preview dialog, and the page drawing behind it, on measurement files written to a
 * temporary folder. A fixture builds the files, the printer and the paint callback; the dialog
 * tests hand printer and callback to the dialog, drive it with keys, actions or the scroll bar,
 * and check page, label and result. The last test leaves the dialog out and draws page ranges
 * straight to a PDF. The fixture has to be made before the dialog, because the callback points
 * back into it.
 */
#include "printing/ReportPreviewDlg.h"
#include "printing/ReportPrinter.h"

#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <utility>
#include <vector>

namespace tarvell::printing {
namespace {

// Seven files at four a page: two pages in the preview (or as many files as asked for).
struct PreviewFixture {
    test::TempFolder folder;
    report::ReportSource source;
    QPrinter printer{QPrinter::HighResolution};
    explicit PreviewFixture(int files = 7) {
        // Joining an empty name gives the path with a trailing separator, which pop_back takes off
        // again.
        source.folder = folder / "";
        source.folder.pop_back();
        for (int i = 0; i < files; ++i) {
            const std::string name = "p" + std::to_string(i) + ".pt";
            test::PtBuilder{}.WriteTo(folder / name);
            source.files.push_back(name);
        }
        PrepareReportPrinter(printer);
    }
    // Rounds up in whole numbers: 7 files give 10 / 4 = 2 pages, 41 give 44 / 4 = 11.
    int Pages() const { return static_cast<int>(source.files.size() + 3) / 4; }
    std::function<void(QPrinter*)> Paint() {
        // Captures this, so the fixture must outlive the dialog that is given the callback;
        // declaring it first in a test ensures that. The painter ends with the call, before the
        // caller goes on with the target.
        return [this](QPrinter* target) {
            QPainter painter(target);
            DrawReportPages(painter, *target, source, 4, 1, Pages());
        };
    }
};

TEST(ReportPreview, ShowsThePagesAndItsPrintButtonHandsThePrintingOn) {
    PreviewFixture f;
    ReportPreviewDlg dialog(f.printer, f.Paint());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Preview()->updatePreview();
    EXPECT_EQ(dialog.Preview()->pageCount(), 2);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打印预览"));

    // The buttons are looked up by object name, not by the text they show.
    QAction* next = dialog.findChild<QAction*>(QStringLiteral("下一页"));
    ASSERT_NE(next, nullptr);
    next->trigger();
    EXPECT_EQ(dialog.Preview()->currentPage(), 2);

    QAction* print = dialog.findChild<QAction*>(QStringLiteral("打印"));
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_TRUE(dialog.PrintRequested());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The page label names the page the preview shows, whether the user pages with the keys or
// scrolls: 41 files at four a page are eleven pages.
TEST(ReportPreview, ThePageLabelFollowsThePageShown) {
    PreviewFixture f(41);
    ReportPreviewDlg dialog(f.printer, f.Paint());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPrintPreviewWidget* preview = dialog.Preview();
    ASSERT_EQ(preview->pageCount(), 11);
    QLabel* label = nullptr;
    // The label is recognised by the start of its text, so the dialog must have filled it in by
    // now.
    for (QLabel* candidate : dialog.findChildren<QLabel*>())
        if (candidate->text().startsWith(QStringLiteral("第 ")))
            label = candidate;
    ASSERT_NE(label, nullptr);
    const auto shows = [&](int page) {
        EXPECT_EQ(preview->currentPage(), page);
        EXPECT_EQ(label->text().toStdString(),
                  QStringLiteral("第 %1 页，共 11 页").arg(page).toStdString());
    };
    shows(1);

    // The last PageUp comes on page 1 and must leave both page and label where they are.
    for (const auto& [key, page] : {std::pair{Qt::Key_PageDown, 2},
                                    {Qt::Key_PageDown, 3},
                                    {Qt::Key_PageUp, 2},
                                    {Qt::Key_PageUp, 1},
                                    {Qt::Key_PageUp, 1}}) {
        QTest::keyClick(&dialog, key);
        shows(page);
    }

    auto* view = preview->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    shows(11);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    shows(1);
    // Halfway down the pages: one of the middle ones.
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
    // Lets events still queued by the scroll run before the page is read.
    QCoreApplication::processEvents();
    const int middle = preview->currentPage();
    EXPECT_TRUE(middle == 5 || middle == 6) << middle;
    shows(middle);
    // Paging goes on from the page scrolled to, not from page 1, where the keys had left off.
    QTest::keyClick(&dialog, Qt::Key_PageDown);
    shows(middle + 1);
}

TEST(ReportPreview, ClosingPrintsNothing) {
    PreviewFixture f;
    ReportPreviewDlg dialog(f.printer, f.Paint());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.PrintRequested());
    EXPECT_FALSE(dialog.isVisible());
}

// A job names the files it could not read on the pages it drew, by their place in the selection.
TEST(ReportPages, NameTheUnreadableFilesOfThePagesDrawn) {
    PreviewFixture f;
    // Breaks one file on each page in its own way: p1 becomes a single byte and fails as
    // BadFormat, p5 is gone and fails as CannotRead. At four a page, p1 is on page 1 and p5 on
    // page 2.
    test::PtBuilder::WriteBytes(f.folder / "p1.pt", {'x'});
    std::filesystem::remove(f.folder / "p5.pt");
    f.printer.setOutputFileName(QString::fromStdString(f.folder / "out.pdf"));
    const struct {
        int first, last;
        std::vector<std::size_t> skipped;
    } cases[] = {{1, 2, {1, 5}}, {2, 2, {5}}, {1, 1, {1}}};
    for (const auto& c : cases) {
        // The print job ends with its painter, so the next range needs a fresh one.
        QPainter painter(&f.printer);
        const DrawnPages drawn = DrawReportPages(painter, f.printer, f.source, 4, c.first, c.last);
        EXPECT_EQ(drawn.drawn, c.last - c.first + 1);
        std::vector<std::size_t> indices;
        for (const data::SkippedFile& file : drawn.skipped) {
            // The index counts from the start of the selection: page 2 drawn alone must report 5,
            // not 1, the file's place on that page.
            indices.push_back(file.index);
            EXPECT_EQ(file.name, f.source.files[file.index]);
            EXPECT_EQ(file.error.code,
                      file.index == 1 ? data::ErrorCode::BadFormat : data::ErrorCode::CannotRead);
        }
        EXPECT_EQ(indices, c.skipped) << c.first << ".." << c.last;
    }
}

} // namespace
} // namespace tarvell::printing
