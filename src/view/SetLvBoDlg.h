#pragma once

#include "view/ParamDialog.h"

class QToolButton;

namespace tarvell::view {

// "设置滤波": the low-pass cut-off of one channel, with an up-down stepping by 50 Hz.
class SetLvBoDlg : public ParamDialog {
    Q_OBJECT
public:
    explicit SetLvBoDlg(int filterHz, QWidget* parent = nullptr);

    int Value() const { return m_nValue; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    // One step of the up-down: +1 adds 50 without upper limit, -1 subtracts 50 floored at 0.
    void Step(int direction);

protected:
    std::optional<QString> TakeValue() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_nValue = 0;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

} // namespace tarvell::view
