/*
 * Offers the current end gain for editing and replaces it only when the text parses and lies
 * within both bounds, so a refused or cancelled entry leaves the earlier value.
 */
#include "view/SetExpGainDlg.h"

#include <QLineEdit>

namespace tarvell::view {

SetExpGainDlg::SetExpGainDlg(float endGain, QWidget* parent)
    : ParamDialog(QStringLiteral("指数放大设置"), QStringLiteral("末端增益(倍)"), parent,
                  EditKind::Decimal),
      m_fValue(endGain) {
    // Six significant digits hide the float's rounding: 2.3f shows as "2.3".
    Edit()->setText(QString::number(static_cast<double>(endGain), 'g', 6));
}

std::optional<QString> SetExpGainDlg::TakeValue() {
    const auto gain = ParseDecimal(Edit()->text());
    if (!gain) {
        return kEnterNumberText;
    }
    if (*gain < kEndGainMin || *gain > kEndGainMax) {
        return kEndGainRangeText;
    }
    m_fValue = static_cast<float>(*gain);
    return std::nullopt;
}

} // namespace tarvell::view
