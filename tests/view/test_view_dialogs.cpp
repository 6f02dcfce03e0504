/*
 * Drives the parameter dialogs as an operator would, with typed keys and mouse clicks, and checks
 * the text of the edit, the result code, the messages shown and the value read back. The integer
 * dialogs share one table, so the common checks run on each of them through the ParamDialog
 * interface; the filter dialog's stepping and the decimal dialogs have tests of their own.
 * Messages are caught by a hook instead of being shown, which lets a refusal be compared with its
 * expected text. Dialogs are built afresh for each table row, so no typed text or result carries
 * over between rows.
 */
#include "view/CalibrateSpeedDlg.h"
#include "view/SetExpGainDlg.h"
#include "view/SetLvBoDlg.h"
#include "view/SetMVDlg.h"
#include "view/SetSpeedDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tarvell::view;

namespace {

// One integer dialog with its expected texts. `make` takes the starting value and `value` reads
// back the current one, so a test can handle the dialog without knowing its class.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<ParamDialog>(int)> make;
    std::function<int(const ParamDialog&)> value;
    QString caption;
    QString label;
};

// Builds both functions from the same D. The static_cast in `value` is unchecked, so it may only
// be given a dialog that came from the `make` of the same entry.
template <class D> DialogCase Case(const char* name, QString caption, QString label) {
    return {name, [](int v) { return std::make_unique<D>(v); },
            [](const ParamDialog& d) { return static_cast<const D&>(d).Value(); },
            std::move(caption), std::move(label)};
}

// The order matters: the refusal cases pick their dialog by index, 0 for amplitude, 1 for speed
// and 2 for filter.
const DialogCase kDialogs[] = {
    Case<SetMVDlg>("amplitude", "设置幅值", "最大幅值"),
    Case<SetSpeedDlg>("speed", "设置波速", "波速值"),
    Case<SetLvBoDlg>("filter", "设置滤波", "滤波"),
};

// Shows the dialog, types `text` into its edit and clicks OK; returns the messages shown.
QStringList TypeAndConfirm(ParamDialog& dialog, const QString& text) {
    QStringList messages;
    // The hook refers to this call's local list, so it must not fire after the return. To confirm
    // the same dialog again, call this function again, which sets a new hook before it clicks.
    dialog.SetMessageHook([&](QWidget*, const QString& m) { messages << m; });
    dialog.show();
    // The edit opens with the current value, which would otherwise mix with the typed text.
    dialog.Edit()->clear();
    QTest::keyClicks(dialog.Edit(), text);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    return messages;
}

} // namespace

TEST(ParameterDialogs, ShowCaptionLabelButtonsAndTheCurrentValue) {
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.make(1234);
        EXPECT_EQ(dialog->windowTitle(), c.caption);
        EXPECT_EQ(dialog->findChild<QLabel*>()->text(), c.label);
        EXPECT_EQ(dialog->OkButton()->text(), "确定");
        EXPECT_TRUE(dialog->OkButton()->isDefault());
        EXPECT_EQ(dialog->CancelButton()->text(), "取消");
        EXPECT_EQ(dialog->Edit()->text(), "1234");
    }
}

// Keys are sent one by one, so each unwanted one is dropped by itself: the sign, letter, point and
// space vanish and 1234 remains.
TEST(ParameterDialogs, EditsTakeDigitsOnly) {
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.make(0);
        dialog->Edit()->clear();
        QTest::keyClicks(dialog->Edit(), "-12a.3 4");
        EXPECT_EQ(dialog->Edit()->text(), "1234");
    }
}

TEST(ParameterDialogs, OkAcceptsATypedValueAndCancelKeepsTheOldOne) {
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make(700);
        EXPECT_TRUE(TypeAndConfirm(*dialog, "3500").isEmpty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(c.value(*dialog), 3500);

        // A new dialog, since the first has already been accepted. The typed 99 changes the edit
        // but must not reach Value() without OK.
        dialog = c.make(700);
        dialog->show();
        QTest::keyClicks(dialog->Edit(), "99");
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(c.value(*dialog), 700);
    }
}

TEST(ParameterDialogs, RefusalsKeepTheDialogOpenWithAMessage) {
    struct Refusal {
        int dialog; // index into kDialogs
        QString typed;
        QString message; // empty: accepted
    };
    // 2147483648 is one more than the largest 32-bit int, so it must be refused, not wrapped to a
    // negative speed.
    const Refusal cases[] = {
        {0, "", kAmplitudeZeroText}, // lenient read: empty is 0
        {0, "0", kAmplitudeZeroText},
        {0, "99999999999", kEnterIntegerText},
        {1, "0", kSpeedZeroText},
        {1, "", kEnterIntegerText},
        {1, "2147483648", kEnterIntegerText},
        {2, "", kEnterIntegerText},
        {2, "0", ""}, // a cut-off of 0 switches the filter off
    };
    for (const auto& r : cases) {
        const auto& c = kDialogs[r.dialog];
        SCOPED_TRACE(std::string(c.name) + " '" + r.typed.toStdString() + "'");
        // No case types 1700, so finding it afterwards shows that a refused entry was not stored.
        const auto dialog = c.make(1700);
        const QStringList messages = TypeAndConfirm(*dialog, r.typed);
        if (r.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(c.value(*dialog), r.typed.toInt());
        } else {
            EXPECT_EQ(messages, QStringList{r.message});
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(c.value(*dialog), 1700);
            // The operator can correct the value and confirm.
            EXPECT_TRUE(TypeAndConfirm(*dialog, "1200").isEmpty());
            EXPECT_EQ(c.value(*dialog), 1200);
        }
    }
}

