/*
 * Runs the print, preview, picture, Excel and Word commands of the main frame and checks the
 * files, messages and command states they leave. The fixture opens the first of 25 test files; the
 * commands work on the frame's m_reportChoice, which Choose() fills directly and PrintSettings()
 * fills through the dialog. Dialogs are replaced by hooks and prepared answers, which must be in
 * place before Trigger() runs the command. Printed pages are judged from the PDF by the external
 * programs pdfinfo and pdftoppm, so both have to be installed. The export tests reuse the fixture
 * with twelve files chosen.
 */
#include "AppFixture.h"

#include "data/RegularFile.h"
#include "printing/PrintSetDlg.h"

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <filesystem>

namespace tarvell::app::test {
namespace {

// Pages of a PDF as poppler counts them.
int PdfPages(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // False when the program cannot be started as well as when it takes over 30 seconds. Both give
    // -1, which no expected page count equals.
    if (!info.waitForFinished(30000))
        return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Page `page` of a PDF as poppler renders it, at a low resolution.
QImage PdfPage(const QString& pdf, int page) {
    const QString prefix = pdf + QStringLiteral("-page");
    QProcess render;
    // -f and -l name the same page, and -singlefile keeps the page number out of the output name,
    // so out.pdf gives out.pdf-page.png. At 30 dpi an A4 page is about 248 by 351 pixels. If
    // rendering fails there is no picture to load and the result is a null image, which the caller
    // has to check.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"),
                  QString::number(page), QStringLiteral("-l"), QString::number(page),
                  QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
    render.waitForFinished(30000);
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Pixels of a colour in the rows from `top` to `bottom` (fractions of the height).
int CountInRows(const QImage& image, double top, double bottom, bool (*match)(QRgb)) {
    int n = 0;
    // The first row is rounded down and the bottom edge is excluded. With a height of 351, 0.05 to
    // 0.6 covers rows 17 to 210.
    for (int y = static_cast<int>(top * image.height()); y < bottom * image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// One channel below 200 is enough, so pale yellow (255, 255, 150) counts as ink while light grey
// (210, 210, 210) still passes as paper.
bool NotWhite(QRgb c) {
    return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200;
}

bool Reddish(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 120 && qBlue(c) < 120;
}

class ReportCommandsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (int i = 1; i <= 25; ++i) {
            tarvell::test::PtBuilder file;
            file.hasReportInfo = 1;
            file.reportStrings = {"护栏立柱埋深检测", "项目",     "K" + std::to_string(i),
                                  "2024-06-01",       "检测中心", "张工"};
            // Width 2 filled with '0' gives f01 to f25, so the names sort in the order they are
            // made. Tests compare the dialog's selection with this list, order included.
            names.append(QStringLiteral("f%1.pt").arg(i, 2, 10, QLatin1Char('0')));
            Write(names.back(), file);
        }
        Open(dir.filePath(QStringLiteral("site/f01.pt")));
    }

    // The print dialog: prints to a PDF file, pages `from`..`to` (0: all).
    void PrintToPdf(const QString& pdf, int from = 0, int to = 0) {
        // The hook runs only when a print command is triggered, after PrintToPdf() has returned,
        // so the arguments are captured by value. Calling PrintToPdf() again replaces the earlier
        // hook.
        Hooks().print.printDialog = [=, this](QPrinter& printer, int pages, QWidget*) {
            // The page count and the printer's settings are recorded before anything is changed
            // below, so the lists show what the command handed to the dialog, one entry for each
            // time it was shown.
            dialogPages.append(pages);
            seenResolution.append(printer.resolution());
            seenOrientation.append(printer.pageLayout().orientation());
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            if (from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            } else {
                printer.setPrintRange(QPrinter::AllPages);
            }
            // Whatever the user picks here must not carry over to the next job.
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setResolution(300);
            return true;
        };
    }
    // Fills the choice without the settings dialog. A count of 0 gives an empty list that is still
    // marked ready, a state EmptyChoiceEndsQuietly needs. The fields are plain data, so the
    // commands follow them only after UpdateCommandStates().
    void Choose(int count, int perPage = 10) {
        frame->m_reportChoice.m_printFiles = names.mid(0, count);
        frame->m_reportChoice.m_nReportsPerPage = perPage;
        frame->m_reportChoice.m_bPrintReady = 1;
        frame->UpdateCommandStates();
    }
    FrameHooks& Hooks() { return frame->Hooks(); }
    // Opens 打印设置 and leaves it with OK (every file checked) or 取消.
    void PrintSettings(bool ok) {
        // Must be queued before Trigger(), which does not return while the modal dialog is open.
        // The timer fires inside the dialog's own event loop and clicks the button that ends it.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<printing::PrintSetDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog
                ->findChild<QPushButton*>(ok ? QStringLiteral("button1")
                                             : QStringLiteral("button2"))
                ->click();
        });
        Trigger(ID_FILE_PRINT_SETUP);
    }
    void ExpectReportCommands(bool enabled) {
        for (std::int32_t id : kReportCommands)
            EXPECT_EQ(Enabled(id), enabled) << id;
    }
    // The commands that need a choice. Print settings is left out because it stays enabled without
    // one, being the way to make a new choice.
    static constexpr std::array<std::int32_t, 6> kReportCommands{
        ID_FILE_PRINT,    ID_FILE_PRINT_PREVIEW, ID_MENU_ONEPIC,
        ID_MENU_BATCHPIC, ID_MENU_EXCEL,         ID_MENU_WORD};

    QStringList names;
    QList<int> dialogPages;
    QList<int> seenResolution;
    QList<QPageLayout::Orientation> seenOrientation;
};

TEST_F(ReportCommandsTest, FullPrintUsesUpTheChoiceAndPagesFollowTheCount) {
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    PrintToPdf(pdf);
    // 25 files at ten a page make pages of 10, 10 and 5, hence the three pages expected from the
    // dialog and in the PDF.
    Choose(25);
    Trigger(ID_FILE_PRINT);
    EXPECT_EQ(dialogPages, QList<int>{3});
    EXPECT_EQ(PdfPages(pdf), 3);
    // The third page holds five blocks: rows one to three drawn, rows four and five blank.
    const QImage third = PdfPage(pdf, 3);
    ASSERT_FALSE(third.isNull());
    // Five blocks stand two to a row, so they end about three fifths down the page. The strip from
    // 0.6 to 0.63 is not checked, which leaves room for rounding at this low resolution.
    EXPECT_GT(CountInRows(third, 0.05, 0.6, NotWhite), 500);
    EXPECT_GT(CountInRows(third, 0.05, 0.6, Reddish), 50);
    EXPECT_EQ(CountInRows(third, 0.63, 1.0, NotWhite), 0);
    EXPECT_TRUE(frame->m_reportChoice.m_printFiles.isEmpty());
    EXPECT_EQ(frame->m_reportChoice.m_bPrintReady, 0);
    for (std::int32_t id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_MENU_ONEPIC, ID_MENU_BATCHPIC,
                            ID_MENU_EXCEL, ID_MENU_WORD})
        EXPECT_FALSE(Enabled(id)) << id;

