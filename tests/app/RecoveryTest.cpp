#include "AppFixture.h"

#include "app/CTarvellApp.h"
#include "app/RecoveryJournal.h"
#include "data/FileData.h"

#include <QFileInfo>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Each test keeps its journal in a state folder of its own.
class StateFolder {
public:
    StateFolder() : previous_(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path()));
    }
    ~StateFolder() { qputenv("XDG_STATE_HOME", previous_); }
    std::string Journal() const { return JournalPath(Local(dir_.path()).c_str(), nullptr); }
    bool HasJournal() const { return QFileInfo::exists(QFile::decodeName(Journal().c_str())); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

class RecoveryTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PtBuilder b;
        b.fileText = "P4";
        p4 = Write(QStringLiteral("P4.pt"), b);
        original = FileBytes(p4);
    }

    // As a crash or a signal leaves things: the window goes without closing or asking; then
    // the program starts again with the same state folder.
    void Restart() {
        frame.reset();
        frame = std::make_unique<CMainFrame>(*settings, Answering(answers));
        frame->ActivateFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // The top marker of channel 0 at a click, and channel 1's full scale one step smaller.
    void Analyse() {
        ClickView(0, 20);
        QTest::keyClick(&View(0), Qt::Key_T);
        ClickView(0, 400);
        QTest::keyClick(&View(0), Qt::Key_D);
        ClickView(0, 100);
        QTest::keyClick(&View(0), Qt::Key_W);
        QTest::keyClick(&View(1), Qt::Key_Up);
        Paint();
        ASSERT_TRUE(Draw().Modified());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(frame.get(), key, modifiers);
        Paint();
    }
    data::Result<RecoveryJournal> Journal() const { return ReadJournal(state.Journal()); }

    StateFolder state;
    QString p4;
    QByteArray original;
};

void ExpectAnalysis(const data::AnalysisBlock& got, const data::AnalysisBlock& expected) {
    EXPECT_EQ(got.channels, expected.channels);
    EXPECT_EQ(got.selectedChannel, expected.selectedChannel);
    EXPECT_EQ(got.waveSpeed, expected.waveSpeed);
}

// Written at each change while the analysis is unsaved, as the save would write it; gone once
// nothing is unsaved (undone, saved, discarded); kept when the user cancels, and when the
// program ends without a question.
TEST_F(RecoveryTest, TheJournalFollowsTheUnsavedAnalysis) {
    Open(p4);
    EXPECT_FALSE(state.HasJournal());
    Analyse();
    auto journal = Journal();
    ASSERT_TRUE(journal) << journal.error().detail;
    EXPECT_EQ(journal->path, Local(p4));
    const auto image = data::ReadPtImage(Local(p4));
    ASSERT_TRUE(image);
    EXPECT_EQ(journal->recording, RecordingIdentity(*image));
    ExpectAnalysis(journal->analysis, Draw().CollectAnalysis());
    EXPECT_EQ(journal->analysis.channels[1].amplitudeFullScale, 1600);

    Key(Qt::Key_Z);
    EXPECT_EQ(Journal()->analysis.channels[1].amplitudeFullScale, 1700) << "each change";
    for (int step = 0; step < 3; ++step) // the ground line, the bottom, the top
        Key(Qt::Key_Z);
    EXPECT_FALSE(state.HasJournal()) << "undone back to the file's analysis";
    Key(Qt::Key_Y);
    EXPECT_TRUE(state.HasJournal());
    for (int step = 0; step < 3; ++step)
        Key(Qt::Key_Y);

    answers.savePaths = {p4};
    answers.questions = {true}; // replace P4.pt
    Key(Qt::Key_S);
    EXPECT_FALSE(Draw().Modified());
    EXPECT_FALSE(state.HasJournal()) << "saved";

    const QString p5 = Write(QStringLiteral("P5.pt"));
    Analyse();
    answers.saveChoices = {SaveChoice::Discard};
    Open(p5);
    EXPECT_FALSE(state.HasJournal()) << "discarded";

    Analyse();
    answers.saveChoices = {SaveChoice::Cancel};
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(state.HasJournal()) << "cancelled";
    const qsizetype asked = answers.saveChoiceTexts.size();
    frame->EndWithoutQuestion();
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(answers.saveChoiceTexts.size(), asked) << "no question when the program must end";
    EXPECT_EQ(Journal()->path, Local(p5));
}

