/*
 * Runs the main window. One command table feeds the ribbon and the shortcuts, and each command
 * passes through RunCommand. A file comes in through ReadRecord, which replaces the record only
 * after a complete parse, and then FinishLoad, which updates path, title and status. An analysis
 * goes out through WriteAnalysis or WriteIntoSource, with the bytes kept from loading as fallback
 * when the source is gone or holds another recording. Opening by hand asks SaveModified first, and
 * changes to the analysis keep a recovery journal. The Word report runs on a worker thread that
 * posts its results back.
 */
#include "app/CMainFrame.h"

#include "app/AppSettings.h"
#include "app/CommandIds.h"
#include "app/CommandRules.h"
#include "app/Icons.h"
#include "app/MyRibbonBar.h"
#include "app/MySplitterWnd.h"
#include "app/RecoveryJournal.h"
#include "app/TempView.h"
#include "browser/FolderListing.h"
#include "browserqt/MyLeftPane.h"
#include "browserqt/MyLeftTreeView.h"
#include "data/FileIdentity.h"
#include "data/FileNames.h"
#include "data/PtWriters.h"
#include "data/SafeFile.h"
#include "data/TextCodec.h"
#include "export/ReplacedInput.h"
#include "export/SummaryRows.h"
#include "export/XlsWorkbook.h"
#include "export/XlsxWorkbook.h"
#include "gfxqt/ImageCanvas.h"
#include "gfxqt/QtSurface.h"
#include "printing/PictureExport.h"
#include "printing/PrintSetDlg.h"
#include "report/ReportLayout.h"
#include "view/DrawView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <cstdlib>
#include <optional>

