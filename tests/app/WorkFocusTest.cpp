/*
 * Checks that the keyboard returns to the selected view after a modal window opened from it or
 * from the main frame has closed. The fixture generates three files, opens the first, focuses the
 * second view and enables the report commands. One test runs a table of commands while a
 * ModalAnswerer answers the windows, then sends the same key presses after each row to prove where
 * the focus is. All rows share one frame, so each must leave the report choice, the open file and
 * its analysis ready for the next.
 */
#include "AppFixture.h"
#include "ModalAnswerer.h"

#include "printing/PrintSetDlg.h"
#include "view/MyView.h"

#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include <functional>

namespace tarvell::app::test {
namespace {

// Failure messages pass in whatever has the focus, which may be nothing, so null gets a text of
// its own.
std::string NameOf(const QWidget* w) {
    return w == nullptr ? std::string("nothing") : w->metaObject()->className();
}

// Three generated posts in a folder, the second channel's view holding the keys, every report
// command enabled, and the real dialogs and message boxes answered by keys. Runs offscreen and
// again under Xvfb without a window manager.
class WorkFocus : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("P%1.pt").arg(i);
            // The seeds are 101 to 103, so every run works on the same files. execute() waits for
            // the generator and gives a nonzero result if it cannot start, crashes or fails; the
            // fatal assertion then keeps the test body from running.
            ASSERT_EQ(QProcess::execute(QStringLiteral(TARVELL_GEN),
                                        {QStringLiteral("--out"),
                                         dir.filePath(QStringLiteral("site/") + name),
                                         QStringLiteral("--seed"), QString::number(100 + i)}),
                      0);
            // Kept without the site/ folder, the form in which the report choice receives them
            // below.
            names << name;
        }
        // A reference, so the assignments below change the hooks the frame uses; with the default
        // ones in place real windows open.
        FrameHooks& hooks = frame->Hooks();
        const FrameHooks real = DefaultFrameHooks();
        hooks.message = real.message;
        hooks.promptExport = real.promptExport;
        hooks.reportLibraryPath = [] { return QStringLiteral(TARVELL_FERROX); };
        Open(dir.filePath(QStringLiteral("site/P1.pt")));
        // QApplication reports a focus widget only while one of its windows is active, so
        // activation has to come before the click and the focus check.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        ClickView(1, 40);
        ASSERT_EQ(QApplication::focusWidget(), &View(1));
        // The choice is written straight into the frame, so the commands' enabled states must be
        // refreshed by hand afterwards.
        frame->m_reportChoice.m_printFiles = names;
        frame->m_reportChoice.m_bPrintReady = 1;
        frame->UpdateCommandStates();
    }

    // The print dialog as it comes, set to print into a new PDF file.
    void PrintToPdf() {
        // The counter gives each call a new name, report1.pdf, then report2.pdf, so a file left by
        // an earlier row cannot satisfy a later size check.
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(++m_pdfs));
        // The hook outlives this function, hence the copy of the path. It presets the printer and
        // then hands over to the default dialog, which still has to be answered.
        frame->Hooks().print.printDialog = [pdf](QPrinter& printer, int pages, QWidget* owner) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return printing::DefaultPrintHooks().printDialog(printer, pages, owner);
        };
        m_lastPdf = pdf;
    }

    // Sends to the widget that has the focus, not to the view, so misplaced focus shows up as a
    // key with the wrong effect. The assertion leaves only this function; the caller goes on.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keys";
        QTest::keyClick(focus, key, mods);
        Paint();
    }

    QString HighlightedName() const {
        return frame->TreeView()->Tree()->currentIndex().data().toString();
    }

    // The keys are back in the selected view: End, ← and A act there and Ctrl+R opens the print
    // settings from it; the list's highlight stays on the open file.
    void ExpectKeysInTheView(ModalAnswerer& answerer) {
        view::MyView* view = &View(1);
        // Focus may come back only once the event loop has run after the window closed, hence the
        // wait of up to 3 s.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return frame->isActiveWindow() && QApplication::focusWidget() == view; }, 3000))
            << "the keys are in " << NameOf(QApplication::focusWidget());
        // Taken before the keys: if End or Left reached the list instead, its current entry could
        // move and the comparison below would fail.
        const QString highlighted = HighlightedName();
        Key(Qt::Key_End);
        const int end = view->State().cursorIndex;
        EXPECT_GT(end, 100);
        Key(Qt::Key_Left);
        EXPECT_LT(view->State().cursorIndex, end);
        EXPECT_EQ(HighlightedName(), highlighted);
        Key(Qt::Key_A);
        EXPECT_TRUE(Draw().Modified()) << "A placed the suggested top and bottom";
        // Undoing also leaves the analysis unmodified for the next table row.
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(Draw().Modified());
        // Counted as a difference because the row itself may have opened the same dialog: after
        // the print settings row the count goes from 1 to 2.
        const qsizetype before =
            answerer.answered.count(QStringLiteral("tarvell::printing::PrintSetDlg"));
        Key(Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(answerer.answered.count(QStringLiteral("tarvell::printing::PrintSetDlg")),
                  before + 1)
            << "Ctrl+R opened the print settings";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, 3000))
            << "after the print settings the keys are in " << NameOf(QApplication::focusWidget());
    }

    QStringList names;
    QString m_lastPdf;
    int m_pdfs = 0;
};

