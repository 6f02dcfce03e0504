#pragma once

#include "view/ParamDialog.h"

namespace tarvell::view {

// "指数放大设置": the gain the exponential amplification of the trace reaches at its last
// sample.
class SetExpGainDlg : public ParamDialog {
    Q_OBJECT
public:
    explicit SetExpGainDlg(float endGain, QWidget* parent = nullptr);

    float Value() const { return m_fValue; }

protected:
    std::optional<QString> TakeValue() override;

private:
    float m_fValue = 0.0f;
};

// Below 1 the late trace would shrink instead of grow; the upper bound catches a typing slip.
constexpr double kEndGainMin = 1.0;
constexpr double kEndGainMax = 1000.0;
inline const QString kEndGainRangeText = QStringLiteral("末端增益须在1到1000之间，请重新输入！");

} // namespace tarvell::view