// 是: the file opens with the analysis as the last run left it, unsaved ("*"), one undo step
// away from the file's own; the file itself is not written.
TEST_F(RecoveryTest, TakenBackTheAnalysisIsOpenAndUnsaved) {
    Open(p4);
    Analyse();
    const data::AnalysisBlock left = Draw().CollectAnalysis();
    Restart();
    EXPECT_EQ(frame->displayState.m_bFileLoaded, 0);

    answers.recoveries = {true};
    EXPECT_TRUE(frame->OfferRecovery());
    Paint();
    EXPECT_EQ(answers.recoveryTexts,
              QStringList{QStringLiteral("上次未保存的分析：P4.pt，是否恢复？")});
    EXPECT_EQ(Draw().FilePath(), p4);
    ExpectAnalysis(Draw().CollectAnalysis(), left);
    EXPECT_EQ(View(0).State().topSet, 1);
    EXPECT_TRUE(Draw().Modified());
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("*P4.pt")))
        << frame->windowTitle().toStdString();
    EXPECT_EQ(FileBytes(p4), original);
    EXPECT_TRUE(state.HasJournal());

    Key(Qt::Key_Z);
    EXPECT_FALSE(Draw().Modified());
    EXPECT_EQ(Draw().CollectAnalysis().channels[1].amplitudeFullScale, 1700);
}

// 否 drops the journal; a file that no longer holds the recording (another test copied under
// its name, or gone) is not offered, and nothing opens.
TEST_F(RecoveryTest, DeclinedOrAnotherRecordingNothingComesBack) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool asked;
    };
    const Case cases[] = {
        {"declined", [] {}, true},
        {"another test copied over the file",
         [this] {
             PtBuilder other;
             other.fileText = "other";
             Write(QStringLiteral("P4.pt"), other);
         },
         false},
        {"the file removed", [this] { QFile::remove(p4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(p4);
        QFile restore(p4);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(original);
        restore.close();
        Open(p4);
        Analyse();
        Restart();
        c.meanwhile();
        const QByteArray there = FileBytes(p4);
        answers.recoveryTexts.clear();
        answers.recoveries = {false};
        EXPECT_FALSE(frame->OfferRecovery());
        EXPECT_EQ(answers.recoveryTexts.size(), c.asked ? 1 : 0);
        EXPECT_EQ(frame->displayState.m_bFileLoaded, 0);
        EXPECT_EQ(FileBytes(p4), there);
        if (c.asked) {
            EXPECT_FALSE(state.HasJournal());
            answers.recoveryTexts.clear();
            EXPECT_FALSE(frame->OfferRecovery());
            EXPECT_TRUE(answers.recoveryTexts.isEmpty()) << "asked once only";
        }
    }
}

CTarvellApp& App() {
    return *static_cast<CTarvellApp*>(QCoreApplication::instance());
}

// The program itself asks at start, before the file named on the command line; taken back,
// the recovered file stays open rather than being replaced without a question.
TEST_F(RecoveryTest, TheProgramOffersAtStartBeforeTheCommandLineFile) {
    Open(p4);
    Analyse();
    frame.reset();
    const QString p5 = Write(QStringLiteral("P5.pt"));
    App().Hooks() = Answering(answers);
    answers.recoveries = {true};
    ASSERT_TRUE(App().InitInstance({QStringLiteral("tarvell"), p5}));
    CMainFrame* started = App().MainFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started->displayState.m_bFileLoaded == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(answers.recoveryTexts.size(), 1);
    EXPECT_EQ(started->Draw()->FilePath(), p4);
    EXPECT_TRUE(started->Draw()->Modified());
    App().ExitInstance();
}

} // namespace
} // namespace tarvell::app::test