    // The next job starts from A4 portrait at 600 dpi although the dialog chose landscape.
    Choose(20);
    Trigger(ID_FILE_PRINT);
    // The list still holds the first job's 3, followed by 2 for twenty files. The parentheses keep
    // the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(dialogPages, (QList<int>{3, 2}));
    EXPECT_EQ(seenResolution, (QList<int>{600, 600}));
    EXPECT_EQ(seenOrientation,
              (QList<QPageLayout::Orientation>{QPageLayout::Portrait, QPageLayout::Portrait}));
    // Both jobs write to the same file, so two pages instead of three also show that the second
    // job replaced the first one's output.
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(ReportCommandsTest, PartialRangeAndPreviewKeepTheChoice) {
    const QString pdf = dir.filePath(QStringLiteral("part.pdf"));
    // Page 1 of 3 leaves the last page unprinted, and it is printing the last page that uses up a
    // choice.
    PrintToPdf(pdf, 1, 1);
    Choose(25);
    Trigger(ID_FILE_PRINT);
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_EQ(frame->m_reportChoice.m_printFiles.size(), 25);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));

    int previewPages = 0;
    // Stands in for the preview window: it paints the job on a PDF printer of its own to count the
    // pages. Returning false means the window was closed without its print button.
    Hooks().print.preview = [&](QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                                QWidget*) {
        EXPECT_EQ(printer.resolution(), 600);
        QPrinter target(QPrinter::HighResolution);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
        paint(&target);
        previewPages = PdfPages(dir.filePath(QStringLiteral("preview.pdf")));
        return false;
    };
    Trigger(ID_FILE_PRINT_PREVIEW);
    // All three pages, although the print job before it was limited to page 1: that range does not
    // carry over to the preview.
    EXPECT_EQ(previewPages, 3);
    EXPECT_EQ(frame->m_bPrintMode, 0);
    EXPECT_EQ(frame->m_reportChoice.m_printFiles.size(), 25);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_PREVIEW));
}

