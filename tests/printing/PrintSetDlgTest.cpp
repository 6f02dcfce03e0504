/*
 * Drives the print settings dialog with mouse, keyboard and input-method events, then checks its
 * controls, its messages, the bytes in the measurement files and the report choice it hands back.
 * A test writes files into a temporary folder, Open builds the dialog over them and over the
 * fixture's `choice`, and the helpers find controls by object name and act on them. Messages are
 * collected in a vector rather than shown. Files, choice and messages outlive a dialog, so a test
 * that opens several in a loop must first reset whatever it is going to compare.
 */
#include "printing/PrintSetDlg.h"

#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/TextCodec.h"
#include "printing/ReportPrinter.h"
#include "support/OddLengths.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tarvell::printing {
namespace {

using test::PtBuilder;
namespace pt = data::pt;

// The metadata edits in ReportInfo order, and the read-only ones.
const std::vector<int> kInfoEdits = {1009, 1010, 1011, 1015, 1016, 1017};
// Exposed length, wave speed and depth, in that order; the lists compared with
// Texts(kReadOnlyEdits) must keep it.
const std::vector<int> kReadOnlyEdits = {1012, 1005, 1014};

// "工程", "张三" and "检测站" as GB18030 bytes.
const std::string kGbTitle = "\xB9\xA4\xB3\xCC";
const std::string kGbInspector = "\xD5\xC5\xC8\xFD";
// Two bytes a character, so three characters take six bytes here and two take four in the strings
// above. The byte counts set where the next string starts in a saved file.
const std::string kGbUnit = "\xBC\xEC\xB2\xE2\xD5\xBE";

// A file whose metadata block holds the six strings as stored.
PtBuilder WithMetadata(std::array<std::string, 6> strings) {
    PtBuilder pt;
    // The flag marks the strings as metadata. Without it the dialog falls back to the instrument's
    // own texts, as with WithInstrumentTexts below.
    pt.hasReportInfo = 1;
    pt.reportStrings = std::move(strings);
    return pt;
}

// Leaves the metadata flag alone, so the dialog has to take the project (edit 1010) and the post
// number (edit 1011) from these instrument texts and leave title, unit and inspector empty.
PtBuilder WithInstrumentTexts(std::string project, std::string file) {
    PtBuilder pt;
    pt.projectText = std::move(project);
    pt.fileText = std::move(file);
    return pt;
}

// `image` as the metadata save leaves it: flag 1 at 200, the strings from 204, each with its zero.
std::vector<std::uint8_t> WithReportInfo(std::vector<std::uint8_t> image,
                                         const std::vector<std::string>& strings) {
    PtBuilder::Put(image, pt::kReportInfoFlag, std::int32_t{1});
    std::size_t at = pt::kReportStrings;
    // Worked example: the four bytes of kGbTitle fill 204 to 207, their zero goes to 208 and "G15"
    // starts at 209. Whatever `image` held after the last zero stays, so comparing whole files
    // also shows that a save leaves the remainder alone.
    for (const std::string& s : strings) {
        PtBuilder::PutBytes(image, at, s, pt::kReportStringsEnd);
        at += s.size();
        image.at(at++) = 0;
    }
    return image;
}

// Writes to a file fail while this lives: the file is read-only and, as permissions do not bind
// the superuser, files may not grow beyond a measurement file's first kilobyte.
class WritesRefused {
public:
    explicit WritesRefused(const std::string& path) : path_(path) {
        ::chmod(path_.c_str(), 0444);
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        // Only the soft limit is lowered. The hard limit keeps its value, so the destructor can
        // raise the soft one again without privileges. The limit holds for the whole process, not
        // just for this path, so nothing else should write files while the object lives.
        rlimit small = limit_;
        small.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails with an error instead, and that error is what the
        // dialog has to report.
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Puts the size limit back before the signal handler, so there is no moment when a low limit
    // meets the default, fatal handler. The file becomes writable again with a fixed mode, so a
    // later case can overwrite it.
    ~WritesRefused() {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, signal_);
        ::chmod(path_.c_str(), 0644);
    }
    // A copy would undo the limit, the handler and the file mode when it died, while the first
    // object still counted on them.
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

private:
    std::string path_;
    // The limits as they were before the constructor changed them; the destructor sets exactly
    // these.
    rlimit limit_{};
    void (*signal_)(int) = nullptr;
};

// A message as shown: texts and icon.
struct Shown {
    QString text;
    // The second, explanatory text of a message: empty for a successful save, filled with the
    // reason for a refused one.
    QString detail;
    qtcommon::MessageKind kind = qtcommon::MessageKind::Warning;
    // Lets a test compare the whole message list at once, which also catches an extra or a missing
    // message.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure output, where it would otherwise
// print the raw bytes of the struct.
void PrintTo(const Shown& m, std::ostream* os) {
    *os << '"' << m.text.toStdString() << "\" (" << m.detail.toStdString() << ')'
        << (m.kind == qtcommon::MessageKind::Information ? " information" : " warning");
}

// A folder of measurement files and the main frame's report choice; opens the dialog on them
// and drives it as the user would.
class PrintSet : public ::testing::Test {
protected:
    // Joining an empty name leaves the separator at the end, and chopped(1) takes it off, because
    // Open puts its own slash between folder and name.
    QString Folder() const { return QString::fromStdString(dir / "").chopped(1); }
    // The name becomes UTF-8 here. A file whose name has other bytes must be reached through `dir`
    // directly, as the GBK test does.
    std::string PathOf(const QString& name) const { return dir / name.toStdString(); }
    void Write(const QString& name, const PtBuilder& pt) const { pt.WriteTo(PathOf(name)); }
    std::vector<std::uint8_t> Bytes(const QString& name) const {
        return test::ReadBytes(PathOf(name));
    }
    // Reads the file back with the program's own loader, so the strings come out decoded, where
    // Bytes gives them as stored. A failed load is recorded under the file's name and does not
    // stop the test.
    data::ReportInfo InfoOf(const QString& name) const {
        data::FileData record;
        EXPECT_TRUE(record.LoadFromFile(PathOf(name)).ok()) << name.toStdString();
        return record.reportInfo;
    }