TEST_F(WorkFocus, KeysGoBackToTheViewAfterEveryReportCommand) {
    // A null `shown` means that only the appearance of some window is checked, not its class.
    struct Case {
        const char* what;
        std::function<void(ModalAnswerer&)> run;
        const char* shown; // the modal window answered first
    };
    const Case cases[] = {
        {"the preview, closed with Esc", [&](ModalAnswerer&) { Trigger(ID_FILE_PRINT_PREVIEW); },
         "tarvell::printing::ReportPreviewDlg"},
        {"the preview's print button, then a PDF file",
         [&](ModalAnswerer& a) {
             // Set before the trigger, because the preview is answered while the command is still
             // running.
             a.printFromPreview = true;
             PrintToPdf();
             Trigger(ID_FILE_PRINT_PREVIEW);
             EXPECT_TRUE(QFileInfo(m_lastPdf).size() > 0);
             frame->m_reportChoice.m_printFiles = names; // printed whole: the choice is used up
             frame->m_reportChoice.m_bPrintReady = 1;
             frame->UpdateCommandStates();
         },
         "tarvell::printing::ReportPreviewDlg"},
        {"Ctrl+P into a PDF file",
         [&](ModalAnswerer&) {
             PrintToPdf();
             Key(Qt::Key_P, Qt::ControlModifier);
             EXPECT_TRUE(QFileInfo(m_lastPdf).size() > 0);
             frame->m_reportChoice.m_printFiles = names;
             frame->m_reportChoice.m_bPrintReady = 1;
             frame->UpdateCommandStates();
         },
         "QPrintDialog"},
        {"the print settings", [&](ModalAnswerer&) { Key(Qt::Key_R, Qt::ControlModifier); },
         "tarvell::printing::PrintSetDlg"},
        {"单个保存图片", [&](ModalAnswerer&) { Trigger(ID_MENU_ONEPIC); }, "QMessageBox"},
        {"批量保存图片", [&](ModalAnswerer&) { Trigger(ID_MENU_BATCHPIC); }, "QMessageBox"},
        {"生成Excel", [&](ModalAnswerer&) { Trigger(ID_MENU_EXCEL); }, "QFileDialog"},
        {"生成Word",
         [&](ModalAnswerer&) {
             // wait() counts only signals that arrive while it runs, so the report has to finish
             // after Trigger returns and within 60 s. The signal's first argument must then be
             // true.
             QSignalSpy finished(frame.get(), &CMainFrame::wordReportFinished);
             Trigger(ID_MENU_WORD);
             ASSERT_TRUE(finished.wait(60000));
             EXPECT_TRUE(finished.front().front().toBool());
         },
         "QFileDialog"},
        {"波速 (cancelled)", [&](ModalAnswerer&) { Menu(1, view::ID_MENU_SPEED); }, nullptr},
        {"幅值 (cancelled)", [&](ModalAnswerer&) { Menu(1, view::ID_MENU_AMPLITUDE); }, nullptr},
        {"数字滤波 (cancelled)", [&](ModalAnswerer&) { Menu(1, view::ID_MENU_FILTER); }, nullptr},
        {"指数放大设置 (cancelled)", [&](ModalAnswerer&) { Menu(1, view::ID_MENU_EXPGAIN); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new answerer for each row, so that front() below is the first window of this row and
        // not of an earlier one.
        ModalAnswerer answerer;
        c.run(answerer);
        // Ends the whole test if no window came up, and so also guards the front() call below.
        ASSERT_FALSE(answerer.answered.isEmpty()) << "a window came up";
        if (c.shown != nullptr) {
            EXPECT_EQ(answerer.answered.front().toStdString(), c.shown);
        }
        ExpectKeysInTheView(answerer);
    }
}

// Opened by Ctrl+R from a view, the print settings take the text typed at once into their first
// field.
TEST_F(WorkFocus, ThePrintSettingsTakeTheFirstKeysTyped) {
    printing::PrintSetDlg* dialog = nullptr;
    QString typed;
    // Armed before the key press, since Ctrl+R does not return until the dialog closes; the lambda
    // runs inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        // The dialog existing is not enough: its window must also have the focus before a focus
        // widget can be expected in it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<printing::PrintSetDlg*>(QApplication::activeModalWidget());
            return dialog != nullptr && QGuiApplication::focusWindow() == dialog->windowHandle();
        }));
        auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("edit1009"));
        EXPECT_EQ(QApplication::focusWidget(), title);
        title->clear();
        // Typed into whatever has the focus, while `typed` is read from the title field, so the
        // two agree only if the field had the keys.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("G15"));
        typed = title->text();
        // Closes the dialog, which lets the Key call below return.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(typed, QStringLiteral("G15"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &View(1); }, 3000));
}

} // namespace
} // namespace tarvell::app::test
