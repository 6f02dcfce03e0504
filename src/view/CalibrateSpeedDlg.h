#pragma once

#include "data/FileData.h"
#include "view/ParamDialog.h"

#include <cstdint>

namespace tarvell::view {

// "标定波速": the wave speed that makes the total length between the placed top and bottom
// equal a known length of the post.
class CalibrateSpeedDlg : public ParamDialog {
    Q_OBJECT
public:
    // The edit starts with the length the view shows now.
    CalibrateSpeedDlg(const data::FileData& record, std::int32_t topIndex, std::int32_t bottomIndex,
                      float totalLength, QWidget* parent = nullptr);

    // The calibrated wave speed, m/s.
    int Value() const { return m_nValue; }

protected:
    std::optional<QString> TakeValue() override;

private:
    const data::FileData& m_record;
    std::int32_t m_topIndex = 0;
    std::int32_t m_bottomIndex = 0;
    int m_nValue = 0;
};

inline const QString kBottomNotAfterTopText =
    QStringLiteral("桩底须在桩顶之后才能标定波速，请先重新定位桩底。");
inline const QString kLengthNotPositiveText = QStringLiteral("已知桩长必须大于0，请重新输入！");
inline const QString kNoSpeedForLengthText =
    QStringLiteral("由此桩长得不到有效的波速，请重新输入！");

// The question a calibrated speed outside the usual range (IsUsualWaveSpeed) asks.
QString UnusualSpeedQuestion(int waveSpeed);

} // namespace tarvell::view
