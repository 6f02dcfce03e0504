#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvell::view {

// Shows a refusal to the operator; replaceable so tests can answer it.
using MessageHook = std::function<void(QWidget* parent, const QString& text)>;

// The message box every parameter dialog uses by default: OK button, caption "Tarvell".
void ShowDialogMessage(QWidget* parent, const QString& text);

// Text of the integer validation message of the edits.
inline const QString kEnterIntegerText = QStringLiteral("请输入一个整数。");

// Text of the number validation message of the decimal edits.
inline const QString kEnterNumberText = QStringLiteral("请输入一个数。");

// Parses a plain decimal number ("2", "2.5", ".5", "2."); anything else gives nothing.
std::optional<double> ParseDecimal(const QString& text);

// Parses a digits-only edit as a whole integer; empty text or a value beyond int32 gives nothing.
std::optional<int> ParseWholeInt(const QString& text);

// Leading decimal digits as the C library's atoi reads them (no digits give 0); nothing when the
// number does not fit in int32.
std::optional<int> ParseLeadingInt(const QString& text);

// What the edit of a parameter dialog lets the operator type.
enum class EditKind { Digits, Decimal };

// The common frame of the parameter dialogs: a caption, one label, one edit of digits (or of
// digits and one decimal point), "确定" and "取消". OK only closes when the subclass accepts the
// text.
class ParamDialog : public QDialog {
    Q_OBJECT
public:
    ParamDialog(const QString& caption, const QString& label, QWidget* parent,
                EditKind kind = EditKind::Digits);

    QLineEdit* Edit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    void SetMessageHook(MessageHook hook) { m_message = std::move(hook); }

    void accept() override;

protected:
    // Reads and checks the edit; on refusal returns the message to show.
    virtual std::optional<QString> TakeValue() = 0;
    QHBoxLayout* EditRow() const { return m_editRow; }

private:
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QHBoxLayout* m_editRow = nullptr;
    MessageHook m_message = ShowDialogMessage;
};

} // namespace tarvell::view