TEST_F(ReportCommandsTest, PreviewPrintButtonPrintsThroughThePrintCommand) {
    const QString pdf = dir.filePath(QStringLiteral("from-preview.pdf"));
    PrintToPdf(pdf);
    // Returns true, as the print button does, without painting anything. The PDF can therefore
    // only come from the print command that follows, which shows its dialog for 11 files on two
    // pages.
    Hooks().print.preview = [](QPrinter&, const std::function<void(QPrinter*)>&, QWidget*) {
        return true;
    };
    Choose(11);
    Trigger(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(dialogPages, QList<int>{2});
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(frame->m_reportChoice.m_bPrintReady, 0);
}

TEST_F(ReportCommandsTest, EmptyChoiceEndsQuietly) {
    PrintToPdf(dir.filePath(QStringLiteral("none.pdf")));
    bool previewed = false;
    Hooks().print.preview = [&](QPrinter&, const std::function<void(QPrinter*)>&, QWidget*) {
        previewed = true;
        return false;
    };
    Choose(0); // ready from an earlier OK, list emptied by a cancelled settings dialog
    Trigger(ID_FILE_PRINT);
    Trigger(ID_FILE_PRINT_PREVIEW);
    // Neither hook was reached: an empty list ends both commands before a dialog, a file or a
    // message, although the ready flag is set.
    EXPECT_TRUE(dialogPages.isEmpty());
    EXPECT_FALSE(previewed);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
    EXPECT_TRUE(answers.messages.isEmpty());
}

// The choice names files of the folder it was made in: another file of that folder keeps it,
// a file of another folder ends it, as printing the last page does.
TEST_F(ReportCommandsTest, OpeningAFileOfAnotherFolderEndsTheChoice) {
    PrintSettings(true);
    ASSERT_EQ(frame->m_reportChoice.m_printFiles, names);
    ExpectReportCommands(true);

    ClickLabel(QStringLiteral("f02.pt"));
    ASSERT_EQ(Draw().FilePath(), dir.filePath(QStringLiteral("site/f02.pt")));
    EXPECT_EQ(frame->m_reportChoice.m_printFiles, names) << "same folder";
    ExpectReportCommands(true);

    QDir(dir.path()).mkpath(QStringLiteral("elsewhere"));
    const QString other = dir.filePath(QStringLiteral("elsewhere/f01.pt")); // the same name
    // The file has the same name as one in the choice, so comparing bare names would miss the
    // change; the folder has to be compared.
    tarvell::test::PtBuilder{}.WriteTo(QFile::encodeName(other).toStdString());
    Open(other);
    ASSERT_EQ(Draw().FilePath(), other);
    EXPECT_TRUE(frame->m_reportChoice.m_printFiles.isEmpty());
    EXPECT_EQ(frame->m_reportChoice.m_bPrintReady, 0);
    ExpectReportCommands(false);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_SETUP));
}

