/*
 * Asks for the known length and turns it into a wave speed from the two marker positions.
 * TakeValue returns the text to show when the input fails, or stores the speed and returns
 * nullopt, so Value() stays 0 until an input has passed.
 */
#include "view/CalibrateSpeedDlg.h"

#include "plot/ViewLogic.h"

#include <QLineEdit>

namespace tarvell::view {

CalibrateSpeedDlg::CalibrateSpeedDlg(const data::FileData& record, std::int32_t topIndex,
                                     std::int32_t bottomIndex, float totalLength, QWidget* parent)
    : ParamDialog(QStringLiteral("标定波速"), QStringLiteral("已知桩长(m)"), parent,
                  EditKind::Decimal),
      m_record(record), m_topIndex(topIndex), m_bottomIndex(bottomIndex) {
    // A zero, negative or NaN length leaves the edit empty.
    if (totalLength > 0.0f) {
        Edit()->setText(QString::number(static_cast<double>(totalLength), 'f', 3));
    }
}

std::optional<QString> CalibrateSpeedDlg::TakeValue() {
    // No length helps while the bottom is not after the top: say so before anything typed.
    if (plot::SampleAt(m_record, m_bottomIndex) <= plot::SampleAt(m_record, m_topIndex)) {
        return kBottomNotAfterTopText;
    }
    const auto metres = ParseDecimal(Edit()->text());
    if (!metres) {
        return kEnterNumberText;
    }
    // Written as a negation so that a NaN is refused too.
    if (!(*metres > 0.0)) {
        return kLengthNotPositiveText;
    }
    const auto speed = plot::CalibratedWaveSpeed(m_record, m_topIndex, m_bottomIndex, *metres);
    if (!speed) {
        return kNoSpeedForLengthText;
    }
    // Reached after all checks, so a refused input leaves the earlier value in place.
    m_nValue = *speed;
    return std::nullopt;
}

QString UnusualSpeedQuestion(int waveSpeed) {
    return QStringLiteral("标定波速为 %1 m/s，超出常见范围（%2～%3 m/s），是否采用？")
        .arg(waveSpeed)
        .arg(plot::kUsualWaveSpeedMin)
        .arg(plot::kUsualWaveSpeedMax);
}

} // namespace tarvell::view