TEST(FilterDialog, UpDownStepsBy50FlooredAtZeroWithoutUpperLimit) {
    struct Step {
        QString start;
        bool up;
        QString expected;
    };
    // The ends are clamped: 30 - 50 gives 0, not -20, and 2147483640 + 50 stops at the largest int
    // instead of overflowing. An empty edit counts as 0, so up gives 50.
    const Step steps[] = {
        {"10000", true, "10050"}, {"10000", false, "9950"}, {"30", false, "0"},
        {"0", false, "0"},        {"", true, "50"},         {"2147483640", true, "2147483647"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.start.toStdString() + (s.up ? " up" : " down"));
        SetLvBoDlg dialog(0);
        dialog.show();
        dialog.Edit()->setText(s.start);
        QTest::mouseClick(s.up ? dialog.UpButton() : dialog.DownButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.Edit()->text(), s.expected);
    }

    // The arrow keys step like the buttons: 100, 150, 200, then back to 150.
    SetLvBoDlg dialog(100);
    dialog.show();
    QTest::keyClick(dialog.Edit(), Qt::Key_Up);
    QTest::keyClick(dialog.Edit(), Qt::Key_Up);
    QTest::keyClick(dialog.Edit(), Qt::Key_Down);
    EXPECT_EQ(dialog.Edit()->text(), "150");
}

// The dialogs that take a decimal number: their edits take digits and one point; OK accepts a
// value in range and refuses anything else with its message.
TEST(DecimalDialogs, AcceptAValueOrRefuseWithTheirMessage) {
    // Top and bottom 100 samples of 10 us apart: Tb - TO = 1000 us.
    tarvell::data::FileData record;
    record.sampleCount = 1024;
    record.sampleInterval = 10;
    record.waveSpeed = 3000;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ParamDialog>()> make;
        std::function<double(const ParamDialog&)> value;
        const char* typed;
        QString message; // empty: accepted
        double expected;
    };
    const auto gain = [] { return std::make_unique<SetExpGainDlg>(10.0f); };
    const auto gainValue = [](const ParamDialog& d) {
        return static_cast<double>(static_cast<const SetExpGainDlg&>(d).Value());
    };
    // The returned function runs later, from the table, so it copies top and bottom, which are
    // gone by then. It only refers to the record, which must outlive the table.
    const auto calibrate = [&record](std::int32_t top, std::int32_t bottom) {
        return [&record, top, bottom] {
            return std::make_unique<CalibrateSpeedDlg>(record, top, bottom, 1.5f);
        };
    };
    const auto speed = [](const ParamDialog& d) {
        return static_cast<double>(static_cast<const CalibrateSpeedDlg&>(d).Value());
    };
    // The wave runs the length twice in 1000 us: 2 m gives 4 m / 0.001 s = 4000 m/s, and 5.25 m
    // gives 10500. Both differ from the record's own 3000. For refused rows `expected` is a filler
    // that is not compared.
    const Case cases[] = {
        {"gain", gain, gainValue, "2.5", {}, 2.5},
        {"gain", gain, gainValue, "1000", {}, 1000.0},
        {"gain", gain, gainValue, "0.5", kEndGainRangeText, 0.0},
        {"gain", gain, gainValue, "1000.5", kEndGainRangeText, 0.0},
        {"gain", gain, gainValue, ".", kEnterNumberText, 0.0},
        {"calibrate", calibrate(50, 150), speed, "2", {}, 4000.0},
        {"calibrate", calibrate(50, 150), speed, "5.25", {}, 10500.0},
        {"calibrate", calibrate(50, 150), speed, "0.000", kLengthNotPositiveText, 0.0},
        {"calibrate", calibrate(50, 150), speed, "", kEnterNumberText, 0.0},
        {"calibrate", calibrate(50, 150), speed, "9999999", kNoSpeedForLengthText, 0.0},
        {"calibrate", calibrate(150, 50), speed, "2", kBottomNotAfterTopText, 0.0},
        {"calibrate", calibrate(50, 50), speed, "2", kBottomNotAfterTopText, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.typed + "'");
        const auto dialog = c.make();
        const QStringList messages = TypeAndConfirm(*dialog, c.typed);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(c.value(*dialog), c.expected);
        } else {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_TRUE(dialog->isVisible());
        }
        // Runs after accepted and refused entries alike. The second point is dropped but the digit
        // after it stays, hence 12.53.
        dialog->Edit()->clear();
        QTest::keyClicks(dialog->Edit(), "-1a2.5.3 ");
        EXPECT_EQ(dialog->Edit()->text(), "12.53");
    }
}