// Opening 打印设置 drops the choice; cancelling it leaves nothing to print, and print, preview
// and Ctrl+P are disabled rather than doing nothing.
TEST_F(ReportCommandsTest, CancelledPrintSettingsDisablePrinting) {
    PrintToPdf(dir.filePath(QStringLiteral("first.pdf")), 1, 1); // keeps the choice
    bool previewed = false;
    Hooks().print.preview = [&](QPrinter&, const std::function<void(QPrinter*)>&, QWidget*) {
        previewed = true;
        return false;
    };
    PrintSettings(true);
    // A shortcut reaches its command only in the active window, and the settings dialog has just
    // had the focus.
    frame->activateWindow();
    QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogPages, QList<int>{3}) << "Ctrl+P prints while there is a choice";

    PrintSettings(false);
    EXPECT_TRUE(frame->m_reportChoice.m_printFiles.isEmpty());
    EXPECT_EQ(frame->m_reportChoice.m_bPrintReady, 0);
    ExpectReportCommands(false);
    QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
    Trigger(ID_FILE_PRINT_PREVIEW);
    // Still the single entry from the first Ctrl+P, so the second one did not get as far as the
    // dialog.
    EXPECT_EQ(dialogPages, QList<int>{3});
    EXPECT_FALSE(previewed);
}

TEST_F(ReportCommandsTest, PrintSettingsOkEnablesTheReportCommands) {
    EXPECT_FALSE(Enabled(ID_FILE_PRINT));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<printing::PrintSetDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("combo1023"));
        ASSERT_NE(combo, nullptr);
        // The first entry stands for four reports a page, as the check below shows. It has to be
        // selected before the OK button is clicked, because OK closes the dialog.
        combo->setCurrentIndex(0);
        dialog->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    Trigger(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(frame->m_reportChoice.m_printFiles, names);
    EXPECT_EQ(frame->m_reportChoice.m_nReportsPerPage, 4);
    for (std::int32_t id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_MENU_ONEPIC, ID_MENU_BATCHPIC,
                            ID_MENU_EXCEL, ID_MENU_WORD})
        EXPECT_TRUE(Enabled(id)) << id;
}

} // namespace
} // namespace tarvell::app::test

