#pragma once

#include "app/AppSettings.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "app/FrameHooks.h"
#include "browserqt/MyLeftTreeView.h"
#include "browserqt/MyTreeCtrl.h"
#include "support/PtBuilder.h"
#include "view/DrawView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

namespace tarvell::app::test {

// The bytes of a file as they are on disk; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A valid measurement file whose file text tells it apart.
inline tarvell::test::PtBuilder Named(const std::string& fileText) {
    tarvell::test::PtBuilder b;
    b.fileText = fileText;
    return b;
}

// Scripted answers to everything the frame asks, and a record of what it showed.
struct Answers {
    QStringList messages; // the fixed texts, in order
    QStringList details;
    QStringList openPaths;   // answers of the open dialog, taken in order; empty = cancel
    QStringList openFolders; // where the open dialog started
    QStringList savePaths;   // answers of the save dialog
    QStringList saveSuggestions;
    QList<bool> questions;
    QStringList questionTexts;
    QList<bool> confirms; // answers of the questions whose default is 是; none left answers 否
    QStringList confirmTexts;
    // Answers to "save the analysis first?", taken in order; none left answers 不保存.
    QList<SaveChoice> saveChoices;
    QStringList saveChoiceTexts;
    // Answers to "take back the analysis the last run left unsaved?"; none left answers 否.
    QList<bool> recoveries;
    QStringList recoveryTexts;
    QList<QUrl> urls;
    int abouts = 0;
    QList<ExportPrompt> exportPrompts;
    QStringList exportPaths; // answers of the export save dialog
};

inline FrameHooks Answering(Answers& a) {
    FrameHooks hooks;
    hooks.message = [&a](QWidget*, const Message& m) {
        a.messages.append(m.text);
        a.details.append(m.detail);
    };
    hooks.question = [&a](QWidget*, const Message& m) {
        a.questionTexts.append(m.text);
        return a.questions.isEmpty() ? false : a.questions.takeFirst();
    };
    hooks.confirm = [&a](QWidget*, const Message& m) {
        a.confirmTexts.append(m.text);
        return a.confirms.isEmpty() ? false : a.confirms.takeFirst();
    };
    hooks.recover = [&a](QWidget*, const Message& m) {
        a.recoveryTexts.append(m.text);
        return a.recoveries.isEmpty() ? false : a.recoveries.takeFirst();
    };
    hooks.askSave = [&a](QWidget*, const Message& m) {
        a.saveChoiceTexts.append(m.text);
        return a.saveChoices.isEmpty() ? SaveChoice::Discard : a.saveChoices.takeFirst();
    };
    hooks.promptOpen = [&a](QWidget*, const QString& folder) {
        a.openFolders.append(folder);
        return a.openPaths.isEmpty() ? QString() : a.openPaths.takeFirst();
    };
    hooks.promptSave = [&a](QWidget*, const QString& suggested) {
        a.saveSuggestions.append(suggested);
        return a.savePaths.isEmpty() ? QString() : a.savePaths.takeFirst();
    };
    hooks.openUrl = [&a](const QUrl& url) {
        a.urls.append(url);
        return true;
    };
    hooks.about = [&a](QWidget*) { ++a.abouts; };
    hooks.promptExport = [&a](QWidget*, const ExportPrompt& prompt) {
        a.exportPrompts.append(prompt);
        return a.exportPaths.isEmpty() ? QString() : a.exportPaths.takeFirst();
    };
    return hooks;
}

// A main frame with its own settings file, a folder of measurement files and scripted answers.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings.ini")));
        frame = std::make_unique<CMainFrame>(*settings, Answering(answers));
        frame->ActivateFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QDir(dir.path()).mkpath(QStringLiteral("site"));
    }

    // Writes a measurement file into the folder "site" and returns its full path.
    QString Write(const QString& name, const tarvell::test::PtBuilder& file = {}) {
        const QString path = dir.filePath(QStringLiteral("site/") + name);
        file.WriteTo(QFile::encodeName(path).toStdString());
        return path;
    }
    QString WriteEmpty(const QString& name) {
        const QString path = dir.filePath(QStringLiteral("site/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    void Trigger(std::int32_t id) { frame->Command(id)->trigger(); }
    bool Enabled(std::int32_t id) const { return frame->Command(id)->isEnabled(); }
    void Open(const QString& path) {
        answers.openPaths.append(path);
        Trigger(ID_FILE_OPEN);
        Paint();
    }
    // Paints the analysis pane now, as the event loop would.
    void Paint() {
        QApplication::processEvents();
        frame->Draw()->repaint();
    }
    view::DrawView& Draw() { return *frame->Draw(); }
    browser::MyLeftTreeView& Tree() { return *frame->TreeView(); }
    view::MyView& View(int c) { return *Draw().View(c); }

    // Clicks view c at client x, as a user does: press, release.
    void ClickView(int c, int x) {
        QTest::mouseClick(&View(c), Qt::LeftButton, {}, QPoint(x + 1, 41));
        Paint();
    }
    // Right-clicks view c and chooses the command `id` of its menu.
    void Menu(int c, int id) {
        View(c).menuRunner = [id](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->data().toInt() == id)
                    return a;
            return nullptr;
        };
        QTest::mouseClick(&View(c), Qt::RightButton, {}, QPoint(6, 41));
        Paint();
    }
    void ClickLabel(const QString& name) {
        browser::MyTreeCtrl* tree = Tree().Tree();
        const QModelIndex index = tree->Model()->FileIndex(tree->Model()->FindFile(name));
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->LabelRect(index).center());
        Paint();
    }

    QTemporaryDir dir;
    Answers answers;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace tarvell::app::test
