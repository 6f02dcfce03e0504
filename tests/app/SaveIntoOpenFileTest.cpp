#include "AppFixture.h"

#include "data/FileData.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QThread>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

data::FileData Read(const QString& path) {
    data::FileData record;
    EXPECT_TRUE(record.LoadFromFile(QFile::encodeName(path).toStdString())) << path.toStdString();
    return record;
}

// A save that writes into the open file decides, under the file's lock and right before the
// write, whether the file still holds the recording that was loaded.
class SaveIntoOpenFileTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PtBuilder own;
        own.fileText = "P1";
        p1 = Write(QStringLiteral("P1.pt"), own);
        PtBuilder other;
        other.fileText = "other";
        other.samples[0] = {0, 5, -5, 9};
        const std::vector<std::uint8_t> built = other.Build();
        otherBytes = QByteArray(reinterpret_cast<const char*>(built.data()),
                                static_cast<qsizetype>(built.size()));
        Open(p1);
        // A result a save takes: top, bottom and ground line on channel 1, which is selected.
        ClickView(1, 20);
        QTest::keyClick(&View(1), Qt::Key_T);
        ClickView(1, 400);
        QTest::keyClick(&View(1), Qt::Key_D);
        ClickView(1, 100);
        QTest::keyClick(&View(1), Qt::Key_W);
        QTest::keyClick(&View(1), Qt::Key_Up); // channel 1's full scale to 1600
        Paint();
        ASSERT_TRUE(Draw().Modified());
    }
    // Another test from the instrument copied over the open file under its name.
    void CopyOtherOver() {
        QFile file(p1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(otherBytes);
    }
    void Key(Qt::Key key) {
        QTest::keyClick(frame.get(), key, Qt::ControlModifier);
        Paint();
    }
    QString Note() const { return frame->statusBar()->currentMessage(); }

    QString p1;
    QByteArray otherBytes;
};