namespace tarvell::app {

namespace {

const QString kCannotRead = QStringLiteral("无法读取文件");
const QString kCannotCreate = QStringLiteral("无法创建文件");
const QString kNoFolder = QStringLiteral("未有选择文件，请重试！");
const QString kNoSuchFile = QStringLiteral("文件不存在！");
const QString kWriteIntoFolder =
    QStringLiteral("“保存并下一个”会把分析结果直接写入文件夹“%1”中的测试文件。\n"
                   "是否允许写入这个文件夹中的文件？（选择“否”则每次询问保存位置）");
const QString kSkipped = QStringLiteral("已跳过无法读取的文件：%1");
const QString kNoneReadable = QStringLiteral("无法读取的文件：%1；%2没有可以打开的文件");
const QString kDropRefused = QStringLiteral("只能打开 .pt 测试文件或含有它们的文件夹");
const QString kNoneInFolder = QStringLiteral("文件夹“%1”中没有可以打开的 .pt 测试文件");
const QString kUntitled = QStringLiteral("无标题");
const QString kFrameTitle = QStringLiteral("Veltrin");
const QString kSaveFirst = QStringLiteral("分析结果尚未保存，是否保存？");
const QString kRecover = QStringLiteral("上次未保存的分析：%1，是否恢复？");
const QString kReplacedNote =
    QStringLiteral("“%1”已被另一个测试替换，分析结果没有写入；请选择保存位置");
const QString kNoJournal = QStringLiteral("无法保存未保存分析的恢复记录：%1");
constexpr int kNoteMs = 10000; // how long a note on what a command did stays in the status bar
const QString kNoTopOrBottom = QStringLiteral("所选通道没有桩顶和桩底");
const QString kDepthNotPositive = QStringLiteral("埋深不为正（桩底不在地面线以下）");
const QString kNotSavedNext = QStringLiteral("%1，未保存；PageDown 跳过");
const QString kSaveAnyway = QStringLiteral("%1，保存的结果不是有效的分析。\n仍要保存吗？");

// Anything but NoTopOrBottom is worded as a depth that is not positive, so a further SaveProblem
// value would need its own branch here.
QString ProblemText(plot::SaveProblem problem) {
    return problem == plot::SaveProblem::NoTopOrBottom ? kNoTopOrBottom : kDepthNotPositive;
}

// Ctrl+Y and the platform's own redo keys, each once.
QList<QKeySequence> RedoKeys() {
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!keys.contains(key))
            keys.append(key);
    return keys;
}

// Page Up or Page Down without Ctrl, Alt or Shift.
bool IsPlainPageKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast is valid only because the type was checked first. The keypad flag is masked out
    // below, so Page Down on the numeric keypad counts as plain too, while Ctrl, Alt or Shift
    // makes the result false.
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// Builds the parts in the order they depend on each other: the ribbon takes its actions from
// BuildCommands, and UpdateCommandStates asks both the tree and the drawing view, so it comes
// last. The settings object cannot be copied, since it holds a unique_ptr; the frame refers to the
// caller's object, which must outlive it.
CMainFrame::CMainFrame(AppSettings& settings, FrameHooks hooks, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_hooks(std::move(hooks)),
      m_journalPath(JournalPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(kUntitled + QStringLiteral(" - ") + kFrameTitle);
    setWindowIcon(AppIcon());
    setDockOptions(QMainWindow::AnimatedDocks);
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral(
        "QMainWindow { background: #c9dbf1; }"
        "QMainWindow::separator { background: #c9dbf1; width: 4px; height: 4px; }"
        "QDockWidget { color: #15428b; }"
        "QDockWidget::title { text-align: left; padding: 4px 6px; border: 1px solid #8db2e3;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e4eefa, stop:1 #c7daf1); }"));

    BuildCommands();
    BuildRibbon();
    BuildStatusBar();
    BuildLeftPane();
    BuildClient();
    RefreshRecentList();
    UpdateCommandStates();
}

// The worker uses this frame, so it has to end before the members go. A std::thread destroyed
// while still joinable would also terminate the program. Closing during a long report therefore
// waits for the report.
CMainFrame::~CMainFrame() {
    WaitForWordReport();
}

// Blocks the caller until the worker has ended, and does nothing when none was started or it was
// already joined. The worker's messages to the frame are queued calls that do not wait for the GUI
// thread, so waiting here on that thread does not lock the two against each other.
void CMainFrame::WaitForWordReport() {
    if (m_wordWorker.joinable())
        m_wordWorker.join();
}

browser::MyLeftTreeView* CMainFrame::TreeView() const {
    return m_leftPane->m_pTreeView;
}

// Makes one action and files it under its id, by which the ribbon and UpdateCommandStates find it
// later. The action is returned so that the caller can add further shortcuts or make it checkable.
QAction* CMainFrame::AddCommand(std::int32_t id, const QString& text, const QString& description,
                                const QKeySequence& shortcut, void (CMainFrame::*handler)()) {
    auto* action = new QAction(CommandIcon(id), text, this);
    action->setData(id);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    // The tip is rich text, so the command's name and description are escaped before they are put
    // between the tags.
    QString tip = QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped());
    if (!shortcut.isEmpty())
        tip += QStringLiteral(" (%1)").arg(shortcut.toString(QKeySequence::NativeText));
    if (!description.isEmpty())
        tip += QStringLiteral("<br>%1").arg(description.toHtmlEscaped());
    action->setToolTip(tip);
    action->setStatusTip(description);
    // Connecting to RunCommand rather than to the handler itself makes a ribbon click, a shortcut
    // and a trigger() from code behave alike, with the command states refreshed afterwards.
    connect(action, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
    // Adding the action to the window makes its shortcut work even when no menu or button shows
    // the command, as with the two pane commands on F6.
    addAction(action);
    m_commands.insert(id, action);
    return action;
}

void CMainFrame::BuildCommands() {
    AddCommand(ID_FILE_NEW, QStringLiteral("新建"), {}, QKeySequence(Qt::CTRL | Qt::Key_N),
               &CMainFrame::OnFileNew);
    AddCommand(ID_FILE_OPEN, QStringLiteral("打开"), QStringLiteral("打开一个测试文件"),
               QKeySequence(Qt::CTRL | Qt::Key_O), &CMainFrame::OnFileOpen);
    AddCommand(ID_FILE_SAVE, QStringLiteral("保存"), QStringLiteral("保存当前文件的分析结果"),
               QKeySequence(Qt::CTRL | Qt::Key_S), &CMainFrame::OnFileSave);
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter. setShortcuts
    // replaces the single shortcut given to AddCommand with both.
    AddCommand(ID_MENU_SAVENEXT, QStringLiteral("保存并下一个"),
               QStringLiteral("把分析结果保存到当前文件，然后打开列表中的下一个文件"),
               QKeySequence(Qt::CTRL | Qt::Key_Return), &CMainFrame::OnSaveNext)
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    AddCommand(ID_EDIT_UNDO, QStringLiteral("撤销"), QStringLiteral("撤销上一步分析操作"),
               QKeySequence(Qt::CTRL | Qt::Key_Z), &CMainFrame::OnEditUndo);
    AddCommand(ID_EDIT_REDO, QStringLiteral("重做"), QStringLiteral("重做撤销的分析操作"),
               QKeySequence(Qt::CTRL | Qt::Key_Y), &CMainFrame::OnEditRedo)
        ->setShortcuts(RedoKeys());
    AddCommand(ID_FILE_PRINT, QStringLiteral("打印"), QStringLiteral("打印所选文件的报告"),
               QKeySequence(Qt::CTRL | Qt::Key_P), &CMainFrame::OnFilePrint);
    AddCommand(ID_FILE_PRINT_PREVIEW, QStringLiteral("打印预览"), QStringLiteral("显示报告的整页"),
               {}, &CMainFrame::OnFilePrintPreview);
    AddCommand(ID_FILE_PRINT_SETUP, QStringLiteral("打印设置"),
               QStringLiteral("填写报告信息并选择要打印的文件"), {}, &CMainFrame::OnFilePrintSetup);
    AddCommand(ID_MENU_ONEPIC, QStringLiteral("单个保存图片"),
               QStringLiteral("把当前测试保存为图片"), {}, &CMainFrame::OnMenuOnePic);
    AddCommand(ID_MENU_BATCHPIC, QStringLiteral("批量保存图片"),
               QStringLiteral("把报告的每一页保存为图片"), {}, &CMainFrame::OnMenuBatchPic);
    AddCommand(ID_MENU_EXCEL, QStringLiteral("生成Excel"), QStringLiteral("生成结果汇总表"), {},
               &CMainFrame::OnMenuExcel);
    AddCommand(ID_MENU_WORD, QStringLiteral("生成Word"), QStringLiteral("生成Word检测报告"), {},
               &CMainFrame::OnMenuWord);
    AddCommand(ID_MENU_DRAW, QStringLiteral("时域分析"), QStringLiteral("显示时域波形"), {},
               &CMainFrame::OnMenuDraw);
    AddCommand(ID_MENU_LIST, QStringLiteral("频谱分析"), QStringLiteral("显示幅度谱"), {},
               &CMainFrame::OnMenuList);
    AddCommand(ID_MENU_COMPRESS, QStringLiteral("压缩"), QStringLiteral("压缩时间轴"), {},
               &CMainFrame::OnMenuCompress);
    AddCommand(ID_MENU_EXPAND, QStringLiteral("拉伸"), QStringLiteral("拉伸时间轴"), {},
               &CMainFrame::OnMenuExpand);
    AddCommand(ID_MENU_FILLTOP, QStringLiteral("填充上半周"), QStringLiteral("填充零线以上的半周"),
               {}, &CMainFrame::OnMenuFillTop);
    AddCommand(ID_MENU_FILLDOWN, QStringLiteral("填充下半周"), QStringLiteral("填充零线以下的半周"),
               {}, &CMainFrame::OnMenuFillDown);
    // Also key E in a view; checked while on.
    AddCommand(ID_MENU_EXPAMPLIFY, QStringLiteral("指数放大"),
               QStringLiteral("时域波形随时间按指数放大显示，看清微弱的桩底反射 (E)"), {},
               &CMainFrame::OnMenuExpAmplify)
        ->setCheckable(true);
    // At the ends of the list these two commands are disabled and their shortcuts no longer take
    // the page keys, which then reach the widget with the focus. eventFilter deals with that case
    // for the tree.
    AddCommand(ID_MENU_PREVFILE, QStringLiteral("上一个"),
               QStringLiteral("打开文件列表中的上一个文件"), QKeySequence(Qt::Key_PageUp),
               &CMainFrame::OnPrevFile);
    AddCommand(ID_MENU_NEXTFILE, QStringLiteral("下一个"),
               QStringLiteral("打开文件列表中的下一个文件"), QKeySequence(Qt::Key_PageDown),
               &CMainFrame::OnNextFile);
    AddCommand(ID_APP_ABOUT, QStringLiteral("版本号"), QStringLiteral("显示程序信息和版本号"), {},
               &CMainFrame::OnAppAbout);
    AddCommand(ID_CONTACT, QStringLiteral("联系我们"), QStringLiteral("打开厂家的网站"), {},
               &CMainFrame::OnContact);
    AddCommand(ID_APP_EXIT, QStringLiteral("退出"), QStringLiteral("退出程序"), {},
               &CMainFrame::OnAppExit);
    AddCommand(ID_NEXT_PANE, QStringLiteral("下一窗格"), {}, QKeySequence(Qt::Key_F6),
               &CMainFrame::OnNextPane);
    AddCommand(ID_PREV_PANE, QStringLiteral("上一窗格"), {}, QKeySequence(Qt::SHIFT | Qt::Key_F6),
               &CMainFrame::OnPrevPane);
}

// Hands the ribbon the actions made by BuildCommands instead of making its own, so BuildCommands
// must have run first.
void CMainFrame::BuildRibbon() {
    m_ribbonBar = new MyRibbonBar(this);
    m_ribbonBar->SetApplicationIcon(AppIcon());
    m_ribbonBar->AddMenuCommand(QStringLiteral("打开(&O)..."), Command(ID_FILE_OPEN));
    m_ribbonBar->AddMenuCommand(QStringLiteral("保存(&S)"), Command(ID_FILE_SAVE));
    m_ribbonBar->AddMenuCommand(QStringLiteral("保存并下一个(&N)"), Command(ID_MENU_SAVENEXT));
    m_ribbonBar->AddMenuCommand(QStringLiteral("打印(&P)"), Command(ID_FILE_PRINT));
    m_ribbonBar->AddMenuCommand(QStringLiteral("打印预览(&V)"), Command(ID_FILE_PRINT_PREVIEW));
    m_ribbonBar->AddMenuCommand(QStringLiteral("打印设置(&R)"), Command(ID_FILE_PRINT_SETUP));
    m_ribbonBar->SetMenuExit(QStringLiteral("退出(&X)"), Command(ID_APP_EXIT));
    connect(m_ribbonBar, &MyRibbonBar::recentFileChosen, this, &CMainFrame::OnRecentFile);

    // Key tips: Alt, then a category, a panel and a button (listed in the README).
    const auto tips = [this](std::initializer_list<std::pair<std::int32_t, const char*>> entries) {
        // A letter may serve in more than one panel, because the panel is chosen first: Alt, H, D,
        // S is save, while Alt, H, I, S shows the time-domain view.
        QList<RibbonCommand> commands;
        for (const auto& [id, key] : entries)
            commands.append({Command(id), QString::fromLatin1(key)});
        return commands;
    };
    const int home = m_ribbonBar->AddCategory(QStringLiteral("主页"), QStringLiteral("H"));
    m_ribbonBar->AddPanel(home, QStringLiteral("文件"), QStringLiteral("D"),
                          tips({{ID_FILE_OPEN, "O"},
                                {ID_FILE_SAVE, "S"},
                                {ID_MENU_SAVENEXT, "N"},
                                {ID_FILE_PRINT, "P"},
                                {ID_FILE_PRINT_PREVIEW, "V"},
                                {ID_FILE_PRINT_SETUP, "R"},
                                {ID_MENU_ONEPIC, "T"},
                                {ID_MENU_BATCHPIC, "B"},
                                {ID_MENU_EXCEL, "X"},
                                {ID_MENU_WORD, "W"}}));
    m_ribbonBar->AddPanel(home, QStringLiteral("视图"), QStringLiteral("I"),
                          tips({{ID_MENU_DRAW, "S"},
                                {ID_MENU_LIST, "Y"},
                                {ID_MENU_COMPRESS, "C"},
                                {ID_MENU_EXPAND, "L"},
                                {ID_MENU_FILLTOP, "U"},
                                {ID_MENU_FILLDOWN, "D"},
                                {ID_MENU_EXPAMPLIFY, "E"},
                                {ID_MENU_PREVFILE, "P"},
                                {ID_MENU_NEXTFILE, "N"}}));
    const int help = m_ribbonBar->AddCategory(QStringLiteral("帮助"), QStringLiteral("B"));
    m_ribbonBar->AddPanel(help, QStringLiteral("帮助"), QStringLiteral("H"),
                          tips({{ID_APP_ABOUT, "A"}, {ID_CONTACT, "C"}}));
    // The ribbon takes the place of the menu bar at the top of the window, and QMainWindow takes
    // ownership of it.
    setMenuWidget(m_ribbonBar);
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QStringLiteral(
        "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dde9f7,"
        " stop:1 #c3d7ef); border-top: 1px solid #8db2e3; }"
        "QStatusBar::item { border: none; }"
        "QLabel#StatusPane { color: #15365f; padding: 1px 10px;"
        " border-left: 1px solid #a9c3e3; }"
        "QLabel#StatusMain { color: #15365f; padding: 1px 8px; }"));
    auto* main = new QLabel(QStringLiteral("2020"), bar);
    main->setObjectName(QStringLiteral("StatusMain"));
    main->setTextFormat(Qt::PlainText); // the panes show file strings and paths, never markup
    // The main pane is an ordinary widget, which a temporary showMessage text covers until it
    // times out. The field panes are permanent widgets and stay visible meanwhile.
    bar->addWidget(main, 1);
    m_statusPanes[0] = main;
    const auto texts = InitialStatusTexts();
    for (int i = 0; i < kStatusFields; ++i) {
        auto* pane = new QLabel(texts[static_cast<std::size_t>(i)], bar);
        pane->setObjectName(QStringLiteral("StatusPane"));
        pane->setTextFormat(Qt::PlainText);
        bar->addPermanentWidget(pane);
        // Field i sits in pane i + 1, because pane 0 is the main one; RefreshStatusBar relies on
        // the same shift.
        m_statusPanes[static_cast<std::size_t>(i) + 1] = pane;
    }
}

