#pragma once

#include "view/ParamDialog.h"

namespace tarvell::view {

// "设置幅值": the amplitude that maps to half the view height.
class SetMVDlg : public ParamDialog {
    Q_OBJECT
public:
    explicit SetMVDlg(int amplitudeFullScale, QWidget* parent = nullptr);

    int Value() const { return m_nValue; }

protected:
    std::optional<QString> TakeValue() override;

private:
    int m_nValue = 0;
};

inline const QString kAmplitudeZeroText = QStringLiteral("最大幅值不能为0，请重新输入！");

} // namespace tarvell::view
