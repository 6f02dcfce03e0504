#include "view/SetMVDlg.h"

#include <QLineEdit>

namespace tarvell::view {

SetMVDlg::SetMVDlg(int amplitudeFullScale, QWidget* parent)
    : ParamDialog(QStringLiteral("设置幅值"), QStringLiteral("最大幅值"), parent),
      m_nValue(amplitudeFullScale) {
    Edit()->setText(QString::number(amplitudeFullScale));
}

std::optional<QString> SetMVDlg::TakeValue() {
    // Read leniently like atoi: an empty edit reads as 0, which the waveform scale cannot use.
    const auto value = ParseLeadingInt(Edit()->text());
    if (!value) {
        return kEnterIntegerText;
    }
    if (*value == 0) {
        return kAmplitudeZeroText;
    }
    m_nValue = *value;
    return std::nullopt;
}

} // namespace tarvell::view
