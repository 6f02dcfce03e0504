#pragma once

#include "app/FileRules.h"
#include "app/FrameHooks.h"
#include "data/FileData.h"
#include "export/WordReport.h"
#include "plot/DisplayState.h"
#include "plot/ViewLogic.h"
#include "printing/ReportPrinter.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QPrinter;

namespace tarvell::view {
class DrawView;
}
namespace tarvell::browser {
class MyLeftPane;
class MyLeftTreeView;
} // namespace tarvell::browser

namespace tarvell::app {

class AppSettings;
class MyRibbonBar;
class MySplitterWnd;

// The main window: ribbon, status bar, file browser dock, the analysis pane over an empty pane,
// the command table, and the ways a measurement file becomes the current one.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(AppSettings& settings, FrameHooks hooks, QWidget* parent = nullptr);
    ~CMainFrame() override;

    plot::DisplayState displayState; // the views' shared state and m_bFileLoaded
    std::int32_t splitterReady = 0;
    printing::ReportChoice m_reportChoice; // changed by the print settings, read by the jobs
    std::int32_t m_bPrintMode = 0;         // the last job started: 1 a print, 0 a preview

    FrameHooks& Hooks() { return m_hooks; }
    view::DrawView* Draw() const { return m_drawView; }
    browser::MyLeftPane* LeftPane() const { return m_leftPane; }
    browser::MyLeftTreeView* TreeView() const;
    MyRibbonBar* RibbonBar() const { return m_ribbonBar; }
    MySplitterWnd* Splitter() const { return m_splitter.get(); }
    QAction* Command(std::int32_t id) const { return m_commands.value(id, nullptr); }
    // The eight status panes: the main one, then project, file, samples, interval, high-pass,
    // low-pass, date.
    QStringList StatusTexts() const;

    // Shows the window maximised, whatever was asked.
    void ActivateFrame();

    // The three ways a file becomes current; each leaves everything as it was when it fails.
    void OnFileOpen();
    bool OpenDocumentFile(const QString& path); // false: none (the recent entry is dropped)
    // Files or folders dropped on the window: the first .pt file or folder among them opens (a
    // folder by its first readable file in the list's order) after the unsaved-work question;
    // anything else is refused with a note in the status bar.
    void OnDropFiles(const QList<QUrl>& urls);
    void OnTreeFileClicked(const QString& path);
    void OnRecentFile(const QString& path);
    void OnFileSave();
    // A file renamed or deleted in the browser: the current path and the recent list follow.
    void OnBrowserFileRenamed(const QString& oldPath, const QString& newPath);
    void OnBrowserFileDeleted(const QString& path);

    // Re-evaluates every command's update rule.
    void UpdateCommandStates();
    void RefreshStatusBar();

    // Waits for a running Word report to end.
    void WaitForWordReport();

    // At start: offers back the analysis the last run left unsaved (the recovery journal) when
    // its file still holds the same recording. 是 opens the file with that analysis as unsaved
    // work; 否 drops the journal. True when an analysis was put back.
    bool OfferRecovery();
    // The program ends now (a signal, a logout): the window closes without a question, and the
    // journal keeps the unsaved analysis for the next start.
    void EndWithoutQuestion();

protected:
    // Asks about unsaved analysis first; 取消 keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    // Page Up and Page Down belong to the next/previous commands, also in the tree.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files and folders from a file manager; see OnDropFiles.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    // The first paint of the analysis pane after a file was loaded.
    void loadedFilePainted();
    // The Word report worker ended: written, failed or given up.
    void wordReportFinished(bool written);

private:
    QAction* AddCommand(std::int32_t id, const QString& text, const QString& description,
                        const QKeySequence& shortcut, void (CMainFrame::*handler)());
    void BuildCommands();
    void BuildRibbon();
    void BuildStatusBar();
    void BuildLeftPane();
    void BuildClient();

