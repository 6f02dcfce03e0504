#include "printing/ReportPreviewDlg.h"
#include "printing/ReportPrinter.h"

#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <vector>

namespace tarvell::printing {
namespace {

// Seven files at four a page: two pages in the preview.
struct PreviewFixture {
    test::TempFolder folder;
    report::ReportSource source;
    QPrinter printer{QPrinter::HighResolution};
    PreviewFixture() {
        source.folder = folder / "";
        source.folder.pop_back();
        for (int i = 0; i < 7; ++i) {
            const std::string name = "p" + std::to_string(i) + ".pt";
            test::PtBuilder{}.WriteTo(folder / name);
            source.files.push_back(name);
        }
        PrepareReportPrinter(printer);
    }
    std::function<void(QPrinter*)> Paint() {
        return [this](QPrinter* target) {
            QPainter painter(target);
            DrawReportPages(painter, *target, source, 4, 1, 2);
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
    test::PtBuilder::WriteBytes(f.folder / "p1.pt", {'x'});
    std::filesystem::remove(f.folder / "p5.pt");
    f.printer.setOutputFileName(QString::fromStdString(f.folder / "out.pdf"));
    const struct {
        int first, last;
        std::vector<std::size_t> skipped;
    } cases[] = {{1, 2, {1, 5}}, {2, 2, {5}}, {1, 1, {1}}};
    for (const auto& c : cases) {
        QPainter painter(&f.printer);
        const DrawnPages drawn = DrawReportPages(painter, f.printer, f.source, 4, c.first, c.last);
        EXPECT_EQ(drawn.drawn, c.last - c.first + 1);
        std::vector<std::size_t> indices;
        for (const data::SkippedFile& file : drawn.skipped) {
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