void CMainFrame::BuildLeftPane() {
    m_leftPane = new browser::MyLeftPane(this);
    m_leftPane->setObjectName(QStringLiteral("leftPane"));
    addDockWidget(Qt::LeftDockWidgetArea, m_leftPane);
    resizeDocks({m_leftPane}, {200}, Qt::Horizontal);
    browser::MyLeftTreeView* tree = TreeView();
    // Set before any folder is shown, so that the tree has the code page from its first listing
    // on.
    tree->SetCodePage(m_settings.CodePage());
    // The tree may name no owner for its message; the frame is the parent then.
    tree->m_prompts.message = [this](QWidget* owner, const QString& text) {
        m_hooks.message(owner ? owner : this, Message{text, {}});
    };
    connect(tree, &browser::MyLeftTreeView::fileClicked, this, &CMainFrame::OnTreeFileClicked);
    // The filter goes on the inner tree widget, since that is the one that gets the key events;
    // eventFilter compares against the same pointer.
    tree->Tree()->installEventFilter(this);
    // Qt calls slots in the order they were connected. These two handlers come before the
    // UpdateCommandStates connections below, so a renamed open file already has its new path when
    // its neighbours are looked up.
    connect(tree, &browser::MyLeftTreeView::fileRenamed, this, &CMainFrame::OnBrowserFileRenamed);
    connect(tree, &browser::MyLeftTreeView::fileDeleted, this, &CMainFrame::OnBrowserFileDeleted);
    // The list changed: the open file may have gained or lost a neighbour.
    connect(tree, &browser::MyLeftTreeView::fileRenamed, this, &CMainFrame::UpdateCommandStates);
    connect(tree, &browser::MyLeftTreeView::fileDeleted, this, &CMainFrame::UpdateCommandStates);
    // Shown over the main pane for a while, then the pane comes back.
    connect(tree, &browser::MyLeftTreeView::deleteNoted, this,
            [this](const QString& text) { statusBar()->showMessage(text, kNoteMs); });
}

void CMainFrame::BuildClient() {
    m_splitter = std::make_unique<MySplitterWnd>();
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // The view and the frame work on the same displayState, which is why the menu handlers can
    // change a flag and then just ask for a repaint.
    m_drawView = new view::DrawView(displayState, m_splitter.get());
    m_splitter->addWidget(m_drawView);
    m_splitter->addWidget(new TempView(m_splitter.get()));
    // The splitter is now a child of the window as well as held by a unique_ptr. Members are
    // destroyed before the QMainWindow base deletes its children, and a deleted child leaves its
    // parent's list, so it is not deleted twice.
    setCentralWidget(m_splitter.get());
    m_splitter->SetInitialRows(m_splitter->height());
    m_splitter->SetCollapseOnResize(true);
    splitterReady = 1;

    connect(m_drawView, &view::DrawView::painted, this, [this] {
        RefreshStatusBar();
        UpdateCommandStates();
        // FinishLoad sets this flag. loadedFilePainted is thus emitted on the first paint after a
        // load and not on the repaints that follow. The flag is cleared before the signal, so a
        // slot that loads another file can set it anew.
        if (m_awaitingLoadedPaint) {
            m_awaitingLoadedPaint = false;
            emit loadedFilePainted();
        }
    });
    connect(m_drawView, &view::DrawView::displayStateChanged, this,
            &CMainFrame::UpdateCommandStates);
    connect(m_drawView, &view::DrawView::analysisChanged, this, [this] {
        // New work after EndWithoutQuestion withdraws the leave to close silently, so closeEvent
        // asks again. The title is redone because its asterisk depends on whether the analysis is
        // modified.
        m_bEnding = false;
        UpdateJournal();
        ShowFileTitle(m_drawView->FilePath());
        UpdateCommandStates();
    });
    connect(m_drawView, &view::DrawView::noted, this,
            [this](const QString& text) { statusBar()->showMessage(text, kNoteMs); });
    connect(m_drawView, &view::DrawView::printSettingsRequested, this, [this] {
        // Going through the action makes the request obey the enabled state and run by way of
        // RunCommand, just as a click on the button does.
        QAction* setup = Command(ID_FILE_PRINT_SETUP);
        if (setup->isEnabled())
            setup->trigger();
    });
}

void CMainFrame::ActivateFrame() {
    // Without a window manager "maximised" is only a request; fill the screen ourselves.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

QStringList CMainFrame::StatusTexts() const {
    QStringList texts;
    for (const QLabel* pane : m_statusPanes)
        texts.append(pane->text());
    return texts;
}

// Refreshes the command states after the handler whatever way it returned, so an early return in a
// handler needs no refresh of its own. Code that runs outside a command, such as a drop or a
// recent file, has to call UpdateCommandStates itself.
void CMainFrame::RunCommand(void (CMainFrame::*handler)()) {
    (this->*handler)();
    UpdateCommandStates();
}

// Recomputes every action's enabled state from one snapshot of the current state. It runs after
// each paint too, so it should stay cheap.
void CMainFrame::UpdateCommandStates() {
    const QString open = m_drawView->FilePath();
    // Filled by position, so the values must keep the order of the members of CommandInputs. The
    // last two say whether the list has a file before (-1) and after (1) the open one.
    const CommandInputs inputs{displayState,
                               m_reportChoice.m_bPrintReady,
                               m_drawView->CanUndo(),
                               m_drawView->CanRedo(),
                               !TreeView()->ListedNeighbour(open, -1).isEmpty(),
                               !TreeView()->ListedNeighbour(open, 1).isEmpty()};
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it)
        it.value()->setEnabled(IsCommandEnabled(it.key(), inputs));
    // A click toggles a checkable action before its handler runs, and key E changes the flag
    // without the action, so the mark is set from the flag here. setChecked does not emit
    // triggered, so this does not run OnMenuExpAmplify and flip the flag back.
    Command(ID_MENU_EXPAMPLIFY)->setChecked(displayState.expAmplify);
}

void CMainFrame::RefreshStatusBar() {
    // Until a file is loaded the panes keep the initial texts from BuildStatusBar.
    if (!displayState.m_bFileLoaded)
        return;
    // The qualification is needed: inside the class, the member StatusTexts hides the free
    // function of that name.
    const auto texts = app::StatusTexts(m_drawView->CurData());
    for (int i = 0; i < kStatusFields; ++i)
        m_statusPanes[static_cast<std::size_t>(i) + 1]->setText(texts[static_cast<std::size_t>(i)]);
}

void CMainFrame::ShowMessage(const QString& text, const QString& detail,
                             qtcommon::MessageKind kind) {
    m_hooks.message(this, Message{text, detail, qtcommon::kCaption, kind});
}

// ReadRecord with a message box on failure. The loops that try several files call ReadRecord
// directly and gather the reasons, so the user does not have to dismiss one box for each bad file.
bool CMainFrame::LoadRecord(const QString& path) {
    const data::Status loaded = ReadRecord(path);
    if (!loaded)
        ShowMessage(kCannotRead, QString::fromStdString(loaded.error().detail));
    return loaded.ok();
}

