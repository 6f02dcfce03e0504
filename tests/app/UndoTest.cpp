#include "AppFixture.h"

#include "app/MyRibbonBar.h"
#include "plot/AnalysisHistory.h"
#include "view/ParamDialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>

#include <cmath>
#include <functional>
#include <optional>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

const QString kSaveFirst = QStringLiteral("分析结果尚未保存，是否保存？");

// A ringing trace on every channel, so markers, peak marks and the filter change what the
// views show.
PtBuilder Ringing() {
    PtBuilder b;
    b.deviceWaveSpeed = 4000;
    for (auto& channel : b.samples) {
        channel.resize(1024);
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<std::int16_t>(1200.0 * std::sin(0.3 * static_cast<double>(i)) *
                                                   std::exp(-static_cast<double>(i) / 300.0));
    }
    return b;
}

// The analysis and what the views work out from it: what an undo has to put back.
struct Seen {
    plot::AnalysisSnapshot analysis;
    std::array<std::array<float, 3>, 3> lengths{}; // total, exposed, depth per view
    std::array<std::array<std::int32_t, 2>, 3> times{};
    std::array<std::vector<std::int32_t>, 3> peakMarks;
    std::array<std::array<std::int16_t, plot::kDisplaySlots>, 3> shown{};
    bool operator==(const Seen&) const = default;
};

class UndoTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        a = Write(QStringLiteral("a.pt"), Ringing());
        b = Write(QStringLiteral("b.pt"), Ringing());
    }

    Seen Now() {
        Seen s;
        s.analysis = plot::TakeSnapshot(Draw().Views(), Draw().CurData());
        for (std::size_t c = 0; c < 3; ++c) {
            const plot::MyViewState& v = View(static_cast<int>(c)).State();
            s.lengths[c] = {v.totalLength, v.exposedLength, v.embeddedDepth};
            s.times[c] = {v.topTime, v.bottomTime};
            if (v.topSet != 0) // drawn only with the top marker
                s.peakMarks[c] = v.peakMarks;
            s.shown[c] = v.displaySamples;
        }
        return s;
    }
    // Every view shows exactly what a full repaint of its state draws.
    void ExpectViewsUpToDate() {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(View(c).OverlayLayer(), View(c).RenderFull()) << "view " << c;
    }
    void Key(int c, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(&View(c), key, mods);
        Paint();
    }
    void Undo() { Key(1, Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Key(1, Qt::Key_Y, Qt::ControlModifier); }
    // The parameter dialogs of every view take `text` and OK.
    void AnswerDialogs(const QString& text) {
        for (int c = 0; c < 3; ++c)
            View(c).dialogRunner = [text](QDialog& dialog) {
                static_cast<view::ParamDialog&>(dialog).Edit()->setText(text);
                dialog.accept();
                return dialog.result();
            };
    }
    void PlaceTopAndBottom() {
        ClickView(1, 10);
        ClickView(1, 60);
        Menu(1, view::ID_MENU_TOP);
        ClickView(1, 300);
        Menu(1, view::ID_MENU_BOTTOM);
    }
    bool Unsaved() const { return frame->windowTitle().startsWith(QLatin1Char('*')); }

    QString a;
    QString b;
};

TEST_F(UndoTest, EveryKindOfChangeIsUndoneAndRedone) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"top marker from the menu",
         [&] {
             ClickView(1, 10);
             ClickView(1, 60);
         },
         [&] { Menu(1, view::ID_MENU_TOP); }},
        {"bottom marker from the menu",
         [&] {
             ClickView(1, 10);
             ClickView(1, 60);
             Menu(1, view::ID_MENU_TOP);
             ClickView(1, 300);
         },
         [&] { Menu(1, view::ID_MENU_BOTTOM); }},
        {"exposed marker moved from the menu",
         [&] {
             PlaceTopAndBottom();
             ClickView(1, 120);
         },
         [&] { Menu(1, view::ID_MENU_OUT); }},
        {"clear with Space", [&] { PlaceTopAndBottom(); }, [&] { Key(1, Qt::Key_Space); }},
        {"amplitude with the Up key", {}, [&] { Key(1, Qt::Key_Up); }},
        {"amplitude with the Down key", {}, [&] { Key(1, Qt::Key_Down); }},
        {"amplitude from its dialog", [&] { AnswerDialogs(QStringLiteral("900")); },
         [&] { Menu(1, view::ID_MENU_AMPLITUDE); }},
        {"filter from its dialog, key B", [&] { AnswerDialogs(QStringLiteral("800")); },
         [&] { Key(1, Qt::Key_B); }},
        {"wave speed from its dialog",
         [&] {
             PlaceTopAndBottom();
             AnswerDialogs(QStringLiteral("3000"));
         },
         [&] { Menu(1, view::ID_MENU_SPEED); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(a);
        if (c.prepare)
            c.prepare();
        const Seen before = Now();
        c.change();
        const Seen after = Now();
        ASSERT_FALSE(after == before) << "the change changes nothing";
        EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
        EXPECT_FALSE(Enabled(ID_EDIT_REDO));

        Undo();
        EXPECT_TRUE(Now() == before);
        EXPECT_TRUE(Enabled(ID_EDIT_REDO));
        ExpectViewsUpToDate();
        Redo();
        EXPECT_TRUE(Now() == after);
        EXPECT_FALSE(Enabled(ID_EDIT_REDO));
        ExpectViewsUpToDate();
    }
}

