#include "view/SetSpeedDlg.h"

#include <QLineEdit>

namespace tarvell::view {

SetSpeedDlg::SetSpeedDlg(int waveSpeed, QWidget* parent)
    : ParamDialog(QStringLiteral("设置波速"), QStringLiteral("波速值"), parent),
      m_nValue(waveSpeed) {
    Edit()->setText(QString::number(waveSpeed));
}

std::optional<QString> SetSpeedDlg::TakeValue() {
    const auto value = ParseWholeInt(Edit()->text());
    if (!value) {
        return kEnterIntegerText;
    }
    // Lengths and the default exposed marker divide by the wave speed.
    if (*value == 0) {
        return kSpeedZeroText;
    }
    m_nValue = *value;
    return std::nullopt;
}

} // namespace tarvell::view