// First half of a load: replaces the record and its bytes but leaves path, title and command
// states alone, so a success must be followed by FinishLoad. Each failure returns before Load and
// before m_curImage is assigned, which keeps those two describing the same file.
data::Status CMainFrame::ReadRecord(const QString& path) {
    if (data::Status readable = CheckReadable(path); !readable)
        return readable;
    auto image = data::ReadPtImage(LocalPath(path));
    if (!image)
        return image.error();
    // All or nothing: a file that fails to load leaves the current record as it was. Parsed over
    // a copy of the record, as a load into the record itself would be.
    auto record = std::make_unique<data::FileData>(m_drawView->CurData());
    if (data::Status parsed = data::ParsePt(*image, *record, m_settings.CodePage()); !parsed)
        return parsed;
    m_drawView->Load(*record);
    // Kept so the analysis can still be saved when the file goes away, and compared with the
    // file before a save writes into it.
    m_curImage = std::move(*image);
    return data::Ok();
}

// Second half of a load, run once the new record is in place. The folder test has to come before
// SetFilePath, since it compares with the folder of the file that was open until now.
void CMainFrame::FinishLoad(const QString& path, const QString& folder) {
    // The report choice names files of the folder it was made in; in another folder the same
    // names are other files or none.
    if (folder != m_drawView->Folder())
        EndReportChoice();
    m_drawView->SetFilePath(path, folder);
    // The path now names the file just read, so a deletion or replacement noted for the earlier
    // file no longer counts.
    m_bSourceGone = false;
    ShowFileTitle(path);
    // Only a depth that is not positive is pointed out on opening. Missing top or bottom marks are
    // not mentioned until a save is tried.
    if (SelectedSaveProblem() == plot::SaveProblem::BottomNotBelowGround)
        statusBar()->showMessage(kDepthNotPositive, kNoteMs);
    // Set before the repaint is requested, so that the painted handler finds the flag however soon
    // the paint comes.
    m_awaitingLoadedPaint = true;
    m_drawView->RepaintAll();
    RefreshStatusBar();
    UpdateCommandStates();
}

// An unsaved analysis puts an asterisk in front, giving "*name - " and the frame title. Callers
// run this after anything that changes the path or the modified state.
void CMainFrame::ShowFileTitle(const QString& path) {
    const QString name = TitleName(path, m_settings.CodePage());
    const QString unsaved = m_drawView->Modified() ? QStringLiteral("*") : QString();
    setWindowTitle(unsaved + name + QStringLiteral(" - ") + kFrameTitle);
}

