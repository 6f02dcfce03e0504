/*
 * Checks the frame's commands from all sides: their enabled states, the ribbon and application
 * menu that present them, and the shortcuts and key tips that run them. Most tests trigger a
 * command or send a key, then compare the frame's displayState, the views or the recorded answers
 * with what is expected. Commands follow displayState through UpdateCommandStates, so a test that
 * writes state by hand calls it before relying on an enabled state. The focus between the panes
 * and the fixed splitter are covered here as well. The fixture builds a new frame for each test,
 * but the cases in a table share one frame and inherit its state.
 */
#include "AppFixture.h"

#include <QTimer>

#include "app/MyRibbonBar.h"
#include "app/MySplitterWnd.h"
#include "view/MyView.h"

#include <algorithm>
#include <set>

#include <QLabel>
#include <QMenu>
#include <QSplitterHandle>
#include <QToolButton>

namespace tarvell::app::test {
namespace {

// With no file loaded, whatever needs a file, a report choice or an edit to undo is off.
// ID_MENU_DRAW is off for another reason: it is the display mode at start, and the command of the
// current mode is disabled.
TEST_F(FrameTest, CommandStatesRightAfterStart) {
    for (std::int32_t id :
         {ID_FILE_SAVE, ID_FILE_PRINT_SETUP, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_MENU_ONEPIC,
          ID_MENU_BATCHPIC, ID_MENU_EXCEL, ID_MENU_WORD, ID_MENU_DRAW, ID_EDIT_UNDO, ID_EDIT_REDO,
          ID_MENU_PREVFILE, ID_MENU_NEXTFILE, ID_MENU_SAVENEXT})
        EXPECT_FALSE(Enabled(id)) << id;
    for (std::int32_t id :
         {ID_FILE_OPEN, ID_MENU_LIST, ID_MENU_COMPRESS, ID_MENU_EXPAND, ID_MENU_FILLTOP,
          ID_MENU_FILLDOWN, ID_CONTACT, ID_APP_ABOUT, ID_APP_EXIT})
        EXPECT_TRUE(Enabled(id)) << id;

    // The application menu's entries follow their commands.
    const QList<QAction*> menu = frame->RibbonBar()->ApplicationMenu()->actions();
    // Finds an entry by its exact text, mnemonic and dots included, and gives null when there is
    // none, so the first use is guarded by an ASSERT.
    auto entry = [&](const QString& text) {
        for (QAction* a : menu)
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(entry(QStringLiteral("保存(&S)")), nullptr);
    EXPECT_FALSE(entry(QStringLiteral("保存(&S)"))->isEnabled());
    EXPECT_TRUE(entry(QStringLiteral("打开(&O)..."))->isEnabled());
    EXPECT_NE(entry(QStringLiteral("退出(&X)")), nullptr);
}

// The ribbon as the operator reads it: tabs, panel captions and buttons from left to right.
TEST_F(FrameTest, RibbonShowsTheCategoriesPanelsAndButtonsInOrder) {
    MyRibbonBar* ribbon = frame->RibbonBar();
    // One list per category and one string per panel, "caption: button button". The first string
    // runs over two source lines; a comma between its halves would turn it into two panels.
    const QStringList expected[] = {
        {"文件: 打开 保存 保存并下一个 打印 打印预览 打印设置 单个保存图片 批量保存图片 生成Excel "
         "生成Word",
         "视图: 时域分析 频谱分析 压缩 拉伸 填充上半周 填充下半周 指数放大 上一个 下一个"},
        {"帮助: 版本号 联系我们"},
    };
    QStringList tabs;
    for (QToolButton* tab : ribbon->findChildren<QToolButton*>(QStringLiteral("RibbonTab")))
        tabs << tab->text();
    EXPECT_EQ(tabs, (QStringList{"主页", "帮助"}));
    ASSERT_EQ(ribbon->CategoryCount(), 2);
    for (int category = 0; category < 2; ++category) {
        ribbon->SetCurrentCategory(category);
        // Lets the layout settle, as the visibility and x positions read below belong to the
        // category just chosen.
        QApplication::processEvents();
        QList<QFrame*> panels;
        for (QFrame* panel : ribbon->findChildren<QFrame*>(QStringLiteral("RibbonPanel")))
            if (panel->isVisible())
                panels << panel;
        // findChildren follows the object tree, not the screen, so panels, and the buttons within
        // them, are sorted by x to get the order the operator sees.
        std::sort(panels.begin(), panels.end(),
                  [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
        QStringList shown;
        for (QFrame* panel : panels) {
            QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
            std::sort(buttons.begin(), buttons.end(),
                      [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
            QStringList texts;
            for (QToolButton* button : buttons) {
                texts << button->text();
                EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
            }
            // The caption is the first label found in the panel, so another label placed before it
            // would change this text.
            shown << panel->findChild<QLabel*>()->text() + QStringLiteral(": ") + texts.join(' ');
        }
        EXPECT_EQ(shown, expected[category]);
    }
}

// The table has steps 0 to 4 and the frame starts at step 1. One compress reaches step 0, a zoom
// of 0.5, and four expands from there reach step 4, a zoom of 4.0; at either end the command that
// would go further is disabled.
TEST_F(FrameTest, ZoomStopsAtBothEndsOfTheTable) {
    Trigger(ID_MENU_COMPRESS);
    EXPECT_EQ(frame->displayState.zoomStep, 0);
    EXPECT_FALSE(Enabled(ID_MENU_COMPRESS));
    EXPECT_FLOAT_EQ(Draw().View(0)->State().zoom, 0.5f);

    for (int i = 0; i < 4; ++i)
        Trigger(ID_MENU_EXPAND);
    EXPECT_EQ(frame->displayState.zoomStep, 4);
    EXPECT_FALSE(Enabled(ID_MENU_EXPAND));
    EXPECT_TRUE(Enabled(ID_MENU_COMPRESS));
    // The frame holds a single zoom step, which has to reach all three views.
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(Draw().View(c)->State().zoom, 4.0f);

    // From the start, three expands reach the last step too.
    frame->displayState.zoomStep = 1;
    // Expand is still disabled from the run to the last step, so the states must be refreshed
    // after zoomStep is set by hand; then 1 + 3 gives 4.
    frame->UpdateCommandStates();
    for (int i = 0; i < 3; ++i)
        Trigger(ID_MENU_EXPAND);
    EXPECT_EQ(frame->displayState.zoomStep, 4);
    EXPECT_FALSE(Enabled(ID_MENU_EXPAND));
}

// Pressing a fill sets its flag and clears the other one; pressing it again clears its own. Top
// then down therefore gives 0, 1, and top twice gives 0, 0.
TEST_F(FrameTest, FillTogglesNeverLeaveBothFlagsSet) {
    struct Case {
        std::vector<std::int32_t> presses;
        int upper;
        int lower;
    };
    const Case cases[] = {
        {{ID_MENU_FILLTOP}, 1, 0},
        {{ID_MENU_FILLTOP, ID_MENU_FILLTOP}, 0, 0},
        {{ID_MENU_FILLTOP, ID_MENU_FILLDOWN}, 0, 1},
        {{ID_MENU_FILLDOWN, ID_MENU_FILLTOP}, 1, 0},
        {{ID_MENU_FILLDOWN, ID_MENU_FILLDOWN}, 0, 0},
    };
    for (const Case& c : cases) {
        // All cases run on one frame, so both flags go back to zero or the previous case would
        // decide the result.
        frame->displayState.fillUpper = 0;
        frame->displayState.fillLower = 0;
        for (std::int32_t id : c.presses)
            Trigger(id);
        EXPECT_EQ(frame->displayState.fillUpper, c.upper) << c.presses.size();
        EXPECT_EQ(frame->displayState.fillLower, c.lower) << c.presses.size();
    }
}

TEST_F(FrameTest, DisplayModeSwitchesEnableTheOtherMode) {
    Trigger(ID_MENU_LIST);
    EXPECT_EQ(frame->displayState.displayMode, ID_MENU_LIST);
    EXPECT_EQ(Draw().SpectrumShown(), 1);
    EXPECT_TRUE(Enabled(ID_MENU_DRAW));
    EXPECT_FALSE(Enabled(ID_MENU_LIST));

    // A key in a view changes the mode behind the frame's back; the commands follow.
    Draw().View(0)->setFocus();
    // The view handles this key itself, with no command triggered and no UpdateCommandStates call
    // from the test, so the frame has to learn of the change from the view.
    QTest::keyClick(Draw().View(0), Qt::Key_S);
    EXPECT_EQ(frame->displayState.displayMode, ID_MENU_DRAW);
    EXPECT_FALSE(Enabled(ID_MENU_DRAW));
    EXPECT_TRUE(Enabled(ID_MENU_LIST));
}

TEST_F(FrameTest, KeysRunOnlyEnabledCommands) {
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(Draw().View(0), Qt::Key_R, Qt::ControlModifier);
    // Had Ctrl+S run, the save hook would have recorded a suggestion here; an empty list shows
    // that the disabled command stopped the key.
    EXPECT_TRUE(answers.saveSuggestions.isEmpty());
    EXPECT_TRUE(answers.messages.isEmpty());

    const QString path = Write(QStringLiteral("a.pt"));
    answers.openPaths = {path};
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Draw().FilePath(), path);

    // With a file open, Ctrl+S asks where to save (after 是 to saving a file without markers)
    // and Ctrl+R in a view opens print settings.
    answers.questions = {true};
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    // The suggestion is the open file's own path. No save path is scripted, so the hook answers
    // with an empty one.
    EXPECT_EQ(answers.saveSuggestions, QStringList{path});
    QString caption;
    // The key click below does not return while the dialog is open, so the timer is armed first
    // and fires inside the dialog's event loop, where it reads the title and closes it.
    QTimer::singleShot(0, [&caption] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        dialog->close();
    });
    QTest::keyClick(Draw().View(0), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(caption, QStringLiteral("打印设置"));
}

TEST_F(FrameTest, F6MovesTheFocusBetweenTheTwoPanes) {
    // focusWidget reports nothing while the application has no active window, so the checks below
    // need the frame to be active.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    Tree().Tree()->setFocus();
    // The key goes to whichever widget has the focus, as a real key would, so the step back starts
    // from where the step forward ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), Draw().View(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Tree().Tree());
}

TEST_F(FrameTest, AboutShowsTheBox) {
    Trigger(ID_APP_ABOUT);
    EXPECT_EQ(answers.abouts, 1);
}

TEST_F(FrameTest, SplitterBarIsInertAndTheLowerRowStaysCollapsed) {
    MySplitterWnd* splitter = frame->Splitter();
    ASSERT_EQ(splitter->count(), 2);
    // A size of zero means that the lower row is collapsed.
    EXPECT_EQ(splitter->sizes().at(1), 0);

    QSplitterHandle* bar = splitter->handle(1);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_SetCursor));
    // Each pixel is compared with the top left one, so a grip or line drawn on the bar by the
    // style would show up.
    const QImage look = bar->grab().toImage();
    ASSERT_FALSE(look.isNull());
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            ASSERT_EQ(look.pixel(x, y), look.pixel(0, 0)) << "no grip on a bar that cannot move";
    EXPECT_NE(bar->cursor().shape(), Qt::SplitVCursor);
    const QList<int> before = splitter->sizes();
    const QPoint middle = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, middle);
    // A drag of 200 pixels upwards would open the lower row if the bar reacted to the mouse.
    QTest::mouseMove(bar, middle - QPoint(0, 200));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, middle - QPoint(0, 200));
    EXPECT_EQ(splitter->sizes(), before);

    // A maximized window would not take the sizes set below. Two different sizes are used because
    // a splitter shares out its space anew on each resize, which could reopen the lower row.
    frame->showNormal();
    frame->resize(900, 600);
    QApplication::processEvents();
    frame->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(1), 0);
    // The upper pane and the bar together fill the whole height, which leaves nothing for the
    // lower row.
    EXPECT_EQ(splitter->sizes().at(0) + splitter->handleWidth(), splitter->height());
}

TEST_F(FrameTest, AltShowsKeyTipsThatLeadIntoTheRibbon) {
    MyRibbonBar* ribbon = frame->RibbonBar();
    // Tips appear for Alt pressed and released with nothing in between, so the two events are sent
    // separately.
    QTest::keyPress(frame.get(), Qt::Key_Alt);
    QTest::keyRelease(frame.get(), Qt::Key_Alt);
    EXPECT_EQ(ribbon->VisibleKeyTips(), (QStringList{"F", "H", "B"}));

    // Moves to the other category first, so that H has something to change; otherwise the check
    // for category 0 would hold anyway.
    ribbon->SetCurrentCategory(1);
    QTest::keyClick(frame.get(), Qt::Key_H);
    EXPECT_EQ(ribbon->CurrentCategory(), 0);
    EXPECT_EQ(ribbon->VisibleKeyTips(), (QStringList{"D", "I"}));

    // A panel shows its buttons' letters; those of disabled commands greyed.
    QTest::keyClick(frame.get(), Qt::Key_D);
    EXPECT_EQ(ribbon->VisibleKeyTips(),
              (QStringList{"O", "S", "N", "P", "V", "R", "T", "B", "X", "W"}));
    EXPECT_EQ(ribbon->DisabledKeyTips(),
              (QStringList{"S", "N", "P", "V", "R", "T", "B", "X", "W"}));
    // A disabled button's letter does nothing, and the tips stay.
    QTest::keyClick(frame.get(), Qt::Key_X);
    // A run of the export would have left a prompt here. Level 3 is the buttons, level 2 the
    // panels, level 1 the categories, and 0 means no tips.
    EXPECT_TRUE(answers.exportPrompts.isEmpty());
    EXPECT_EQ(ribbon->KeyTipLevel(), 3);

    // Esc steps back one level at a time.
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    EXPECT_EQ(ribbon->VisibleKeyTips(), (QStringList{"D", "I"}));
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    EXPECT_EQ(ribbon->VisibleKeyTips(), (QStringList{"F", "H", "B"}));
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    EXPECT_TRUE(ribbon->VisibleKeyTips().isEmpty());

    // Alt together with another key is a shortcut, not a request for key tips.
    QTest::keyPress(frame.get(), Qt::Key_Alt);
    QTest::keyClick(frame.get(), Qt::Key_F6, Qt::AltModifier);
    QTest::keyRelease(frame.get(), Qt::Key_Alt);
    EXPECT_TRUE(ribbon->VisibleKeyTips().isEmpty());

    // The focus going to another window takes the tips away at any level.
    QTest::keyPress(frame.get(), Qt::Key_Alt);
    QTest::keyRelease(frame.get(), Qt::Key_Alt);
    QTest::keyClick(frame.get(), Qt::Key_H);
    QTest::keyClick(frame.get(), Qt::Key_D);
    ASSERT_EQ(ribbon->KeyTipLevel(), 3);
    // The event is sent directly, so the test needs no second window and no help from the window
    // system.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(frame.get(), &deactivate);
    EXPECT_EQ(ribbon->KeyTipLevel(), 0);
    EXPECT_TRUE(ribbon->VisibleKeyTips().isEmpty());
}

// Every button of the ribbon is reached by Alt, a category, a panel and its letter; the letter
// runs the command when it is enabled. The exports with a report choice made: Alt H D X asks
// where to put the workbook.
TEST_F(FrameTest, KeyTipsReachEveryRibbonCommand) {
    struct Route {
        const char* keys;
        std::int32_t id;
    };
    const Route routes[] = {
        {"HDO", ID_FILE_OPEN},     {"HDS", ID_FILE_SAVE},          {"HDN", ID_MENU_SAVENEXT},
        {"HDP", ID_FILE_PRINT},    {"HDV", ID_FILE_PRINT_PREVIEW}, {"HDR", ID_FILE_PRINT_SETUP},
        {"HDT", ID_MENU_ONEPIC},   {"HDB", ID_MENU_BATCHPIC},      {"HDX", ID_MENU_EXCEL},
        {"HDW", ID_MENU_WORD},     {"HIS", ID_MENU_DRAW},          {"HIY", ID_MENU_LIST},
        {"HIC", ID_MENU_COMPRESS}, {"HIL", ID_MENU_EXPAND},        {"HIU", ID_MENU_FILLTOP},
        {"HID", ID_MENU_FILLDOWN}, {"HIE", ID_MENU_EXPAMPLIFY},    {"HIP", ID_MENU_PREVFILE},
        {"HIN", ID_MENU_NEXTFILE}, {"BHA", ID_APP_ABOUT},          {"BHC", ID_CONTACT},
    };
    MyRibbonBar* ribbon = frame->RibbonBar();
    // Types a route such as "HDO": Alt alone, then one key per letter. The letters must be
    // capitals A to Z, as the key is worked out by distance: 'H' is 7 after 'A', and Key_A + 7 is
    // Key_H.
    const auto press = [&](const char* keys) {
        QTest::keyPress(frame.get(), Qt::Key_Alt);
        QTest::keyRelease(frame.get(), Qt::Key_Alt);
        for (const char* k = keys; *k != '\0'; ++k)
            QTest::keyClick(frame.get(), static_cast<Qt::Key>(Qt::Key_A + (*k - 'A')));
    };
    // The table names every button of the ribbon.
    std::set<std::int32_t> buttons;
    for (QToolButton* b : ribbon->findChildren<QToolButton*>(QStringLiteral("RibbonButton")))
        buttons.insert(b->defaultAction()->data().toInt());
    std::set<std::int32_t> routed;
    for (const Route& r : routes)
        routed.insert(r.id);
    // Comparing the sets catches both mistakes: a new button without a route and a route whose
    // button is gone.
    EXPECT_EQ(routed, buttons);

    for (const Route& r : routes) {
        SCOPED_TRACE(r.keys);
        QAction* command = frame->Command(r.id);
        QSignalSpy runs(command, &QAction::triggered);
        // Read before the keys are sent, because running a command can disable it: "HIC" takes the
        // zoom from step 1 to step 0, where compress goes off.
        const bool enabled = command->isEnabled();
        press(r.keys);
        EXPECT_EQ(runs.count(), enabled ? 1 : 0);
        // A command that runs closes the tips, while a disabled one leaves them at the button
        // level.
        EXPECT_EQ(ribbon->KeyTipLevel(), enabled ? 0 : 3);
        // Three levels need three Escapes; without them the Alt of the next route would meet tips
        // that are still open.
        QTest::keyClick(frame.get(), Qt::Key_Escape); // tips left by a disabled button
        QTest::keyClick(frame.get(), Qt::Key_Escape);
        QTest::keyClick(frame.get(), Qt::Key_Escape);
    }

    // Fills in the report choice directly, without its dialog; the refresh below then enables the
    // export.
    frame->m_reportChoice.m_printFiles = {QStringLiteral("a.pt")};
    frame->m_reportChoice.m_bPrintReady = 1;
    frame->UpdateCommandStates();
    // The hook has no export path scripted and returns an empty one, so the recorded prompt is
    // what shows that the command ran.
    press("HDX");
    ASSERT_EQ(answers.exportPrompts.size(), 1);
    EXPECT_EQ(answers.exportPrompts[0].defaultName, QStringLiteral("结果汇总表"));
}

} // namespace
} // namespace tarvell::app::test
