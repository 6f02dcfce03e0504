#include "AppFixture.h"

#include "view/MyView.h"

#include <QProcess>
#include <QTimer>

#include <cmath>

namespace tarvell::app::test {
namespace {

// Five posts of the generator, interpreted and saved without the mouse: Ctrl+O opens the first,
// then each post takes A (the suggested top and bottom) and Ctrl+Return (saved into the file
// itself, the next one opened); the folder question takes one more key, Enter for 是.
TEST_F(FrameTest, FivePostsInterpretedAndSavedWithTwoKeysEach) {
    struct Post {
        const char* name;
        double length;
        double exposed;
        int seed;
    };
    const Post posts[] = {
        {"P1.pt", 2.2, 0.8, 101}, {"P2.pt", 2.5, 0.9, 102},  {"P3.pt", 2.0, 0.7, 103},
        {"P4.pt", 2.4, 0.8, 104}, {"P5.pt", 2.3, 0.75, 105},
    };
    for (const Post& p : posts) {
        const int status = QProcess::execute(
            QStringLiteral(TARVELL_GEN),
            {QStringLiteral("--out"), dir.filePath(QStringLiteral("site/") + p.name),
             QStringLiteral("--length"), QString::number(p.length), QStringLiteral("--exposed"),
             QString::number(p.exposed), QStringLiteral("--seed"), QString::number(p.seed),
             QStringLiteral("--post"), QString::fromLatin1(p.name).chopped(3)});
        ASSERT_EQ(status, 0) << p.name;
    }
    // The folder question as the program asks it, answered by a key in the box.
    frame->Hooks().confirm = DefaultFrameHooks().confirm;
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    int keys = 0;
    const auto press = [&keys](QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, key, mods);
        ++keys;
    };
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            press(box, Qt::Key_Return);
        }
    });
    answerer.start(20);

    answers.openPaths = {dir.filePath(QStringLiteral("site/P1.pt"))};
    press(frame.get(), Qt::Key_O, Qt::ControlModifier);
    for (const Post& p : posts) {
        SCOPED_TRACE(p.name);
        Paint();
        ASSERT_TRUE(Draw().FilePath().endsWith(QString::fromLatin1(p.name)));
        ASSERT_NE(qobject_cast<view::MyView*>(QApplication::focusWidget()), nullptr)
            << "the keys are in a channel view";
        press(QApplication::focusWidget(), Qt::Key_A);
        press(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    }
    answerer.stop();
    EXPECT_LE(keys, 1 + 2 * 5 + 1);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.details.join('|').toStdString();
    EXPECT_TRUE(answers.saveSuggestions.isEmpty()) << "no save dialog";

    for (const Post& p : posts) {
        SCOPED_TRACE(p.name);
        data::FileData record;
        ASSERT_TRUE(record.LoadFromFile(
            QFile::encodeName(dir.filePath(QStringLiteral("site/") + p.name)).toStdString()));
        EXPECT_EQ(record.analysedFlag, 1);
        ASSERT_GE(record.selectedChannel, 0);
        const auto c = static_cast<std::size_t>(record.selectedChannel);
        EXPECT_GT(record.topIndex[c], 0);
        EXPECT_GT(record.bottomIndex[c], record.topIndex[c]);
        EXPECT_LT(std::abs(record.totalLength[c] - p.length), 0.10) << record.totalLength[c];
    }
}

} // namespace
} // namespace tarvell::app::test
