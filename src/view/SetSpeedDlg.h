#pragma once

#include "view/ParamDialog.h"

namespace tarvell::view {

// "设置波速": the wave speed of the record, shared by its three channels.
class SetSpeedDlg : public ParamDialog {
    Q_OBJECT
public:
    explicit SetSpeedDlg(int waveSpeed, QWidget* parent = nullptr);

    int Value() const { return m_nValue; }

protected:
    std::optional<QString> TakeValue() override;

private:
    int m_nValue = 0;
};

inline const QString kSpeedZeroText = QStringLiteral("波速值不能为0，请重新输入！");

} // namespace tarvell::view