namespace tarvell::app::test {
namespace {

class ExportCommandsTest : public ReportCommandsTest {
protected:
    // The base has to run first, since Choose() needs its names and the open frame. Twelve files
    // at ten a page make two pages, f01 to f10 and f11 to f12.
    void SetUp() override {
        ReportCommandsTest::SetUp();
        Choose(12);
    }
};

// A file that is missing or cannot be opened gives an empty array, so an empty result does not
// prove that the file exists.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Another name for `file` at `name`: a symbolic link or a hard link.
void Alias(const QString& file, const QString& name, bool hardLink) {
    if (hardLink)
        std::filesystem::create_hard_link(Local(file), Local(name));
    else
        std::filesystem::create_symlink(Local(file), Local(name));
}

// Whatever name the user chooses for an export, it never replaces a file of the selection or
// the open file: the window says which file it is and writes nothing.
TEST_F(ExportCommandsTest, NoExportReplacesAnInputByAnyName) {
    // With the library found, the Word command gets as far as asking for a file name and can be
    // tested like the other two.
    Hooks().reportLibraryPath = [] { return QStringLiteral(TARVELL_FERROX); };
    const QString input = dir.filePath(QStringLiteral("site/f03.pt"));
    const QByteArray before = Contents(input);
    const QString refusal = QStringLiteral("%1 是所选的测试文件，不能被覆盖。");
    struct Export {
        const char* what;
        std::int32_t id;
    };
    enum class Name { Plain, Link, HardLink };
    for (const Export e : {Export{"Excel", ID_MENU_EXCEL}, Export{"Word", ID_MENU_WORD},
                           Export{"print to file", ID_FILE_PRINT}}) {
        for (const Name name : {Name::Plain, Name::Link, Name::HardLink}) {
            SCOPED_TRACE(std::string(e.what) + " " + std::to_string(static_cast<int>(name)));
            QString output = input;
            if (name != Name::Plain) {
                // The command's id and the kind of link are both part of the name, so no round
                // meets a link left by an earlier one.
                output = dir.filePath(QStringLiteral("out%1-%2.doc").arg(e.id).arg(int(name)));
                Alias(input, output, name == Name::HardLink);
            }
            answers.messages.clear();
            answers.exportPaths = {output};
            // Excel and Word take the name from exportPaths, printing takes it from the hook. Both
            // are set in every round, so the body is the same for all three commands.
            PrintToPdf(output);
            Trigger(e.id);
            // The message names the chosen file itself, also when the user picked a link to it.
            EXPECT_EQ(answers.messages, QStringList{refusal.arg(input)});
            EXPECT_EQ(Contents(input), before);
        }
    }
    EXPECT_EQ(frame->m_reportChoice.m_printFiles.size(), 12) << "a refused job prints nothing";
    answers.messages.clear();
    // With no prepared path left, the save dialog counts as cancelled. Printing does not use up
    // exportPaths, so the last round's path has to be cleared here.
    answers.exportPaths.clear();
    Trigger(ID_MENU_WORD); // cancelled: a refused report left no report running
    EXPECT_TRUE(answers.messages.isEmpty());

    // The page names of the batch, and the picture beside the open file.
    const QString site = dir.filePath(QStringLiteral("site"));
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink);
        // The link stands at the second of the two page names. That 0.bmp is missing afterwards
        // shows that all page names are checked before the first page is written.
        const QString page = site + QStringLiteral("/1.bmp");
        Alias(input, page, hardLink);
        answers.messages.clear();
        Trigger(ID_MENU_BATCHPIC);
        EXPECT_EQ(answers.messages, QStringList{refusal.arg(input)});
        EXPECT_FALSE(QFile::exists(site + QStringLiteral("/0.bmp"))) << "nothing written";
        EXPECT_EQ(Contents(input), before);
        // Removes only this name; the chosen file stays. The next round needs the name free for
        // the other kind of link.
        QFile::remove(page);
    }
    const QString open = site + QStringLiteral("/f01.pt");
    const QByteArray openBefore = Contents(open);
    Alias(open, site + QStringLiteral("/f01.bmp"), true);
    answers.messages.clear();
    Trigger(ID_MENU_ONEPIC);
    EXPECT_EQ(answers.messages, QStringList{refusal.arg(open)});
    EXPECT_EQ(Contents(open), openBefore);

    // The open file counts when the selection does not hold it.
    frame->m_reportChoice.m_printFiles = names.mid(1, 11);
    answers.messages.clear();
    answers.exportPaths = {open};
    Trigger(ID_MENU_EXCEL);
    EXPECT_EQ(answers.messages, QStringList{refusal.arg(open)});
    EXPECT_EQ(Contents(open), openBefore);
}