// 保存并下一个 with the copy made while the folder question is open, and Ctrl+S or the
// save-first question with the copy made while the save dialog is open: the other test keeps
// every byte, and the save dialog is offered (again) for this record. There the file's own name may
// still be chosen again, after the replace question: the user then knowingly replaces the other
// test.
TEST_F(SaveIntoOpenFileTest, ACopyMadeWhileAQuestionIsOpenIsNeverWrittenInto) {
    struct Case {
        const char* how;
        std::function<void()> arm; // makes the copy happen inside the command's question
        std::function<void()> command;
        int dialogs;        // save dialogs shown, the last one cancelled
        int firstQuestions; // replace questions asked before the write is tried
    };
    const auto copyInDialog = [this] {
        answers.questions = {true}; // replace P1.pt
        frame->Hooks().promptSave = [this](QWidget*, const QString& suggested) {
            answers.saveSuggestions.append(suggested);
            if (answers.saveSuggestions.size() == 1) {
                CopyOtherOver();
                return p1;
            }
            return answers.savePaths.isEmpty() ? QString() : answers.savePaths.takeFirst();
        };
    };
    Write(QStringLiteral("P2.pt"));
    const Case cases[] = {
        {"Ctrl+Return, copied while the folder question is open",
         [this] {
             frame->Hooks().confirm = [this](QWidget*, const Message& m) {
                 answers.confirmTexts.append(m.text);
                 CopyOtherOver();
                 return true;
             };
         },
         [this] { Key(Qt::Key_Return); }, 1, 0},
        {"Ctrl+S, copied while the save dialog is open", copyInDialog, [this] { Key(Qt::Key_S); },
         2, 1},
        {"保存 to the question before P2.pt opens, copied while the save dialog is open",
         [this, copyInDialog] {
             copyInDialog();
             answers.saveChoices = {SaveChoice::Save};
         },
         [this] { ClickLabel(QStringLiteral("P2.pt")); }, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        answers = {};
        frame->Hooks() = Answering(answers);
        c.arm();
        c.command(); // the dialog offered then is cancelled
        EXPECT_EQ(FileBytes(p1), otherBytes);
        EXPECT_EQ(answers.saveSuggestions.size(), c.dialogs);
        EXPECT_EQ(answers.saveSuggestions.value(0), p1);
        EXPECT_EQ(answers.questionTexts.size(), c.firstQuestions);
        EXPECT_TRUE(Note().contains(QStringLiteral("已被另一个测试替换"))) << Note().toStdString();
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
        EXPECT_EQ(QFileInfo(Draw().FilePath()).fileName(), QStringLiteral("P1.pt"));
        EXPECT_TRUE(Draw().Modified());

        // Chosen in the dialog, the record goes there whole from memory.
        const std::int32_t scale = Draw().CollectAnalysis().channels[1].amplitudeFullScale;
        const QString rescued = dir.filePath(QStringLiteral("rescued.pt"));
        answers.savePaths = {rescued};
        Key(Qt::Key_S);
        EXPECT_EQ(Read(rescued).fileText, "P1");
        EXPECT_EQ(Read(rescued).channelAmplitude[1], scale);
        EXPECT_EQ(FileBytes(p1), otherBytes);
        EXPECT_FALSE(Draw().Modified());

        // Its own name chosen again and the replace question answered 是.
        QTest::keyClick(&View(1), Qt::Key_Up);
        Paint();
        answers.savePaths = {p1};
        answers.questions = {true};
        answers.questionTexts.clear();
        Key(Qt::Key_S);
        EXPECT_EQ(answers.questionTexts.size(), 1);
        EXPECT_EQ(Read(p1).fileText, "P1");
        EXPECT_EQ(Read(p1).channelAmplitude[1], scale - 100);
        EXPECT_FALSE(Draw().Modified());

        ASSERT_TRUE(QFile::remove(rescued));
        QTest::keyClick(&View(1), Qt::Key_Up);
        Paint();
    }
}

// The window's save into the open file and tarvell-cli meta on the same file at the same
// moment: each waits for the other's lock, so the file ends with both the analysis and the
// metadata. The save starts at delays spread over the time the command takes.
TEST_F(SaveIntoOpenFileTest, SaveRacingTheMetadataCommandLosesNeither) {
    const auto meta = [](const QString& path, const QString& title) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(TARVELL_CLI),
                       {QStringLiteral("meta"), QStringLiteral("--title"), title, path});
        return process;
    };
    QElapsedTimer timer;
    timer.start();
    {
        const QString scratch = dir.filePath(QStringLiteral("scratch.pt"));
        PtBuilder().WriteTo(QFile::encodeName(scratch).toStdString());
        auto warmUp = meta(scratch, QStringLiteral("warm"));
        ASSERT_TRUE(warmUp->waitForFinished(60000));
        ASSERT_EQ(warmUp->exitCode(), 0) << warmUp->readAllStandardError().toStdString();
    }
    const qint64 commandMs = timer.elapsed();

    const QString post = dir.filePath(QStringLiteral("race/R.pt"));
    QDir(dir.path()).mkpath(QStringLiteral("race"));
    answers.confirms = {true}; // 保存并下一个 may write into the files of "race"
    constexpr int kRuns = 50;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        PtBuilder fresh;
        fresh.fileText = "R";
        fresh.WriteTo(QFile::encodeName(post).toStdString());
        Open(post);
        ASSERT_EQ(Draw().FilePath(), post);
        ClickView(0, 60);
        QTest::keyClick(&View(0), Qt::Key_T);
        ClickView(0, 200);
        QTest::keyClick(&View(0), Qt::Key_D);
        Paint();
        ASSERT_TRUE(Draw().Modified());

        const QString title = QStringLiteral("title-%1").arg(run);
        auto command = meta(post, title);
        ASSERT_TRUE(command->waitForStarted());
        QThread::msleep(static_cast<unsigned long>(commandMs * run / kRuns));
        Key(Qt::Key_Return); // 保存并下一个: R.pt is the last of its list and stays open
        // Already ended when the save's own events let the process report it.
        ASSERT_TRUE(command->state() == QProcess::NotRunning || command->waitForFinished(60000));
        EXPECT_EQ(command->exitCode(), 0) << command->readAllStandardError().toStdString();
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
        EXPECT_FALSE(Draw().Modified());

        const data::FileData saved = Read(post);
        EXPECT_EQ(saved.analysedFlag, 1);
        EXPECT_GT(saved.topIndex[0], 0);
        EXPECT_GT(saved.bottomIndex[0], saved.topIndex[0]);
        EXPECT_EQ(saved.hasReportInfo, 1);
        EXPECT_EQ(QString::fromStdString(saved.reportInfo.title), title);
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace tarvell::app::test