    void RunCommand(void (CMainFrame::*handler)());
    // A message box; a warning unless it reports something done.
    void ShowMessage(const QString& text, const QString& detail = {},
                     qtcommon::MessageKind kind = qtcommon::MessageKind::Warning);
    // The shared checks and the load into the current record, with the message on failure.
    bool LoadRecord(const QString& path);
    // The same without a message: why the file could not be read.
    data::Status ReadRecord(const QString& path);
    // After a file of the list was loaded: highlight, views, title and the recent list.
    void FinishListedLoad(const QString& path);
    void FinishLoad(const QString& path, const QString& folder);
    // After a file outside the list was loaded: its folder in the browser, the views, the recent
    // list and the keys.
    void FinishOpen(const QString& path, const QString& folder);
    // The first file of `folder`'s list that loads, with a note on those passed over.
    void OpenFirstListed(const QString& folder);
    void ShowBrowserFolder(const QString& folder, const QString& path);
    // The file's name, after a "*" while its analysis is not saved.
    void ShowFileTitle(const QString& path);
    // Before the open file is replaced or the window closes: asks whether to save an analysis
    // that is not saved. False when the user cancelled, or chose to save and the save did not
    // happen.
    bool SaveModified();
    // What keeps the selected channel's analysis from being a result; none when it is one.
    std::optional<plot::SaveProblem> SelectedSaveProblem() const;
    // The save command; true when the analysis was written. Asks first when the selected
    // channel's analysis is no result (SelectedSaveProblem).
    bool SaveAnalysis();
    // Writes the analysis into `dest`, chosen in the save dialog.
    bool WriteAnalysis(const QString& dest);
    // Writes the analysis into the open file itself, provided (under the file's lock) it still
    // holds the recording that was loaded; otherwise the save dialog.
    bool WriteIntoSource();
    // The record from memory, analysis patched in, to where the save dialog says; `note` (may
    // be empty) goes to the status bar first.
    bool SaveFromMemory(const QString& note);
    // After a write: the message on failure; the history, the journal, the list and the title.
    bool FinishSave(const data::Status& saved, const QString& dest);
    // Whether `path` names the open file's own path, by any spelling.
    bool IsSourcePath(const QString& path) const;
    // The open file was deleted or moved, or another test was found in its place: only its
    // bytes in memory are left.
    bool SourceGone() const;
    // The recovery journal follows the analysis: written while it is unsaved, removed once not.
    void UpdateJournal();
    void DropJournal();
    // Whether 保存并下一个 may write into the files of `folder`: asked once per folder and run.
    bool MayWriteInto(const QString& folder);
    void OnSaveNext();
    void RefreshRecentList();
    QString AskSavePath(const QString& suggested);
    // The open file's folder and name, where the save dialog opens.
    QString SuggestedSavePath() const;

    void OnFileNew() {}
    void OnEditUndo();
    void OnEditRedo();
    // Opens the file `step` rows away in the browser's list as a click on it would, passing over
    // files that cannot be read; then the keys go to the selected view.
    void OpenListedNeighbour(int step);
    void FocusSelectedView();
    // Reads the list again (the marks of saved files); the keys stay where they are.
    void RefreshListing();
    void OnPrevFile() { OpenListedNeighbour(-1); }
    void OnNextFile() { OpenListedNeighbour(1); }
    void OnMenuDraw();
    void OnMenuList();
    void OnMenuCompress();
    void OnMenuExpand();
    void OnMenuFillTop();
    void OnMenuFillDown();
    void OnMenuExpAmplify();
    void OnContact();
    void OnAppAbout();
    void OnAppExit();
    void OnNextPane();
    void OnPrevPane();
    void OnFilePrintSetup();
    void OnFilePrint();
    void OnFilePrintPreview();
    printing::PrintContext PrintJob();
    // The application's printer, made at the first job.
    QPrinter& Printer();
    void OnMenuOnePic();
    void OnMenuBatchPic();
    void OnMenuExcel();
    void OnMenuWord();
    // The files of the report selection in the current folder, as local file names.
    report::ReportSource Selection() const;
    // Whether one of `outputs` is a file of `selection` or the open file, by any name; then says
    // which (ShowInputRefusal) and nothing may be written.
    bool RefusedAsInput(std::span<const std::string> outputs,
                        const report::ReportSource& selection);
    void ShowInputRefusal(const std::string& input);
    // Print, preview and the exports are disabled until the print settings choose again.
    void EndReportChoice();
    // Runs on the Word report's own thread; reports back through the event loop.
    void RunWordWorker(const exports::WordJob& job, const exports::ReportLibrary& library,
                       int screenHeight);
    void ShowStatus(const QString& text);

    AppSettings& m_settings;
    FrameHooks m_hooks;
    QHash<std::int32_t, QAction*> m_commands;
    MyRibbonBar* m_ribbonBar = nullptr;
    std::array<QLabel*, 1 + kStatusFields> m_statusPanes{};
    browser::MyLeftPane* m_leftPane = nullptr;
    // Owned here so the views go before displayState, which they read.
    std::unique_ptr<MySplitterWnd> m_splitter;
    view::DrawView* m_drawView = nullptr;
    bool m_awaitingLoadedPaint = false;
    // The current file was deleted in the browser, or a save found another test in its place:
    // its path may name another file.
    bool m_bSourceGone = false;
    // Where the unsaved analysis is kept; empty when there is no state folder.
    std::string m_journalPath;
    // Set by EndWithoutQuestion; a later change means the user is back (a logout was cancelled).
    bool m_bEnding = false;
    // The bytes the open file was loaded from.
    std::vector<std::uint8_t> m_curImage;
    // Per folder, whether 保存并下一个 may write into its files; for this run only.
    QHash<QString, bool> m_writeIntoFolder;
    // The application's printer, kept between jobs; every job sets A4, portrait, 600 dpi.
    std::unique_ptr<QPrinter> m_printer;
    // Set while a Word report is being written; cleared by the worker as its last step.
    std::atomic<bool> m_bWordBusy{false};
    std::thread m_wordWorker;
};

} // namespace tarvell::app