// In a folder others may write, a link planted at a name the program makes itself (the picture
// beside the open file, a page of the batch) is refused with the reason and left as it is, and
// what it points to keeps its bytes.
TEST_F(ExportCommandsTest, ALinkAtAPictureNameIsRefusedAndKept) {
    const QString site = dir.filePath(QStringLiteral("site"));
    const QString foreign = dir.filePath(QStringLiteral("someone-elses.txt"));
    tarvell::test::PtBuilder::WriteBytes(Local(foreign), {'m', 'i', 'n', 'e'});
    struct Case {
        const char* what;
        std::int32_t id;
        QString link;
        QString target;
    };
    const QString picture = site + QStringLiteral("/f01.bmp");
    // None of the targets is a chosen or open file: f20 lies outside the twelve chosen. The
    // refusal therefore comes from the link itself and has a different message from the one for
    // inputs.
    const Case cases[] = {
        {"picture, to another user's file", ID_MENU_ONEPIC, picture, foreign},
        {"picture, to a test not chosen", ID_MENU_ONEPIC, picture,
         site + QStringLiteral("/f20.pt")},
        {"picture, to nothing", ID_MENU_ONEPIC, picture, dir.filePath(QStringLiteral("none"))},
        {"first page, to another user's file", ID_MENU_BATCHPIC, site + QStringLiteral("/0.bmp"),
         foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = Contents(c.target);
        Alias(c.target, c.link, false);
        answers.messages.clear();
        answers.details.clear();
        Trigger(c.id);
        EXPECT_EQ(answers.messages, QStringList{QStringLiteral("无法创建文件")});
        EXPECT_EQ(answers.details, QStringList{c.link + QStringLiteral(": ") +
                                               QString::fromUtf8(data::kRefusedLink)});
        // Replacing the name would turn the link into an ordinary file, and writing through it
        // would change the target. The checks from here on rule out both.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), QFileInfo(c.target).absoluteFilePath());
        EXPECT_EQ(Contents(c.target), before);
        EXPECT_FALSE(QFile::exists(site + QStringLiteral("/1.bmp"))) << "no page after it";
        QFile::remove(c.link);
    }
    // Writing through the dangling link would have created its target. Comparing contents cannot
    // show that for an empty file, since a missing file reads as empty too.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none"))));
}

TEST_F(ExportCommandsTest, ExcelAsksWhereThenSaysWhereItWent) {
    const QString path = dir.filePath(QStringLiteral("结果汇总表.xls"));
    answers.exportPaths = {path};
    Trigger(ID_MENU_EXCEL);
    ASSERT_EQ(answers.exportPrompts.size(), 1);
    const ExportPrompt& prompt = answers.exportPrompts.front();
    EXPECT_EQ(prompt.title, QStringLiteral("文件列表另存为"));
    EXPECT_EQ(prompt.filters, (QStringList{QStringLiteral("Excel 文件(*.xls)"),
                                           QStringLiteral("Excel 工作簿(*.xlsx)")}));
    EXPECT_EQ(prompt.defaultName, QStringLiteral("结果汇总表"));
    // None of the files is analysed: the workbook is written, and says it holds no row.
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("Excel已保存至%1\n"
                                         "工作簿中没有数据行：所选文件中没有可读取的已分析文件。")
                              .arg(path)});
    EXPECT_TRUE(QFile::exists(path));

    answers.messages.clear();
    // The folder does not exist, so the workbook cannot be created. The message stays general, and
    // the path is found in the details.
    answers.exportPaths = {dir.filePath(QStringLiteral("no-such-folder/a.xlsx"))};
    Trigger(ID_MENU_EXCEL);
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("数据写入到Excel出错了")});
    EXPECT_TRUE(answers.details.back().contains(QStringLiteral("no-such-folder")));

    answers.messages.clear();
    // The paths given above were each used up by one save dialog; with none left the command ends
    // without a message.
    Trigger(ID_MENU_EXCEL); // cancelled
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(ExportCommandsTest, PicturesBesideTheFileAndPagesInTheFolder) {
    Trigger(ID_MENU_ONEPIC);
    const QString picture = dir.filePath(QStringLiteral("site/f01.bmp"));
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("图片已保存至%1").arg(picture)});
    EXPECT_TRUE(QFile::exists(picture));

    answers.messages.clear();
    Trigger(ID_MENU_BATCHPIC);
    const QString folder = dir.filePath(QStringLiteral("site"));
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("批量图片已保存至%1/*.bmp").arg(folder)});
    // Page files are numbered from 0, so the two pages for twelve files are 0.bmp and 1.bmp, and
    // 2.bmp must not exist.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/0.bmp")).size(), 18408054);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/1.bmp")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/2.bmp")));
}