    PrintSetDlg& Open(const QString& openName, const QStringList& listed, int selectedView = 0) {
        PrintSetContext context;
        context.listedFiles = listed;
        context.folder = Folder();
        context.filePath = context.folder + u'/' + openName;
        context.selectedView = selectedView;
        // Stands in for the message box: a modal box would wait for a user, while this records the
        // message and returns at once.
        context.message = [this](QWidget*, const QString& text, const QString& detail,
                                 qtcommon::MessageKind kind) {
            messages.push_back({text, detail, kind});
        };
        // The new dialog is built before the assignment destroys the one from an earlier Open. Its
        // constructor works on the fixture's `choice`, so changes to it show through the
        // references below.
        dialog = std::make_unique<PrintSetDlg>(context, choice);
        dialog->show();
        dialog->activateWindow();
        // Key events and QApplication::focusWidget() depend on the window being active, so the
        // helpers may run only after this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // Matches type and object name together. ASSERT cannot be used in a function that returns a
    // value, so a miss is recorded with the name looked for.
    template <class W> W* Find(const QString& name) const {
        W* w = dialog->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // The control's number is part of its object name: 1009 gives "edit1009". Check boxes and
    // buttons follow the same pattern.
    QLineEdit* Edit(int id) const { return Find<QLineEdit>(QStringLiteral("edit%1").arg(id)); }
    QCheckBox* Check(int id) const { return Find<QCheckBox>(QStringLiteral("check%1").arg(id)); }
    QPushButton* Button(int id) const {
        return Find<QPushButton>(QStringLiteral("button%1").arg(id));
    }
    QListWidget* List() const { return Find<QListWidget>(QStringLiteral("list1021")); }
    QComboBox* Combo() const { return Find<QComboBox>(QStringLiteral("combo1023")); }
    QString ShownName() const { return Find<QLabel>(QStringLiteral("static1007"))->text(); }

    QStringList Texts(const std::vector<int>& ids) const {
        QStringList texts;
        for (const int id : ids)
            texts << Edit(id)->text();
        return texts;
    }
    QStringList Fields() const { return Texts(kInfoEdits); }
    // Names in row order, so the result shows the sorting as well as the content; with
    // `checkedOnly` just the ticked rows.
    QStringList Entries(bool checkedOnly = false) const {
        QStringList names;
        for (int row = 0; row < List()->count(); ++row)
            if (!checkedOnly || List()->item(row)->checkState() == Qt::Checked)
                names << List()->item(row)->text();
        return names;
    }
    // An empty string means that nothing is selected.
    QString SelectedEntry() const {
        const auto selected = List()->selectedItems();
        return selected.isEmpty() ? QString() : selected.constFirst()->text();
    }

    // Replaces an edit's text: select all, then keys for plain text or the input method's
    // commit for Chinese.
    void Type(int id, const QString& text) const {
        // Focus comes first, then Ctrl+A and Delete empty the edit, so an empty `text` leaves it
        // blank.
        QLineEdit* edit = Edit(id);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        // A single character from 0x80 up sends the whole text through the input method, as
        // Chinese characters have no key to press.
        bool plain = true;
        for (const QChar c : text)
            plain = plain && c.unicode() < 0x80;
        if (plain) {
            QTest::keyClicks(edit, text);
        } else {
            // sendEvent delivers the commit before it returns, so the edit already holds the text
            // on the next line of a test.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(edit, &commit);
        }
    }
    void TypeAll(const QStringList& texts) const {
        // value() yields an empty string past the end of the list, so a list shorter than six
        // clears the remaining edits.
        for (std::size_t i = 0; i < kInfoEdits.size(); ++i)
            Type(kInfoEdits[i], texts.value(static_cast<qsizetype>(i)));
    }

    void Click(QPushButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    void Click(QCheckBox* box) const {
        // mouseClick without a position hits the middle of the widget, which may lie beyond a
        // short label. The style is asked for the indicator's place so that the click lands on the
        // box itself.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }
    QRect ItemRect(const QString& name) const {
        // Exactly one row must carry the name; with duplicates it would be unclear which was
        // clicked. The rectangle is in viewport coordinates, which is why the clicks below go to
        // viewport() and not to the list.
        const auto found = List()->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? QRect() : List()->visualItemRect(found.constFirst());
    }
    // A click on the entry's name.
    void ClickEntry(const QString& name, Qt::KeyboardModifiers keys = {}) const {
        // Ten pixels in from the right edge keeps the click clear of the check box at the row's
        // left end, so it selects without ticking.
        const QRect r = ItemRect(name);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, keys,
                          {r.right() - 10, r.center().y()});
    }
    // A click on the entry's check box (it also selects the entry, as the platform's lists do).
    void ClickCheckOf(const QString& name) const {
        QStyleOptionViewItem option;
        option.initFrom(List());
        option.rect = ItemRect(name);
        // Without this feature the style reserves no room for a check box and gives no usable
        // rectangle for it. The rectangle set above must be the row's, as initFrom fills in that
        // of the whole list.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            List()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, List());
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, box.center());
    }
    // Moves the combo with the arrow keys, its list closed.
    void ComboSteps(int steps) const {
        // Positive steps go down, negative ones up. The selection stops at either end, so -9 from
        // "16", the last of seven entries, ends on the first, "4".
        Combo()->setFocus();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(Combo(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }

    test::TempFolder dir;
    // Starts as if an earlier choice had been made: one file, ten reports per page, ready to print
    // and nothing remembered.
    ReportChoice choice{{QStringLiteral("earlier.pt")}, 10, 1, {}};
    // These references are other names for members of `choice`, so assigning to them changes what
    // the next dialog sees. They must be declared after it.
    QStringList& printFiles = choice.m_printFiles;
    std::int32_t& perPage = choice.m_nReportsPerPage;
    std::int32_t& printReady = choice.m_bPrintReady;
    data::ReportInfo& lastInfo = choice.m_lastInfo;
    // Grows over all openings in a test; loops that compare it in full clear it for each case or
    // expect it to stay empty.
    std::vector<Shown> messages;
    // Declared last and so destroyed first, while the choice and the message list that the dialog
    // uses still exist.
    std::unique_ptr<PrintSetDlg> dialog;
};

const Shown kSaved{QStringLiteral("已保存！"), {}, qtcommon::MessageKind::Information};

TEST_F(PrintSet, OpensOnTheOpenFilesMetadataOrItsInstrumentTexts) {
    struct Case {
        const char* name;
        PtBuilder file;
        QStringList fields;
    };
    const Case cases[] = {
        {"with metadata",
         WithMetadata({kGbTitle, "G15", "P-7", "2023-01-02", kGbUnit, kGbInspector}),
         {"工程", "G15", "P-7", "2023-01-02", "检测站", "张三"}},
        // A remembered set from an earlier opening is not offered: no save has read the box yet.
        {"without metadata",
         WithInstrumentTexts("BRIDGE", "P-12"),
         {"", "BRIDGE", "P-12", "2024-05-17", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the dialog of the case before has already worked on the
        // same choice.
        lastInfo = {"remembered", "", "", "2020-01-01", "unit", "who"};
        printFiles = {QStringLiteral("earlier.pt")};
        Write("open.pt", c.file);
        Write("other.pt", {});
        // Listed out of order on purpose, so that the order checked below can come only from the
        // dialog's sorting.
        Open("open.pt", {"other.pt", "open.pt"});

        EXPECT_EQ(dialog->windowTitle(), "打印设置");
        EXPECT_EQ(Fields(), c.fields);
        EXPECT_EQ(ShownName(), "open.pt");
        EXPECT_EQ(SelectedEntry(), "open.pt");
        EXPECT_EQ(Entries(), (QStringList{"open.pt", "other.pt"})) << "sorted";
        EXPECT_EQ(Entries(true), Entries());
        EXPECT_TRUE(Check(1020)->isChecked());
        EXPECT_TRUE(Check(1019)->isChecked());
        EXPECT_EQ(Combo()->currentText(), "10");
        EXPECT_TRUE(printFiles.isEmpty()) << "the earlier choice goes at opening";
        // Opening drops the earlier files but leaves this flag as it was; it changes when the
        // dialog closes, as the OK and Cancel tests check.
        EXPECT_EQ(printReady, 1);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PrintSet, LengthsAreTheChannelOfTheAnalysisView) {
    PtBuilder file;
    file.analysedFlag = 1;
    file.waveSpeed = 4321;
    // One value per channel, all different, so the text shown tells which channel was read. Each
    // is exact in binary, so three decimals involve no rounding: 0.125 shows as "0.125".
    file.exposedLength = {0.5f, 1.25f, 2.0f};
    file.embeddedDepth = {1.5f, 0.125f, 3.0f};
    // The middle channel alone has top and bottom indexes other than zero; it is the one expected
    // below when neither a view nor a saved channel names one.
    file.topIndex = {0, 100, 0};
    file.bottomIndex = {0, 300, 0};
    struct Case {
        int selectedView;
        std::int32_t savedChannel;
        QStringList shown; // exposed length, wave speed, depth
    };
    // The clicked view wins over the saved channel: view 0 with saved channel 2 shows 0.500 and
    // 1.500, the first values. With view -1 the saved channel 2 decides and gives 2.000 and 3.000.
    // The wave speed is the same for all channels.
    const Case cases[] = {
        {0, 2, {"0.500", "4321", "1.500"}},
        {2, 0, {"2.000", "4321", "3.000"}},
        // No view clicked yet: the channel a report shows.
        {-1, 2, {"2.000", "4321", "3.000"}},
        {-1, -1, {"1.250", "4321", "0.125"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "view " << c.selectedView << ", saved " << c.savedChannel);
        file.selectedChannel = c.savedChannel;
        Write("a.pt", file);
        Open("a.pt", {"a.pt"}, c.selectedView);
        EXPECT_EQ(Texts(kReadOnlyEdits), c.shown);
        for (const int id : kReadOnlyEdits)
            EXPECT_TRUE(Edit(id)->isReadOnly());
    }
}

TEST_F(PrintSet, LengthsNotMeasuredShowADashAndZerosNoSign) {
    for (const test::OddLength& c : test::OddLengths()) {
        SCOPED_TRACE(c.name);
        PtBuilder file;
        file.analysedFlag = 1;
        file.waveSpeed = 4321;
        // The odd value sits in the first channel, so both the saved channel and the view passed
        // to Open point there.
        file.selectedChannel = 0;
        file.exposedLength = {c.stored, 0.0f, 0.0f};
        file.embeddedDepth = {c.stored, 0.0f, 0.0f};
        Write("a.pt", file);
        Open("a.pt", {"a.pt"}, 0);
        // A length without a text of its own is expected as a dash. The wave speed still shows, so
        // one odd length does not blank the others.
        const QString shown = QString::fromStdString(c.text.value_or("—"));
        EXPECT_EQ(Texts(kReadOnlyEdits), (QStringList{shown, "4321", shown}));
    }
}

TEST_F(PrintSet, FindsTheOpenFileInTheListIgnoringCase) {
    Write("a.pt", WithInstrumentTexts("PRJ", "A"));
    struct Case {
        QStringList listed;
        QString selected; // "" for none
        QString shown;
    };
    // In the first case the selected row keeps the list's spelling, "A.PT", while the label shows
    // the open file's own, "a.pt". In the last the open file is not listed, so no row is selected
    // and the label is empty, yet its fields are still filled. Just a.pt exists on disk: the list
    // shows names as they are given.
    const Case cases[] = {
        {{"b.pt", "A.PT"}, "A.PT", "a.pt"},
        {{"A.PT", "a.pt"}, "a.pt", "a.pt"}, // a name that matches exactly comes first
        {{"b.pt"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed.join(' ').toStdString());
        Open("a.pt", c.listed);
        EXPECT_EQ(SelectedEntry(), c.selected);
        EXPECT_EQ(ShownName(), c.shown);
        EXPECT_EQ(Fields().at(1), "PRJ") << "the open file is shown either way";
    }
}

TEST_F(PrintSet, SelectAllTicksOrClearsEveryEntry) {
    for (const char* name : {"p1.pt", "p2.pt", "p3.pt"})
        Write(name, {});
    Open("p1.pt", {"p1.pt", "p2.pt", "p3.pt"});
    // Unticking one entry leaves the select-all box ticked. That is why the first click on it
    // below clears all entries instead of ticking the missing one.
    ClickCheckOf("p2.pt");
    EXPECT_EQ(Entries(true), (QStringList{"p1.pt", "p3.pt"}));

    Click(Check(1020));
    EXPECT_FALSE(Check(1020)->isChecked());
    EXPECT_TRUE(Entries(true).isEmpty());
    Click(Check(1020));
    EXPECT_EQ(Entries(true), Entries());
}

// The fields shown when the user picks a file, after one of three ways of saving; only a single
// save with the box ticked remembers, and any save reads the box, which makes remembered values
// offered for files without metadata.
TEST_F(PrintSet, ChoosingAFileShowsItsOwnOrTheRememberedFields) {
    enum class Save { Single, Batch };
    struct Case {
        const char* name;
        Save save;
        bool ticked;
        bool remembers;
        bool offers;
    };
    // The batch row shows that the two effects are separate: the save reads the ticked box, so
    // remembered values are offered, but they are the earlier ones, because a batch does not
    // replace them.
    const Case cases[] = {
        {"single save, ticked", Save::Single, true, true, true},
        {"single save, not ticked", Save::Single, false, false, false},
        {"batch save, ticked", Save::Batch, true, false, true},
    };
    const data::ReportInfo earlier{"earlier", "", "", "2019-09-09", "earlier unit", "earlier who"};
    // In kInfoEdits order, which is also the member order of ReportInfo, so the same six values
    // serve for typing and for comparing.
    const QStringList typed{"桥梁", "PRJ", "P-1", "2024-06-01", "检测站", "张三"};
    const data::ReportInfo typedInfo{"桥梁", "PRJ", "P-1", "2024-06-01", "检测站", "张三"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lastInfo = earlier;
        messages.clear();
        Write("first.pt", {});
        Write("bare.pt", WithInstrumentTexts("OWN PRJ", "B-2"));
        Write("own.pt", WithMetadata({"T", "P", "N", "D", "U", "I"}));
        Open("first.pt", {"first.pt", "bare.pt", "own.pt"});
        if (c.save == Save::Batch) {
            Click(Check(1020)); // only first.pt takes the batch
            ClickCheckOf("first.pt");
        }
        // The box is ticked at opening, so one click clears it. This has to happen before the
        // save, which reads it.
        if (!c.ticked)
            Click(Check(1019));
        TypeAll(typed);
        Click(Button(c.save == Save::Single ? 1018 : 1022));
        EXPECT_EQ(messages, std::vector<Shown>{kSaved});
        EXPECT_EQ(lastInfo, c.remembers ? typedInfo : earlier);

        ClickEntry("bare.pt");
        EXPECT_EQ(ShownName(), "bare.pt");
        // Only title, time, unit and inspector come from the remembered set. Project and post
        // number stay the file's own, as they differ from file to file.
        const QStringList offered{QString::fromStdString(lastInfo.title),
                                  "OWN PRJ",
                                  "B-2",
                                  QString::fromStdString(lastInfo.testTime),
                                  QString::fromStdString(lastInfo.unit),
                                  QString::fromStdString(lastInfo.inspector)};
        const QStringList own{"", "OWN PRJ", "B-2", "2024-05-17", "", ""};
        EXPECT_EQ(Fields(), c.offers ? offered : own);
        EXPECT_EQ(Texts(kReadOnlyEdits), (QStringList{"0.000", "5100", "0.000"}));

        // Metadata stored in a file wins over the remembered values, even in the cases that offer
        // them.
        ClickEntry("own.pt");
        EXPECT_EQ(Fields(), (QStringList{"T", "P", "N", "D", "U", "I"}));
    }
}

TEST_F(PrintSet, NoEntrySelectedShowsAnUnknownFile) {
    Write("a.pt", WithInstrumentTexts("PRJ", "A"));
    Open("a.pt", {"a.pt"});
    ClickEntry("a.pt", Qt::ControlModifier); // takes the selection away
    EXPECT_EQ(SelectedEntry(), "");
    EXPECT_EQ(ShownName(), "未知文件");
    // QStringList(6) is a list of six empty strings, not an empty list: each field exists and is
    // blank.
    EXPECT_EQ(Fields(), QStringList(6));
    EXPECT_EQ(Texts(kReadOnlyEdits), QStringList(3));
}

TEST_F(PrintSet, SingleSaveWritesTheFlagAndTheSixStringsOfTheChosenFile) {
    PtBuilder file;
    file.analysedFlag = 1;
    file.topIndex = {10, 20, 30};
    file.exposedLength = {1.0f, 2.0f, 3.0f};
    // Fills the whole string area with a byte that is not zero while the flag stays unset. A save
    // that cleared or rewrote more than its six strings would then differ from the expected image.
    file.reportRaw.assign(pt::kReportStringsEnd - pt::kReportStrings, 0x5A); // old, unflagged
    file.postNo = "INSTR";
    file.samples[1] = {1, -2, 3, -4};
    Write("open.pt", {});
    Write("other.pt", file);
    const auto openBefore = Bytes("open.pt");
    const auto before = Bytes("other.pt");
    Open("open.pt", {"open.pt", "other.pt"});

    // The chosen file is not the open one, so this also shows that a single save follows the
    // selection. Typing must come after the click, because choosing a file refills the fields.
    ClickEntry("other.pt");
    TypeAll({"工程", "G15", "P-7", "2024-06-01", "检测站", "张三"});
    Click(Button(1018));

    EXPECT_EQ(messages, std::vector<Shown>{kSaved});
    // Compares every byte: flag and strings changed, with the Chinese texts stored as GB18030, and
    // the samples, indexes and old filler untouched.
    EXPECT_EQ(Bytes("other.pt"), WithReportInfo(before, {kGbTitle, "G15", "P-7", "2024-06-01",
                                                         kGbUnit, kGbInspector}));
    EXPECT_EQ(Bytes("open.pt"), openBefore);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PrintSet, BatchSaveGivesEachTickedFileItsOwnPostNumber) {
    Write("a.pt", WithInstrumentTexts("PRJ", "A-01"));
    // An empty post number in the file lets the typed one through: b.pt ends up with "X-9", while
    // a.pt keeps its own "A-01".
    Write("b.pt", WithInstrumentTexts("PRJ", ""));
    Write("c.pt", WithInstrumentTexts("PRJ", "C-03"));
    const auto untouched = Bytes("c.pt");
    lastInfo = {"kept", "", "", "", "", ""};
    const data::ReportInfo keptInfo = lastInfo;
    Open("a.pt", {"a.pt", "b.pt", "c.pt"});

    ClickCheckOf("c.pt");
    // Unticking c.pt also selected it, so a.pt is chosen again before typing.
    ClickEntry("a.pt");
    TypeAll({"Bridge", "G15", "X-9", "2024-06-01", "Lab", "张三"});
    Click(Button(1022));

    EXPECT_EQ(messages, std::vector<Shown>{kSaved});
    EXPECT_EQ(InfoOf("a.pt"),
              (data::ReportInfo{"Bridge", "G15", "A-01", "2024-06-01", "Lab", "张三"}));
    EXPECT_EQ(InfoOf("b.pt"),
              (data::ReportInfo{"Bridge", "G15", "X-9", "2024-06-01", "Lab", "张三"}));
    EXPECT_EQ(Bytes("c.pt"), untouched);
    // The box to remember was ticked all along; a batch leaves the remembered values alone even
    // so.
    EXPECT_EQ(lastInfo, keptInfo);
}

// A refused save shows why and changes no file; a batch keeps what it wrote before the failure.
TEST_F(PrintSet, RefusedSavesLeaveTheFilesAsTheyWereAndTheDialogOpen) {
    enum class Fault { TooLong, ReadOnly, Gone };
    struct Case {
        const char* name;
        int button;
        Fault fault;
        // The file that the fault hits. For a single save it is the open one, b.pt, since that is
        // the one selected.
        QString failing; // in list order a.pt, b.pt (the open file), c.pt
        QString text;
    };
    const Case cases[] = {
        {"a title too long", 1018, Fault::TooLong, "b.pt",
         "报告信息太长或含有无法保存的文字，无法保存"},
        {"a read-only file", 1018, Fault::ReadOnly, "b.pt", "无法创建文件"},
        {"batch: a read-only file", 1022, Fault::ReadOnly, "a.pt", "无法创建文件"},
        {"batch: a file gone", 1022, Fault::Gone, "b.pt", "无法读取文件"},
    };
    const QStringList files{"a.pt", "b.pt", "c.pt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        lastInfo = {};
        // Written anew for each case, because an earlier one may have changed or removed a file.
        // All three have the same content, so the bytes of a.pt serve below as the "before" of
        // each.
        for (const QString& name : files)
            Write(name, WithInstrumentTexts("PRJ", ""));
        const auto before = Bytes("a.pt");
        Open("b.pt", files);
        const QString title = c.fault == Fault::TooLong ? QString(300, u'x') : "T";
        Type(1009, title);
        // Removed after opening, so the dialog has already shown the file and meets the loss only
        // when it saves.
        if (c.fault == Fault::Gone)
            std::filesystem::remove(PathOf(c.failing));
        {
            // The pointer makes the lock optional, as the class cannot be copied. The block ends
            // it right after the click, so that the next case can write its files again.
            const auto lock = c.fault == Fault::ReadOnly
                                  ? std::make_unique<WritesRefused>(PathOf(c.failing))
                                  : nullptr;
            Click(Button(c.button));
        }

        // ASSERT, because the lines below index the first message.
        ASSERT_EQ(messages.size(), 1u) << "no \"已保存！\" after a failure";
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_FALSE(messages[0].detail.isEmpty()) << "the reason is given";
        EXPECT_EQ(messages[0].kind, qtcommon::MessageKind::Warning);
        for (const QString& name : files) {
            if (c.fault == Fault::Gone && name == c.failing)
                continue;
            // A batch goes through the files in list order and stops at the first failure. With
            // b.pt gone, a.pt has been written and c.pt has not; with a.pt read-only, none has.
            // Comparing names as text works here because it gives the same order as the list.
            const bool written = c.button == 1022 && name < c.failing;
            EXPECT_EQ(Bytes(name) != before, written) << name.toStdString();
        }
        EXPECT_EQ(Edit(1009)->text(), title);
        EXPECT_EQ(lastInfo, data::ReportInfo{}) << "a refused save remembers nothing";
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(PrintSet, OkHandsTheTickedFilesAndTheReportsPerPageToTheFrame) {
    for (const char* name : {"p1.pt", "p2.pt", "p10.pt"})
        Write(name, {});
    struct Case {
        const char* name;
        std::int32_t perPageBefore;
        QStringList untick; // "*" clears select all
        int comboSteps;
        QString comboShown;
        QStringList files;
        std::int32_t perPage;
    };
    // The third case starts from 5, which the combo does not offer: it shows no text, and OK hands
    // 5 back unchanged. In the second, three steps down from "10" pass "12" and "14" and reach
    // "16".
    const Case cases[] = {
        {"none ticked", 10, {"*"}, 0, "10", {}, 10},
        {"some ticked, another count", 10, {"p2.pt"}, 3, "16", {"p1.pt", "p10.pt"}, 16},
        {"a count the combo lacks is kept", 5, {}, 0, "", {"p1.pt", "p2.pt", "p10.pt"}, 5},
        {"first entry", 16, {}, -9, "4", {"p1.pt", "p2.pt", "p10.pt"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        perPage = c.perPageBefore;
        // Set to the opposite of what OK must leave, so the check below cannot pass unless the
        // dialog writes the flag.
        printReady = c.files.isEmpty() ? 1 : 0;
        // The expected order p1, p2, p10 treats digits as numbers; sorting as plain text would put
        // p10 before p2.
        Open("p1.pt", {"p10.pt", "p2.pt", "p1.pt"});
        for (const QString& name : c.untick)
            name == "*" ? Click(Check(1020)) : ClickCheckOf(name);
        ComboSteps(c.comboSteps);
        EXPECT_EQ(Combo()->currentText(), c.comboShown);
        Click(Button(1));

        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(printFiles, c.files);
        EXPECT_EQ(perPage, c.perPage);
        EXPECT_EQ(printReady, c.files.isEmpty() ? 0 : 1);
        EXPECT_TRUE(messages.empty()) << "OK saves nothing";
    }
}

// Opening dropped the earlier choice; cancelling, by the button or by Esc, leaves nothing chosen
// and says so, so that print, preview and the exports are disabled rather than doing nothing.
TEST_F(PrintSet, CancelLeavesNothingChosenAndTheRestAsItWas) {
    Write("a.pt", {});
    const auto before = Bytes("a.pt");
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Esc" : "取消");
        // Both are set again for the second round, since the first cancel cleared them.
        printFiles = {"a.pt"};
        printReady = 1;
        Open("a.pt", {"a.pt"});
        // Moves the combo from 10 to 14 and the next line types a title, so that there are changes
        // for Cancel to discard: the count must still be 10 and the file's bytes the same.
        ComboSteps(2);
        Type(1009, "typed");
        if (byEscape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            Click(Button(2));

        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(printFiles.isEmpty());
        EXPECT_EQ(printReady, 0);
        EXPECT_EQ(perPage, 10);
        EXPECT_EQ(Bytes("a.pt"), before);
    }
}

// A file from a Chinese Windows machine is listed under its name read through the code page, and
// saved into and handed to the report by its own bytes; a name that looks like markup is text.
TEST_F(PrintSet, NamesThatAreNotUtf8AreShownDecodedAndUsedByTheirBytes) {
    // The dot ends the last hex escape; a letter from a to f in its place would be read as part of
    // it.
    const std::string gbk = "\xB2\xE2\xCA\xD4.pt"; // "测试.pt" in GBK
    const QString carried = QString::fromStdU16String(data::LocalNameToUtf16(gbk));
    // Goes through `dir` and not PathOf, which would turn the name into UTF-8 and create a
    // different file.
    WithInstrumentTexts("PRJ", "").WriteTo(dir / gbk);
    Write("<b>a.pt", {});
    Open("<b>a.pt", {carried, "<b>a.pt"});
    EXPECT_EQ(Entries(), (QStringList{"<b>a.pt", "测试.pt"}));
    EXPECT_EQ(ShownName(), "<b>a.pt");
    // With automatic detection a label would render the tag in this name as bold text and hide it.
    EXPECT_EQ(Find<QLabel>(QStringLiteral("static1007"))->textFormat(), Qt::PlainText);

    ClickEntry("测试.pt");
    EXPECT_EQ(ShownName(), "测试.pt");
    EXPECT_EQ(Fields().value(1), "PRJ") << "the file's own project";
    Type(1009, "工程");
    Click(Button(1018));
    EXPECT_EQ(messages, std::vector<Shown>{kSaved});
    data::FileData record;
    ASSERT_TRUE(record.LoadFromFile(dir / gbk).ok());
    EXPECT_EQ(record.reportInfo.title, "工程");

    Click(Button(1));
    // The list handed over holds the name as it was passed in, from which SourceOf gets back the
    // bytes on disk. ASSERT, as the next line reads the second file.
    ASSERT_EQ(printFiles, (QStringList{"<b>a.pt", carried}));
    EXPECT_EQ(SourceOf(Folder(), printFiles, data::kDefaultCodePage).files[1], gbk);
}

// Opened from the keyboard, the dialog takes the text typed at once, and each control is one
// Alt+letter away: a field, the list or the combo takes the keys, a check box toggles, a button
// does what a click does.
TEST_F(PrintSet, OpensWithTheKeysInTheTitleAndEveryControlHasAMnemonic) {
    const QStringList files{"a.pt", "b.pt"};
    for (const QString& name : files)
        Write(name, WithInstrumentTexts("PRJ", ""));
    Open("a.pt", files);
    // No control is clicked or given focus first: the keys below go wherever opening the dialog
    // put the focus.
    ASSERT_EQ(QApplication::focusWidget(), Edit(1009));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K7"));
    EXPECT_EQ(Edit(1009)->text(), QStringLiteral("K7"));

    struct Mnemonic {
        Qt::Key key;
        QString control;
    };
    // The title's own letter, G, comes last. It has the focus at the start, so checking it first
    // would prove nothing.
    const Mnemonic focusing[] = {
        {Qt::Key_X, "edit1010"},  {Qt::Key_B, "edit1011"}, {Qt::Key_L, "edit1012"},
        {Qt::Key_V, "edit1005"},  {Qt::Key_M, "edit1014"}, {Qt::Key_T, "edit1015"},
        {Qt::Key_D, "edit1016"},  {Qt::Key_R, "edit1017"}, {Qt::Key_F, "list1021"},
        {Qt::Key_N, "combo1023"}, {Qt::Key_G, "edit1009"},
    };
    for (const Mnemonic& m : focusing) {
        SCOPED_TRACE(m.control.toStdString());
        QTest::keyClick(QApplication::focusWidget(), m.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(m.control));
    }
    const Mnemonic toggling[] = {{Qt::Key_Y, "check1019"}, {Qt::Key_A, "check1020"}};
    for (const Mnemonic& m : toggling) {
        SCOPED_TRACE(m.control.toStdString());
        QCheckBox* box = Find<QCheckBox>(m.control);
        ASSERT_TRUE(box->isChecked());
        QTest::keyClick(QApplication::focusWidget(), m.key, Qt::AltModifier);
        // A button reached by its mnemonic plays a short press and acts when that ends, so the
        // result is waited for. The same goes for the saves and for OK and Cancel below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isChecked(); }, 2000));
    }
    EXPECT_TRUE(Entries(true).isEmpty()) << "全选 by its key cleared every entry";

    // The first file is still the chosen one, so this single save puts the title typed at the
    // start into a.pt.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 2000));
    EXPECT_EQ(messages, std::vector<Shown>{kSaved});
    EXPECT_EQ(InfoOf("a.pt").title, "K7");
    ClickCheckOf(QStringLiteral("b.pt")); // ticked and chosen: its own fields are shown
    Type(1009, QStringLiteral("K8"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    // The message of the first save is still in the list, so the batch's makes two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 2000));
    EXPECT_EQ(messages.back(), kSaved);
    EXPECT_EQ(InfoOf("b.pt").title, "K8");
    EXPECT_EQ(InfoOf("a.pt").title, "K7") << "only the ticked file";

    // Each round opens a fresh dialog with all entries ticked again, so OK hands over both files,
    // while Cancel leaves none.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "确定" : "取消");
        Open("a.pt", files);
        QTest::keyClick(QApplication::focusWidget(), ok ? Qt::Key_O : Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000));
        EXPECT_EQ(dialog->result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(printFiles.size(), ok ? 2 : 0);
    }
}

// Tab goes through the fields the user types, top to bottom, the saves, the files and the
// reports per page, then OK and Cancel; the read-only fields are passed over.
TEST_F(PrintSet, TabFollowsThePage) {
    Write("a.pt", {});
    Open("a.pt", {"a.pt"});
    // The title stands at both ends, so the walk also shows that Tab wraps round from Cancel to
    // the first field.
    const QStringList order{"edit1009",  "edit1010",   "edit1011",   "edit1015",  "edit1016",
                            "edit1017",  "button1018", "button1022", "check1019", "list1021",
                            "check1020", "combo1023",  "button1",    "button2",   "edit1009"};
    // The first entry is the control focused at opening; the loop then presses Tab once for each
    // of the remaining names.
    QStringList reached{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached, order);
}

// The template's controls and texts at the dialog font's units: every text fits its control, no
// two controls overlap (but a group box and what it frames), and the dialog fits a 1280×720
// screen. Set TARVELL_PRINTSET_PNG to a file name to keep a picture of it.
TEST_F(PrintSet, ShowsTheTemplatesControlsWithoutClippingOrOverlap) {
    PtBuilder shown = WithMetadata({"\xC7\xC5\xC1\xBA\xBC\xEC\xB2\xE2", "G15", "P01", "2024-06-01",
                                    kGbUnit, kGbInspector}); // 桥梁检测
    shown.analysedFlag = 1;
    shown.waveSpeed = 5000;
    shown.exposedLength[0] = 1.25f;
    shown.embeddedDepth[0] = 0.85f;
    Write("P01.pt", shown);
    Write("P02.pt", {});
    // Two of the five files exist on disk; the other names just fill the list as it would look in
    // use.
    Open("P01.pt", {"P01.pt", "P02.pt", "P03.pt", "P10.pt", "P11.pt"});

    const std::vector<std::pair<QString, QString>> texts = {
        {"button1", "确定(&O)"},
        {"button2", "取消(&C)"},
        {"button1018", "单个保存(&S)"},
        {"button1022", "批量保存(&P)"},
        {"check1019", "应用到后续文件(&Y)"},
        {"check1020", "全    选(&A)"},
        {"groupInfo", "当前文件打印设置信息"},
        {"groupFiles", "文件选择(&F)"},
        {"staticCurrent", "当前文件"},
        {"staticReports", "打印报告数(&N)"},
        {"label1009", "工程名称(&G)"},
        {"label1010", "项目(&X)"},
        {"label1011", "立柱编号(&B)"},
        {"label1012", "外露长度(&L)"},
        {"label1005", "波速(&V)"},
        {"label1014", "埋深(&M)"},
        {"label1015", "时间(&T)"},
        {"label1016", "检测单位(&D)"},
        {"label1017", "检测人(&R)"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name.toStdString());
        QWidget* w = Find<QWidget>(name);
        ASSERT_NE(w, nullptr);
        // The three kinds of control keep their text in different properties. A widget of another
        // kind would leave this empty and fail the comparison.
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        EXPECT_EQ(shown, text);
        if (qobject_cast<QPushButton*>(w)) {
            const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin);
            // The ampersand takes no room of its own when drawn, so counting it would make the
            // text seem too wide.
            const QString drawn = QString(text).remove(u'&'); // the mnemonic is underlined
            EXPECT_LE(w->fontMetrics().horizontalAdvance(drawn) + 2 * margin, w->width());
        } else if (!qobject_cast<QGroupBox*>(w)) {
            // For labels and check boxes the size hint covers the text and, where there is one,
            // the indicator. Group boxes are left out of the width check.
            EXPECT_LE(w->sizeHint().width(), w->width()) << "text clipped";
        }
        EXPECT_LE(w->fontMetrics().height(), w->height()) << "text clipped";
    }
    EXPECT_TRUE(Button(1)->isDefault());
    QStringList items;
    for (int i = 0; i < Combo()->count(); ++i)
        items << Combo()->itemText(i);
    EXPECT_EQ(items, (QStringList{"4", "6", "8", "10", "12", "14", "16"}));

    const QRect client = dialog->rect();
    EXPECT_LE(dialog->frameGeometry().width(), 1280);
    // frameGeometry includes the window's title bar and borders, which also have to fit on the
    // screen.
    EXPECT_LE(dialog->frameGeometry().height(), 720 - 40) << "room for a panel";
    const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : children) {
        EXPECT_TRUE(client.contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget* b : children) {
            // Skips a pair when either one is a group box, because the controls it frames are
            // children of the dialog too and lie inside its rectangle.
            if (a == b || qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
    }
    // Without the variable getenv returns null and no picture is written, so an ordinary run
    // leaves no file behind.
    if (const char* png = std::getenv("TARVELL_PRINTSET_PNG")) {
        EXPECT_TRUE(dialog->grab().save(QString::fromLocal8Bit(png)));
    }
}

} // namespace
} // namespace tarvell::printing