// The "*" follows the difference from the loaded or saved analysis, not the number of steps;
// a save moves the saved state and is not itself undone; a load starts afresh.
TEST_F(UndoTest, TheTitleMarksUnsavedWorkAndASaveIsNotUndone) {
    const auto amplitude = [&] { return View(1).State().amplitudeFullScale; };
    Open(a);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("a.pt - Veltrin"));
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));

    Key(1, Qt::Key_Up);
    Key(1, Qt::Key_Up);
    EXPECT_EQ(amplitude(), 1500);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("*a.pt - Veltrin"));
    Undo();
    Undo();
    EXPECT_EQ(amplitude(), 1700);
    EXPECT_FALSE(Unsaved());
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    Undo(); // nothing left to undo
    EXPECT_EQ(amplitude(), 1700);

    // Each of the platform's redo keys redoes, as Ctrl+Y does.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo)) {
        SCOPED_TRACE(key.toString().toStdString());
        QTest::keySequence(&View(1), key);
        Paint();
        EXPECT_EQ(amplitude(), 1600);
        Undo();
    }
    Redo();
    EXPECT_TRUE(Unsaved());
    // Back to the loaded amplitude by a new step: nothing unsaved, and the redo step is gone.
    Key(1, Qt::Key_Down);
    EXPECT_EQ(amplitude(), 1700);
    EXPECT_FALSE(Unsaved());
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));

    Key(1, Qt::Key_Up);
    EXPECT_TRUE(Unsaved());
    answers.savePaths = {dir.filePath(QStringLiteral("copy.pt"))};
    answers.questions = {true}; // saved although it has no markers
    Key(1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("copy.pt"))));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("a.pt - Veltrin"));
    EXPECT_EQ(amplitude(), 1600);
    Undo();
    EXPECT_EQ(amplitude(), 1700);
    EXPECT_TRUE(Unsaved()) << "the saved analysis is the one with 1600";
    Redo();
    EXPECT_FALSE(Unsaved());

    // Nothing unsaved, so no question; the next file has a history of its own.
    Open(b);
    EXPECT_TRUE(answers.saveChoiceTexts.isEmpty());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("b.pt - Veltrin"));
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
}

// Every way of leaving a file with unsaved work asks once; each answer does what it says, and
// where the file stays, it stays exactly as it was, with its history.
TEST_F(UndoTest, LeavingUnsavedWorkAsksFirst) {
    Open(b); // in the recent list
    const QString copy = dir.filePath(QStringLiteral("copy.pt"));
    struct Way {
        const char* name;
        std::function<bool()> leave; // true when the file was left or the window may close
    };
    const auto leftForB = [&] { return Draw().FilePath() == b; };
    const Way ways[] = {
        {"open dialog",
         [&] {
             answers.openPaths = {b};
             Trigger(ID_FILE_OPEN);
             Paint();
             return leftForB();
         }},
        {"tree click",
         [&] {
             ClickLabel(QStringLiteral("b.pt"));
             return leftForB();
         }},
        {"next file",
         [&] {
             Key(1, Qt::Key_PageDown);
             return leftForB();
         }},
        {"recent list",
         [&] {
             for (QAction* entry : frame->RibbonBar()->RecentActions())
                 if (entry->data().toString() == b)
                     entry->trigger();
             Paint();
             return leftForB();
         }},
        {"closing the window",
         [&] {
             QCloseEvent close;
             QApplication::sendEvent(frame.get(), &close);
             return close.isAccepted();
         }},
    };
    struct Answer {
        const char* name;
        SaveChoice choice;
        QString savePath; // the save dialog's answer; empty: cancelled
        bool leaves;
        QStringList messages;
    };
    const Answer answerTable[] = {
        {"保存", SaveChoice::Save, copy, true, {}},
        {"保存, save dialog cancelled", SaveChoice::Save, {}, false, {}},
        {"保存, the save fails",
         SaveChoice::Save,
         dir.filePath(QStringLiteral("no-such-folder/copy.pt")),
         false,
         {QStringLiteral("无法创建文件")}},
        {"不保存", SaveChoice::Discard, {}, true, {}},
        {"取消", SaveChoice::Cancel, {}, false, {}},
    };
    for (const Way& way : ways) {
        for (const Answer& answer : answerTable) {
            SCOPED_TRACE(std::string(way.name) + ": " + answer.name);
            Open(a);
            Key(1, Qt::Key_Up);
            ASSERT_TRUE(Unsaved());
            QFile::remove(copy);
            answers.saveChoiceTexts.clear();
            answers.messages.clear();
            answers.saveChoices = {answer.choice};
            answers.questions = {true}; // 保存 although the file has no markers
            answers.savePaths.clear();
            if (!answer.savePath.isEmpty())
                answers.savePaths.append(answer.savePath);

            EXPECT_EQ(way.leave(), answer.leaves);
            EXPECT_EQ(answers.saveChoiceTexts, QStringList{kSaveFirst});
            EXPECT_EQ(answers.messages, answer.messages);
            EXPECT_EQ(QFileInfo::exists(copy), answer.savePath == copy);
            if (answer.leaves)
                continue;
            EXPECT_EQ(Draw().FilePath(), a);
            EXPECT_EQ(Tree().Tree()->currentIndex().data().toString(), QStringLiteral("a.pt"));
            EXPECT_EQ(View(1).State().amplitudeFullScale, 1600);
            EXPECT_TRUE(Unsaved());
            EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
        }
    }
}

} // namespace
} // namespace tarvell::app::test