// An export that could not read some of the chosen files names them in its last message.
TEST_F(ExportCommandsTest, ExportsNameTheFilesTheyCouldNotRead) {
    tarvell::test::PtBuilder analysed;
    // One analysed file gives the workbook a data row. Without it the message would also say that
    // there is none, and the exact comparison below would fail.
    analysed.analysedFlag = 1;
    Write(QStringLiteral("f05.pt"), analysed);
    // The choice was made in SetUp(), so it still lists f03, now gone, and f04, now empty. Both
    // count as unreadable and are named in the order of the choice.
    QFile::remove(dir.filePath(QStringLiteral("site/f03.pt")));
    WriteEmpty(QStringLiteral("f04.pt"));
    const QString unreadable = QStringLiteral("以下文件无法读取：\nf03.pt\nf04.pt");

    const QString book = dir.filePath(QStringLiteral("汇总.xlsx"));
    answers.exportPaths = {book};
    Trigger(ID_MENU_EXCEL);
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("Excel已保存至%1\n").arg(book) + unreadable});

    answers.messages.clear();
    Trigger(ID_MENU_BATCHPIC);
    const QString pages = dir.filePath(QStringLiteral("site/*.bmp"));
    EXPECT_EQ(answers.messages,
              QStringList{QStringLiteral("批量图片已保存至%1\n").arg(pages) + unreadable});

    answers.messages.clear();
    Hooks().reportLibraryPath = [] { return QStringLiteral(TARVELL_FERROX); };
    const QString doc = dir.filePath(QStringLiteral("报告.doc"));
    answers.exportPaths = {doc};
    // The spy is connected before the command starts, so the signal cannot be missed.
    QSignalSpy finished(frame.get(), &CMainFrame::wordReportFinished);
    Trigger(ID_MENU_WORD);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(answers.messages.isEmpty());
    // Word reports its result in the status text and not in a message, so the unreadable names
    // follow on the same line.
    EXPECT_EQ(frame->StatusTexts().front().toStdString(),
              QStringLiteral("Word文档已生成：%1；以下文件无法读取：f03.pt、f04.pt")
                  .arg(doc)
                  .toStdString());
}

TEST_F(ExportCommandsTest, WordWithoutTheLibrarySaysSoAndCanBeTriedAgain) {
    Hooks().reportLibraryPath = [this] { return dir.filePath(QStringLiteral("lib/libFerrox.so")); };
    Trigger(ID_MENU_WORD);
    // The second try gets the same answer as the first, which shows that the failure does not
    // leave a report marked as running.
    Trigger(ID_MENU_WORD);
    const QString text =
        QStringLiteral("由于找不到libFerrox.so,无法继续执行代码。重新安装程序可能会解决此问题");
    EXPECT_EQ(answers.messages, (QStringList{text, text}));
    // The library is looked for before the save dialog, so the user is not asked for a name that
    // could not be used.
    EXPECT_TRUE(answers.exportPrompts.isEmpty());
}

TEST_F(ExportCommandsTest, WordRunsOnItsOwnThreadOneAtATime) {
    Hooks().reportLibraryPath = [] { return QStringLiteral(TARVELL_FERROX); };
    const QString doc = dir.filePath(QStringLiteral("报告.doc"));
    Trigger(ID_MENU_WORD); // cancelled at the save dialog: nothing runs
    EXPECT_TRUE(answers.messages.isEmpty());

    QSignalSpy finished(frame.get(), &CMainFrame::wordReportFinished);
    answers.exportPaths = {doc};
    Trigger(ID_MENU_WORD);
    // The cancelled attempt asked for a name too, so the prompt of this one is the last in the
    // list. It is a reference into that list and is read before the next command can add to it.
    const ExportPrompt& prompt = answers.exportPrompts.back();
    EXPECT_EQ(prompt.filters, QStringList{QStringLiteral("doc 文件(*.doc)")});
    EXPECT_EQ(prompt.defaultName, QStringLiteral("WORD文档汇总表"));
    frame->m_reportChoice.m_printFiles.clear(); // the running report works on its own copy
    Trigger(ID_MENU_WORD);
    // The list is already empty here, yet the command answers that a report is running, so that
    // check comes before any look at the choice.
    EXPECT_EQ(answers.messages, QStringList{QStringLiteral("Word文档正在生成中！")});
    ASSERT_TRUE(finished.wait(60000));
    // The first front() is the first emission of the signal, the second its first argument, which
    // is true when the report succeeded.
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_TRUE(QFile::exists(doc));
    EXPECT_TRUE(frame->StatusTexts().front().startsWith(QStringLiteral("Word文档已生成")));
}

} // namespace
} // namespace tarvell::app::test