// True means the current record may be replaced or closed: nothing is loaded, nothing has changed,
// the work was saved, or the user gave it up. A save that fails or is cancelled in its dialog
// returns false, so the caller stops and the work stays open.
bool CMainFrame::SaveModified() {
    if (!displayState.m_bFileLoaded || !m_drawView->Modified())
        return true;
    switch (m_hooks.askSave(this, Message{kSaveFirst, {}})) {
    case SaveChoice::Save:
        return SaveAnalysis();
    case SaveChoice::Discard:
        // Work given up on purpose must not be offered for recovery at the next start.
        DropJournal();
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

// After EndWithoutQuestion the window closes without asking. Otherwise a false answer from
// SaveModified keeps it open, and that covers a failed save as well as a cancelled question.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_bEnding || SaveModified())
        event->accept();
    else
        event->ignore();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The shortcuts come first; a key that reaches the tree belongs to a disabled command (the
    // first or last file), and must not move the highlight off the open file either.
    if (watched == TreeView()->Tree() && IsPlainPageKey(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Root folder and highlighted path are both set before the refresh, so a single refill shows the
// new folder with the open file in it.
void CMainFrame::ShowBrowserFolder(const QString& folder, const QString& path) {
    browser::MyLeftTreeView* tree = TreeView();
    tree->m_strRootFolder = folder;
    tree->m_strSelectPath = path;
    tree->RefreshTree();
}

void CMainFrame::RefreshRecentList() {
    m_ribbonBar->SetRecentFiles(m_settings.RecentFiles());
}

void CMainFrame::OnFileOpen() {
    const QString path = m_hooks.promptOpen(this, m_drawView->Folder());
    // The file is chosen before the question about unsaved work, so cancelling the open dialog
    // asks nothing further.
    if (path.isEmpty() || !SaveModified())
        return;
    if (!LoadRecord(path))
        return;
    m_settings.AddRecentFile(path);
    RefreshRecentList();
    displayState.m_bFileLoaded = 1;
    const QString folder = FolderOf(path);
    // A file without a usable folder is still opened here, only the tree is left as it is.
    // OpenDocumentFile differs: it loads nothing in that case.
    if (folder.isEmpty())
        ShowMessage(kNoFolder);
    else
        ShowBrowserFolder(folder, path);
    FinishLoad(path, folder);
    FocusSelectedView(); // A, T, W, D act at once
}

// Opens a file given by path. False means it is missing or unreadable, and OnRecentFile then drops
// it from the list; a path without a folder returns true although nothing was loaded. There is no
// question about unsaved work here, so OnRecentFile and OnDropFiles ask before they call.
bool CMainFrame::OpenDocumentFile(const QString& path) {
    if (!PathExists(path)) {
        ShowMessage(kNoSuchFile);
        return false;
    }
    const QString folder = FolderOf(path);
    if (folder.isEmpty()) {
        // Nothing is loaded, so the current file stays current under its own path.
        if (const data::Status readable = CheckReadable(path); !readable) {
            ShowMessage(kCannotRead, QString::fromStdString(readable.error().detail));
            return false;
        }
        ShowMessage(kNoFolder);
        return true;
    }
    if (!LoadRecord(path))
        return false;
    FinishOpen(path, folder);
    return true;
}

// The order matters. The tree is filled first, because FinishLoad updates the commands and those
// ask the tree for neighbours. The loaded flag is set before FinishLoad, or RefreshStatusBar would
// return at once. The focus comes last, because filling the tree takes the keys.
void CMainFrame::FinishOpen(const QString& path, const QString& folder) {
    ShowBrowserFolder(folder, path);
    displayState.m_bFileLoaded = 1;
    FinishLoad(path, folder);
    m_settings.AddRecentFile(path);
    RefreshRecentList();
    FocusSelectedView(); // as after 打开: a file named at start, chosen from the recent list,
                         // dropped
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any files are taken, so that what cannot be opened is said rather than silently refused.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    // The addresses are copied into the lambda below, since the event's data need not exist any
    // more when the timer fires. With the frame as context object, the call is dropped if the
    // frame is gone by then.
    event->acceptProposedAction();
    // After the drop has ended: the unsaved-work question is a modal box, which must not run
    // inside the file manager's drag.
    QTimer::singleShot(0, this, [this, urls = event->mimeData()->urls()] { OnDropFiles(urls); });
}

// Acts on the first item it can use and ignores the rest: dropping notes.txt, b.pt and c.pt opens
// b.pt. A folder opens its first readable file. A refused question about unsaved work ends the
// drop too. As this runs outside RunCommand, it updates the command states itself.
void CMainFrame::OnDropFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Brings the path to one form, for example /data/run/ to /data/run, because folders and
        // recent files are compared as plain text.
        const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
        const QFileInfo info(path);
        if (info.isDir()) {
            if (SaveModified())
                OpenFirstListed(path);
            UpdateCommandStates();
            return;
        }
        if (data::HasPtExtension(LocalPath(info.fileName()))) {
            if (SaveModified())
                OpenDocumentFile(path);
            UpdateCommandStates();
            return;
        }
    }
    statusBar()->showMessage(kDropRefused, kNoteMs);
}

// Tries the folder's files in listing order until one loads. Each failure leaves the current
// record untouched, so when none can be read the file that was open simply stays, and the status
// bar names the failures with their reasons.
void CMainFrame::OpenFirstListed(const QString& folder) {
    QStringList skipped;
    for (const browser::ListedFile& file : browser::ListPtFiles(LocalPath(folder))) {
        const QString path =
            browser::JoinPath(folder, QString::fromStdU16String(data::LocalNameToUtf16(file.name)));
        const data::Status loaded = ReadRecord(path);
        if (loaded) {
            FinishOpen(path, folder);
            // Shown after FinishOpen, which may put its own note about the depth in the status
            // bar; the list of skipped files then replaces it.
            if (!skipped.isEmpty())
                statusBar()->showMessage(kSkipped.arg(skipped.join(QStringLiteral("；"))), kNoteMs);
            return;
        }
        skipped << QStringLiteral("%1（%2）")
                       .arg(browser::ShownFileName(path, m_settings.CodePage()),
                            QString::fromStdString(loaded.error().detail));
    }
    QString note = kNoneInFolder.arg(browser::ShownFileName(folder, m_settings.CodePage()));
    if (!skipped.isEmpty())
        note += QStringLiteral("；") + kSkipped.arg(skipped.join(QStringLiteral("；")));
    statusBar()->showMessage(note, kNoteMs);
}

void CMainFrame::OnTreeFileClicked(const QString& path) {
    // The question comes first, so a refusal leaves the clicked file unread.
    if (!SaveModified() || !LoadRecord(path)) {
        // The tree keeps pointing at the file that is still open.
        browser::MyLeftTreeView* tree = TreeView();
        tree->m_strSelectPath = m_drawView->FilePath();
        tree->SelectHighlighted();
        return;
    }
    FinishListedLoad(path);
}

// Completes a load of a file that is already in the listing. Unlike FinishOpen it moves only the
// highlight and does not refill the tree, since the folder is the same.
void CMainFrame::FinishListedLoad(const QString& path) {
    browser::MyLeftTreeView* tree = TreeView();
    tree->m_strSelectPath = path;
    tree->SelectHighlighted(); // a click moved the highlight itself; next and previous do not
    FinishLoad(path, FolderOf(path));
    m_settings.AddRecentFile(path);
    RefreshRecentList();
}

void CMainFrame::OnRecentFile(const QString& path) {
    if (!SaveModified())
        return;
    if (!OpenDocumentFile(path)) {
        // Any failure to open removes the entry, whether the file is missing or merely unreadable.
        // The message has already been shown by OpenDocumentFile.
        m_settings.RemoveRecentFile(path);
        RefreshRecentList();
    }
    UpdateCommandStates();
}

// Asks until the user picks a free name, agrees to replace a file, or cancels, which returns an
// empty path. After a refusal to replace, the dialog starts again from the name just chosen.
QString CMainFrame::AskSavePath(const QString& suggested) {
    QString start = suggested;
    for (;;) {
        QString chosen = m_hooks.promptSave(this, start);
        if (chosen.isEmpty())
            return {};
        // The extension is added before the existence test, so the test concerns the name that
        // will really be written: "pile" becomes "pile.pt". A name such as "test.1" already has a
        // suffix and stays as it is.
        if (QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".pt");
        if (!QFileInfo::exists(chosen))
            return chosen;
        const Message question{
            QStringLiteral("%1 已存在。\n要替换它吗？").arg(QFileInfo(chosen).fileName()),
            {},
            QStringLiteral("确认另存为")};
        if (m_hooks.question(this, question))
            return chosen;
        start = chosen;
    }
}

void CMainFrame::OnFileSave() {
    SaveAnalysis();
}

std::optional<plot::SaveProblem> CMainFrame::SelectedSaveProblem() const {
    // A save names the first view when none is selected.
    const int selected = std::max(m_drawView->SelectedView(), 0);
    return plot::SaveRefusal(m_drawView->View(selected)->State(), m_drawView->CurData());
}

// True only when the analysis was written. Nothing loaded, a declined warning, a cancelled dialog
// and a failed write all return false, which SaveModified and OnSaveNext take as a reason to stay
// on this file.
bool CMainFrame::SaveAnalysis() {
    if (!displayState.m_bFileLoaded)
        return false;
    // What is no result is written only when the user says so; 否 is the default.
    if (const auto problem = SelectedSaveProblem();
        problem && !m_hooks.question(this, Message{kSaveAnyway.arg(ProblemText(*problem)), {}}))
        return false;
    const QString dest = AskSavePath(SuggestedSavePath());
    return !dest.isEmpty() && WriteAnalysis(dest);
}

QString CMainFrame::SuggestedSavePath() const {
    const QString name = FileNameOf(m_drawView->FilePath());
    const QString folder = m_drawView->Folder();
    return folder.isEmpty() ? name : browser::JoinPath(folder, name);
}

// The flag remembers a deletion or replacement seen earlier, and holds even if some other file has
// since appeared under the name. The test on disk catches a file removed by another program.
bool CMainFrame::SourceGone() const {
    return m_bSourceGone || !PathExists(m_drawView->FilePath());
}

// Equal text settles it at once. Otherwise the identities of the two files are compared, so a
// different spelling of the same file's path counts as the source. If either identity cannot be
// had, as for a new file, the answer is no.
bool CMainFrame::IsSourcePath(const QString& path) const {
    const QString source = m_drawView->FilePath();
    if (path == source)
        return true;
    const auto a = data::IdentityOf(LocalPath(path));
    const auto b = data::IdentityOf(LocalPath(source));
    return a && b && *a == *b;
}

// Writes to a path the user has chosen, which may be the source itself or another file. There are
// three routes: from memory when the source is gone, through the source on disk in the normal
// case, and from memory again when the source turns out to hold another recording.
bool CMainFrame::WriteAnalysis(const QString& dest) {
    const data::AnalysisBlock block = m_drawView->CollectAnalysis();
    // A file deleted or moved while open is written whole from the bytes it was loaded from.
    if (SourceGone())
        return FinishSave(data::SaveAnalysisImage(m_curImage, LocalPath(dest), block), dest);
    // The rest of the file comes from the file as it is now (metadata saved meanwhile
    // included), provided it still holds the recording that was loaded.
    data::Status saved =
        data::SaveAnalysisAs(LocalPath(m_drawView->FilePath()), LocalPath(dest), block, m_curImage);
    if (!saved && saved.error().code == data::ErrorCode::RecordingChanged) {
        // From here on SourceGone returns true, so later saves use the loaded bytes and leave the
        // other recording alone.
        m_bSourceGone = true;
        // The user chose the file's own name for their own test, not for the one now there.
        if (IsSourcePath(dest))
            return SaveFromMemory(kReplacedNote.arg(
                browser::ShownFileName(m_drawView->FilePath(), m_settings.CodePage())));
        // The destination is not the replaced file, so the user's choice still stands and only the
        // origin of the bytes changes.
        saved = data::SaveAnalysisImage(m_curImage, LocalPath(dest), block);
    }
    return FinishSave(saved, dest);
}

// Saves without a dialog, with the source as both input and destination. m_curImage goes along so
// that the write can detect another recording in the file. In that case, or when the file has
// vanished, the user is asked for a place; other errors go to FinishSave to be reported.
bool CMainFrame::WriteIntoSource() {
    const QString source = m_drawView->FilePath();
    const data::Status saved = data::SaveAnalysisAs(LocalPath(source), LocalPath(source),
                                                    m_drawView->CollectAnalysis(), m_curImage);
    if (!saved && saved.error().code == data::ErrorCode::RecordingChanged) {
        m_bSourceGone = true;
        return SaveFromMemory(
            kReplacedNote.arg(browser::ShownFileName(source, m_settings.CodePage())));
    }
    if (!saved && !PathExists(source))
        return SaveFromMemory({}); // gone since 保存并下一个 looked
    return FinishSave(saved, source);
}

// Saves from the loaded bytes, independent of what the source path now holds. The note, if there
// is one, is put in the status bar before the dialog opens, so it explains why the dialog appears.
// Cancelling returns false and leaves the analysis unsaved, with its journal in place.
bool CMainFrame::SaveFromMemory(const QString& note) {
    if (!note.isEmpty())
        statusBar()->showMessage(note, kNoteMs);
    const QString dest = AskSavePath(SuggestedSavePath());
    if (dest.isEmpty())
        return false;
    return FinishSave(
        data::SaveAnalysisImage(m_curImage, LocalPath(dest), m_drawView->CollectAnalysis()), dest);
}

// The common end of the save routes. Success clears the modified state and removes the journal;
// failure keeps both, so the work can still be saved or recovered. The listing is refreshed either
// way.
bool CMainFrame::FinishSave(const data::Status& saved, const QString& dest) {
    if (!saved) {
        const data::Error& error = saved.error();
        ShowMessage(error.code == data::ErrorCode::CannotRead ? kCannotRead : kCannotCreate,
                    QString::fromStdString(error.detail));
    } else {
        m_drawView->MarkSaved();
        DropJournal();
        if (IsSourcePath(dest))
            m_bSourceGone = false; // the path names this record's file again
        // The open path does not change when the analysis went to another file, so the title keeps
        // its name and loses only the asterisk. That needs MarkSaved to have run first.
        ShowFileTitle(m_drawView->FilePath());
    }
    RefreshListing();
    return saved.ok();
}

// Asks once for each folder and remembers the answer for as long as the frame lives, a refusal as
// well as a consent. After a refusal, OnSaveNext opens the save dialog each time instead.
bool CMainFrame::MayWriteInto(const QString& folder) {
    const auto known = m_writeIntoFolder.constFind(folder);
    if (known != m_writeIntoFolder.cend())
        return known.value();
    const bool allowed = m_hooks.confirm(
        this,
        Message{kWriteIntoFolder.arg(browser::ShownFileName(folder, m_settings.CodePage())), {}});
    m_writeIntoFolder.insert(folder, allowed);
    return allowed;
}

// Saves and moves on, by way of WriteIntoSource or the save dialog. Whether the source is gone is
// tested before MayWriteInto, so the question about the folder is not asked for a file that could
// not be written into anyway.
void CMainFrame::OnSaveNext() {
    if (!displayState.m_bFileLoaded)
        return;
    // The quick save writes analyses only; the file stays open with the keys in its view.
    if (const auto problem = SelectedSaveProblem()) {
        statusBar()->showMessage(kNotSavedNext.arg(ProblemText(*problem)), kNoteMs);
        return;
    }
    // Where the user has not allowed writing into the files, and for a file that is gone, the
    // analysis goes where the save dialog says. Whether the file still holds this recording is
    // decided by the write itself, under the file's lock.
    const bool saved =
        !SourceGone() && MayWriteInto(m_drawView->Folder()) ? WriteIntoSource() : SaveAnalysis();
    // A failed or cancelled save keeps this file open. After a success the record is unmodified,
    // so the step to the next file does not ask about unsaved work.
    if (saved)
        OpenListedNeighbour(1);
}

void CMainFrame::OnBrowserFileRenamed(const QString& oldPath, const QString& newPath) {
    // The recent list follows a rename of any file; the rest concerns the open one only. Once the
    // source is marked gone, a file under the old name is not this record's file, so its rename is
    // not followed.
    m_settings.RenameRecentFile(oldPath, newPath);
    RefreshRecentList();
    if (oldPath != m_drawView->FilePath() || m_bSourceGone)
        return;
    m_drawView->SetFilePath(newPath, FolderOf(newPath));
    ShowFileTitle(newPath);
    UpdateJournal(); // the journal names the file by its new name
}

// Looks for a journal left by an earlier session and offers to reopen its file with the unsaved
// analysis. True means the analysis was applied. Declining removes the journal, so the same
// question does not return at the next start.
bool CMainFrame::OfferRecovery() {
    if (m_journalPath.empty())
        return false;
    const std::optional<RecoveryJournal> journal = RecoverableJournal(m_journalPath);
    if (!journal)
        return false;
    // The journal holds the path as the bytes of the file name, which decodeName turns into a
    // QString by the platform's rule.
    const QString path = QFile::decodeName(QByteArray::fromStdString(journal->path));
    const QString name = browser::ShownFileName(path, m_settings.CodePage());
    if (!m_hooks.recover(this, Message{kRecover.arg(name), {}})) {
        DropJournal();
        return false;
    }
    // The file may have changed between the question and the load.
    if (!OpenDocumentFile(path) || RecordingIdentity(m_curImage) != journal->recording)
        return false;
    // Both tests above are needed: OpenDocumentFile can return true without loading anything, and
    // the identity shows that the loaded recording is the one the analysis was made on.
    m_drawView->ApplyAnalysis(journal->analysis); // the change writes the journal again
    return true;
}

// Prepares for an end that cannot stop for a question. The work goes into the journal first; then
// the flag lets closeEvent accept at once. OfferRecovery can bring the work back at the next
// start.
void CMainFrame::EndWithoutQuestion() {
    UpdateJournal();
    m_bEnding = true;
}

// Brings the journal in line with the record: written while there is unsaved work, removed once
// there is none, for instance after an undo back to the saved state. The recording's identity is
// stored with it so that OfferRecovery can tell a replaced file. An empty journal path turns the
// whole mechanism off.
void CMainFrame::UpdateJournal() {
    if (m_journalPath.empty() || !displayState.m_bFileLoaded)
        return;
    if (!m_drawView->Modified()) {
        DropJournal();
        return;
    }
    const RecoveryJournal journal{LocalPath(m_drawView->FilePath()), RecordingIdentity(m_curImage),
                                  m_drawView->CollectAnalysis()};
    if (const data::Status written = WriteJournal(m_journalPath, journal); !written)
        statusBar()->showMessage(kNoJournal.arg(QString::fromStdString(written.error().detail)),
                                 kNoteMs);
}

void CMainFrame::DropJournal() {
    if (!m_journalPath.empty())
        RemoveJournal(m_journalPath);
}

void CMainFrame::OnEditUndo() {
    m_drawView->Undo();
}

void CMainFrame::OnEditRedo() {
    m_drawView->Redo();
}

void CMainFrame::OpenListedNeighbour(int step) {
    browser::MyLeftTreeView* tree = TreeView();
    QString path = tree->ListedNeighbour(m_drawView->FilePath(), step);
    if (!path.isEmpty() && SaveModified()) {
        // Files that cannot be read are passed over and named in the status bar; the open file
        // stays only when no readable one follows.
        QStringList skipped;
        for (; !path.isEmpty(); path = tree->ListedNeighbour(path, step)) {
            const data::Status loaded = ReadRecord(path);
            if (loaded) {
                FinishListedLoad(path);
                break;
            }
            skipped << QStringLiteral("%1（%2）")
                           .arg(browser::ShownFileName(path, m_settings.CodePage()),
                                QString::fromStdString(loaded.error().detail));
        }
        const QString names = skipped.join(QStringLiteral("；"));
        // The path tells how the loop ended: still set when a file was opened, empty when the list
        // ran out. Coming after FinishListedLoad, this note replaces one about the depth.
        if (!path.isEmpty() && !skipped.isEmpty())
            statusBar()->showMessage(kSkipped.arg(names), kNoteMs);
        else if (path.isEmpty())
            statusBar()->showMessage(kNoneReadable.arg(names, step > 0 ? QStringLiteral("后面")
                                                                       : QStringLiteral("前面")),
                                     kNoteMs);
    }
    // The focus goes to the view in every case, also when there was no neighbour or the user
    // cancelled.
    FocusSelectedView();
}

void CMainFrame::RefreshListing() {
    // A fill of the tree gives it the keys, as opening a folder should; a refresh must not.
    // Right after a dialog the window may not be active again: then the keys are where it
    // will give them.
    const QPointer<QWidget> keys =
        QApplication::focusWidget() ? QApplication::focusWidget() : focusWidget();
    TreeView()->RefreshTree();
    // The QPointer has become null if the refresh destroyed the widget. The window test leaves
    // alone a focus that belongs to some other window.
    if (keys && keys->window() == this && focusWidget() != keys)
        keys->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::FocusSelectedView() {
    // The keys act on the view that has them, and the save names the selected channel: with
    // none selected, the first view becomes both.
    if (m_drawView->SelectedView() < 0) {
        m_drawView->SelectView(0);
        m_drawView->RepaintAll();
    }
    // The selection is 0 or higher by now, so it can be used as an index.
    m_drawView->View(m_drawView->SelectedView())->setFocus(Qt::OtherFocusReason);
}

// The record stays open in memory. With the flag set, later saves are made from m_curImage, even
// if another file takes the deleted one's name meanwhile.
void CMainFrame::OnBrowserFileDeleted(const QString& path) {
    m_settings.RemoveRecentFile(path);
    RefreshRecentList();
    if (path == m_drawView->FilePath())
        m_bSourceGone = true;
}

void CMainFrame::OnFilePrintSetup() {
    if (!displayState.m_bFileLoaded)
        return;
    printing::PrintSetContext context;
    context.listedFiles = TreeView()->ListedFileNames();
    context.folder = m_drawView->Folder();
    context.filePath = m_drawView->FilePath();
    context.selectedView = m_drawView->SelectedView();
    context.codePage = m_settings.CodePage();
    context.message = [this](QWidget* owner, const QString& text, const QString& detail,
                             qtcommon::MessageKind kind) {
        // A message without an owner gets the frame as its parent, as with the tree's prompts.
        m_hooks.message(owner ? owner : this, Message{text, detail, qtcommon::kCaption, kind});
    };
    printing::PrintSetDlg dialog(std::move(context), m_reportChoice, this);
    dialog.exec();
    // Saved metadata may have changed what the tree marks.
    RefreshListing();
}

// Put together afresh for each run, so folder, code page and open file are those of the moment.
printing::PrintContext CMainFrame::PrintJob() {
    return {m_drawView->Folder(), m_settings.CodePage(), m_hooks.print,
            LocalPath(m_drawView->FilePath())};
}

// Created on first use and then kept. Preview and print work on the same QPrinter, so what is set
// on it in one is still there in the other.
QPrinter& CMainFrame::Printer() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CMainFrame::OnFilePrint() {
    m_bPrintMode = 1;
    const printing::PrintOutcome printed =
        printing::StartPrint(m_reportChoice, PrintJob(), Printer(), this);
    if (printed.replacedInput)
        ShowInputRefusal(*printed.replacedInput);
    // A used-up choice is cleared, m_bPrintReady included. RunCommand then updates the commands
    // from that, so nothing has to be done here.
    if (printed.usedUp)
        EndReportChoice();
    m_drawView->RepaintAll();
}

void CMainFrame::OnFilePrintPreview() {
    m_bPrintMode = 0;
    if (printing::StartPreview(m_reportChoice, PrintJob(), Printer(), this)) {
        // A true result means the user wants to go on and print. trigger() does nothing on a
        // disabled action, so the states are brought up to date first. OnFilePrint then sets the
        // print mode back to 1.
        UpdateCommandStates();
        Command(ID_FILE_PRINT)->trigger();
    }
}

report::ReportSource CMainFrame::Selection() const {
    return printing::SourceOf(m_drawView->Folder(), m_reportChoice.m_printFiles,
                              m_settings.CodePage());
}

// Forgets the chosen files but keeps the rest of the choice, such as the number of reports on a
// page. The commands depend on m_bPrintReady, so callers update their states: FinishLoad does so
// itself, and after printing RunCommand does.
void CMainFrame::EndReportChoice() {
    m_reportChoice.m_printFiles.clear();
    m_reportChoice.m_bPrintReady = 0;
}

// Writes into the main pane, where the text stays until the next one. Notes sent with showMessage
// lie over it for a limited time only.
void CMainFrame::ShowStatus(const QString& text) {
    m_statusPanes[0]->setText(text);
}

namespace {

const QString kIsAnInput = QStringLiteral("%1 是所选的测试文件，不能被覆盖。");

// Only CannotCreate is worded as a failure to write; any other code counts as a failure to read.
// FinishSave has it the other way round, with writing as the default.
QString FailureText(const data::Error& error) {
    return error.code == data::ErrorCode::CannotCreate ? kCannotCreate : kCannotRead;
}

// An output written whole is a plain success; one that left files out says so with a warning.
qtcommon::MessageKind DoneKind(bool complete) {
    return complete ? qtcommon::MessageKind::Information : qtcommon::MessageKind::Warning;
}

// The files an export could not read, after a note, as people read their names: one a line, or
// on one line for the status bar; empty when it read them all. Long lists end with the count.
QString UnreadableNote(const std::vector<data::SkippedFile>& skipped, const std::string& codePage,
                       bool oneLine) {
    constexpr std::size_t kNamesShown = 10;
    if (skipped.empty())
        return {};
    QStringList names;
    for (std::size_t i = 0; i < skipped.size() && i < kNamesShown; ++i)
        names.append(QString::fromStdString(data::LocalNameText(skipped[i].name, codePage)));
    // With 12 unreadable files this lists ten names and then the total of 12, not the two left
    // over.
    if (skipped.size() > kNamesShown)
        names.append(QStringLiteral("……共 %1 个文件").arg(skipped.size()));
    return oneLine ? QStringLiteral("以下文件无法读取：") + names.join(QStringLiteral("、"))
                   : QStringLiteral("以下文件无法读取：\n") + names.join(QLatin1Char('\n'));
}

} // namespace

void CMainFrame::ShowInputRefusal(const std::string& input) {
    ShowMessage(
        kIsAnInput.arg(QString::fromStdString(data::LocalNameText(input, m_settings.CodePage()))));
}

// Checks the planned output files against the files the export reads, the open one included. True
// means there is a clash and the user has been told, so the caller must return before it writes
// anything.
bool CMainFrame::RefusedAsInput(std::span<const std::string> outputs,
                                const report::ReportSource& selection) {
    const std::vector<std::string> inputs =
        exports::ExportInputs(selection, LocalPath(m_drawView->FilePath()));
    const auto replaced = exports::FindReplacedInput(outputs, inputs);
    if (replaced)
        ShowInputRefusal(inputs[replaced->input]);
    return replaced.has_value();
}

void CMainFrame::OnMenuOnePic() {
    // The output name is derived from the open file's path, so there is no save dialog here and
    // the check below is what keeps an input from being overwritten.
    const std::string picture = exports::PicturePath(LocalPath(m_drawView->FilePath()));
    if (RefusedAsInput({&picture, 1}, Selection()))
        return;
    const QSize client = m_drawView->size();
    const auto saved =
        printing::SaveOnePicture(m_drawView->FilePath(), {client.width(), client.height()},
                                 m_settings.CodePage(), gfx::PrimaryScreenHeight());
    if (!saved) {
        ShowMessage(FailureText(saved.error()), QString::fromStdString(saved.error().detail));
        return;
    }
    ShowMessage(QStringLiteral("图片已保存至%1").arg(*saved), {}, DoneKind(true));
}

void CMainFrame::OnMenuBatchPic() {
    const QString folder = m_drawView->Folder();
    const report::ReportSource selection = Selection();
    const int perPage = m_reportChoice.m_nReportsPerPage;
    const int pages = report::PageCount(selection.files.size(), perPage);
    // All page names are checked before the first page is written, so a clash cannot stop the
    // batch halfway. The progress range below is at least 1, because Qt shows a range of 0 to 0 as
    // a busy indicator without an end.
    if (RefusedAsInput(exports::BatchPagePaths(selection.folder, pages), selection))
        return;
    // Long batches show their progress and can be stopped between pages.
    QProgressDialog progress(QStringLiteral("正在保存图片…"), QStringLiteral("取消"), 0,
                             std::max(pages, 1), this);
    progress.setWindowTitle(QStringLiteral("批量保存图片"));
    // The export runs on the GUI thread. For a modal progress dialog, setValue also processes
    // events, and this is how a click on the cancel button gets through between pages.
    progress.setWindowModality(Qt::WindowModal);
    // A batch that is expected to finish within half a second shows no dialog.
    progress.setMinimumDuration(500);
    const exports::BatchOutcome outcome = printing::SaveBatchPictures(
        selection, perPage, folder, gfx::PrimaryScreenHeight(), [&](int done, int total) {
            progress.setLabelText(
                QStringLiteral("正在保存图片：第 %1 页，共 %2 页").arg(done).arg(total));
            progress.setValue(done);
            // False tells the export to stop.
            return !progress.wasCanceled();
        });
    // Hides the dialog and stops its pending timer, so it cannot appear over the messages that
    // follow.
    progress.reset();
    if (outcome.failure) {
        ShowMessage(kCannotCreate, QString::fromStdString(outcome.failure->error.detail));
        return;
    }
    // A cancel was the user's own choice, so the status bar reports it without a box, together
    // with how many pages were already saved.
    if (outcome.cancelled) {
        ShowStatus(QStringLiteral("批量保存图片已取消：已保存 %1 页，共 %2 页")
                       .arg(outcome.written)
                       .arg(outcome.pages));
        return;
    }
    QString text = QStringLiteral("批量图片已保存至%1").arg(folder + QStringLiteral("/*.bmp"));
    const QString note = UnreadableNote(outcome.skipped, selection.codePage, false);
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    ShowMessage(text, {}, DoneKind(note.isEmpty()));
}

void CMainFrame::OnMenuExcel() {
    const ExportPrompt prompt{
        QStringLiteral("文件列表另存为"),
        {QStringLiteral("Excel 文件(*.xls)"), QStringLiteral("Excel 工作簿(*.xlsx)")},
        QStringLiteral("结果汇总表"),
        m_drawView->Folder()};
    const QString path = m_hooks.promptExport(this, prompt);
    if (path.isEmpty())
        return;
    const report::ReportSource selection = Selection();
    const std::string local = LocalPath(path);
    if (RefusedAsInput({&local, 1}, selection))
        return;
    const exports::SummaryRows summary =
        exports::CollectSummaryRows(selection.folder, selection.files, selection.codePage);
    // The extension of the chosen path decides the format, whatever its case: "A.XLSX" gives the
    // newer workbook. Every other name, one without an extension included, is written as xls.
    const data::Status written = path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                                     ? exports::WriteXlsxWorkbook(local, summary.rows)
                                     : exports::WriteXlsWorkbook(local, summary.rows);
    if (!written) {
        ShowMessage(QStringLiteral("数据写入到Excel出错了"),
                    QString::fromStdString(written.error().detail));
        return;
    }
    // A workbook without rows, or without some of the files, is not a plain success.
    QString text = QStringLiteral("Excel已保存至%1").arg(path);
    if (summary.rows.empty())
        text += QStringLiteral("\n工作簿中没有数据行：所选文件中没有可读取的已分析文件。");
    const QString note = UnreadableNote(summary.skipped, selection.codePage, false);
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    ShowMessage(text, {}, DoneKind(!summary.rows.empty() && note.isEmpty()));
}

// Runs on the GUI thread up to the start of the worker: it claims the marker, loads the library,
// asks for the output path, checks it against the inputs and then starts the thread. The library
// comes before the dialog, so nobody chooses a name for a report that cannot be made.
void CMainFrame::OnMenuWord() {
    // Only one report at a time; the worker clears the marker as its last step.
    if (m_bWordBusy.exchange(true)) {
        ShowMessage(QStringLiteral("Word文档正在生成中！"));
        return;
    }
    // This call holds the marker from here on. Each return before the thread starts has to release
    // it, or every later report would be refused as still running.
    const auto giveUp = [this] { m_bWordBusy = false; };
    const QString libraryPath = m_hooks.reportLibraryPath();
    const auto library = exports::ReportLibrary::Load(LocalPath(libraryPath));
    if (!library) {
        const QString name = QFileInfo(libraryPath).fileName();
        const QString text =
            library.error().code == data::ErrorCode::BadFormat
                ? QStringLiteral("%1 缺少入口点 %2，无法生成Word文档。重新安装程序可能会解决此问题")
                      .arg(name, QString::fromStdString(library.error().detail))
                : QStringLiteral("由于找不到%1,无法继续执行代码。重新安装程序可能会解决此问题")
                      .arg(name);
        m_hooks.message(nullptr, Message{text, libraryPath, QStringLiteral("系统错误")});
        giveUp();
        return;
    }
    const ExportPrompt prompt{QStringLiteral("文件列表另存为"),
                              {QStringLiteral("doc 文件(*.doc)")},
                              QStringLiteral("WORD文档汇总表"),
                              m_drawView->Folder()};
    const QString path = m_hooks.promptExport(this, prompt);
    // The job has its own copies of the selection, the page setting and the path, so a change to
    // the report choice while the worker runs does not affect it.
    exports::WordJob job{Selection(), m_reportChoice.m_nReportsPerPage, LocalPath(path)};
    if (path.isEmpty() || RefusedAsInput({&job.outputPath, 1}, job.selection)) {
        giveUp();
        return;
    }
    // Read here, on the GUI thread, and passed to the worker as a plain number.
    const int screenHeight = gfx::PrimaryScreenHeight();
    WaitForWordReport(); // the previous worker has cleared the marker; reap its thread
    // Ended by a signal while the document is written, the program leaves no temporary one.
    data::RemovePendingFilesOnTermination();
    ShowStatus(QStringLiteral("正在生成Word文档…"));
    // The job is moved and the library copied into the lambda, so both live as long as the thread
    // needs them. Only the frame is shared, and its destructor waits for the worker. The join
    // above is needed as well: assigning to a std::thread that is still joinable terminates the
    // program.
    m_wordWorker = std::thread([this, job = std::move(job), calls = *library, screenHeight] {
        RunWordWorker(job, calls, screenHeight);
    });
}

// The body of the worker thread. Widgets may be used on the GUI thread only, so every text for the
// status bar is passed through post; the canvas is local to this call.
void CMainFrame::RunWordWorker(const exports::WordJob& job, const exports::ReportLibrary& library,
                               int screenHeight) {
    gfx::ImageCanvas canvas(screenHeight);
    const auto post = [this](std::function<void()> f) {
        // A queued call runs later in the frame's own thread. Those still waiting when the frame
        // is destroyed are discarded by Qt.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    };
    const exports::WordOutcome outcome =
        exports::RunWordReport(job, library.Calls(), canvas, [&](const exports::WordProgress& p) {
            using Phase = exports::WordProgress::Phase;
            QString text;
            if (p.phase == Phase::Rows)
                text = QStringLiteral("正在生成Word文档：汇总表 %1/%2").arg(p.done).arg(p.total);
            else if (p.phase == Phase::Pages)
                text = QStringLiteral("正在生成Word文档：第 %1/%2 页").arg(p.done).arg(p.total);
            else if (p.phase == Phase::Writing)
                text = QStringLiteral("正在写入Word文档…");
            // A phase not named above leaves the text empty, and the pane then keeps what it
            // shows.
            if (!text.isEmpty())
                post([this, text] { ShowStatus(text); });
        });
    const QString path = QString::fromStdString(job.outputPath);
    const bool written = outcome.written.ok();
    QString done = QStringLiteral("Word文档已生成：%1").arg(path);
    if (outcome.rows == 0)
        done += QStringLiteral("，其中没有已分析的文件");
    // The note is asked for on one line, since it ends up in the status bar.
    const QString note = UnreadableNote(outcome.skipped, job.selection.codePage, true);
    if (!note.isEmpty())
        done += QStringLiteral("；") + note;
    const QString reason =
        written ? QString() : QString::fromStdString(outcome.written.error().detail);
    // Released before the final post, so that a receiver of wordReportFinished can start the next
    // report straight away. That report then joins this thread, which has no more than the post
    // left to do.
    m_bWordBusy = false;
    // The lambda holds copies, because this function's locals are gone by the time it runs.
    post([this, path, written, done, reason] {
        ShowStatus(written ? done : QStringLiteral("Word文档生成失败：%1 %2").arg(path, reason));
        emit wordReportFinished(written);
    });
}

// The command ids double as the values for the display mode.
void CMainFrame::OnMenuDraw() {
    m_drawView->SetDisplayMode(ID_MENU_DRAW);
}

void CMainFrame::OnMenuList() {
    m_drawView->SetDisplayMode(ID_MENU_LIST);
}

void CMainFrame::OnMenuCompress() {
    m_drawView->CompressTime();
}

void CMainFrame::OnMenuExpand() {
    m_drawView->ExpandTime();
}

// The view reads the same displayState, so flipping the flag and repainting is all that is needed;
// the two fill commands and the amplification work alike.
void CMainFrame::OnMenuFillTop() {
    ToggleFillUpper(displayState);
    m_drawView->RepaintAll();
}

void CMainFrame::OnMenuFillDown() {
    ToggleFillLower(displayState);
    m_drawView->RepaintAll();
}

void CMainFrame::OnMenuExpAmplify() {
    // The check mark on the button is not set here: UpdateCommandStates copies it from this flag
    // after the handler.
    displayState.expAmplify = !displayState.expAmplify;
    m_drawView->RepaintAll();
}

void CMainFrame::OnContact() {
    // Trimmed first, since strict parsing would not accept blanks around the address.
    const QString address = m_settings.ContactUrl().trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The address comes from the settings and may be any text. Only http or https with a host is
    // passed on; a bare host name without a scheme is refused, and the message shows the text as
    // it was read.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        ShowMessage(QStringLiteral("联系地址无效：只能打开 http 或 https 网址。"), address);
        return;
    }
    if (!m_hooks.openUrl(url))
        ShowMessage(QStringLiteral("无法打开网址 %1，请在浏览器中打开。").arg(address));
}

void CMainFrame::OnAppAbout() {
    m_hooks.about(this);
}

void CMainFrame::OnAppExit() {
    // Goes through closeEvent, so leaving by command asks about unsaved work just as closing the
    // window does.
    close();
}

void CMainFrame::OnNextPane() {
    QWidget* tree = TreeView();
    QWidget* focus = QApplication::focusWidget();
    // The focus usually sits on a widget inside the tree pane, hence the ancestor test. With the
    // focus in the view, on the ribbon or nowhere, the keys go to the tree.
    const bool inTree = focus && (focus == tree || tree->isAncestorOf(focus));
    if (inTree) {
        FocusSelectedView();
    } else {
        TreeView()->Tree()->setFocus(Qt::OtherFocusReason);
    }
}

void CMainFrame::OnPrevPane() {
    OnNextPane(); // two panes: the previous one is the next one
}

} // namespace tarvell::app
