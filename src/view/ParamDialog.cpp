/*
 * Gives parameter dialogs a shared frame and the parsers their edits are read with. The validator
 * only limits what can be typed, so the text is judged again when OK runs accept(), which asks the
 * subclass through TakeValue(). A returned message keeps the dialog open; no message closes it as
 * accepted.
 */
#include "view/ParamDialog.h"

#include "qtcommon/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvell::view {

void ShowDialogMessage(QWidget* parent, const QString& text) {
    qtcommon::ShowMessageBox(parent, QMessageBox::Warning, {text});
}

std::optional<double> ParseDecimal(const QString& text) {
    // The edit's validator lets an empty text and a lone "." through; this pattern needs at least
    // one digit. It also keeps out signs, exponents and group separators.
    static const QRegularExpression decimal(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the system's regional settings.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseWholeInt(const QString& text) {
    const QString trimmed = text.trimmed();
    // Ten characters are enough for 2147483647. The limit counts leading zeros too, so
    // "00000000005" gives nothing, while "9999999999" passes here and fails the range check.
    if (trimmed.isEmpty() || trimmed.size() > 10) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<int> ParseLeadingInt(const QString& text) {
    std::int64_t value = 0;
    for (const QChar ch : text.trimmed()) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
            break;
        }
        value = value * 10 + (ch.unicode() - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

ParamDialog::ParamDialog(const QString& caption, const QString& label, QWidget* parent,
                         EditKind kind)
    : QDialog(parent) {
    setWindowTitle(caption);
    setModal(true);

    auto* labelWidget = new QLabel(label, this);
    m_edit = new QLineEdit(this);
    const QString allowed =
        kind == EditKind::Decimal ? QStringLiteral("[0-9]*\\.?[0-9]*") : QStringLiteral("[0-9]*");
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), m_edit));
    labelWidget->setBuddy(m_edit);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(m_ok, &QPushButton::clicked, this, &ParamDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ParamDialog::reject);

    // Kept as a member so that a subclass can append its own controls beside the edit.
    m_editRow = new QHBoxLayout;
    m_editRow->addWidget(labelWidget);
    m_editRow->addWidget(m_edit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(m_editRow);
    column->addLayout(buttons);
    m_edit->setFocus();
}

void ParamDialog::accept() {
    if (const auto refusal = TakeValue()) {
        if (m_message) {
            m_message(this, *refusal);
        }
        // The refused text is selected so that the next key typed replaces it.
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}

} // namespace tarvell::view
