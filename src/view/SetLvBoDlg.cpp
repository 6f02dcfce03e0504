/*
 * Edits a filter frequency as a whole number that can be typed or stepped. The arrow buttons and
 * the Up and Down keys both go through Step(), which rewrites only the text. The stored value
 * changes when OK runs TakeValue(), so stepping and then cancelling leaves it as it was.
 */
#include "view/SetLvBoDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvell::view {

namespace {

constexpr int kFilterStep = 50;

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // Clicking an arrow leaves the keyboard focus in the edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 12);
    return button;
}

} // namespace

SetLvBoDlg::SetLvBoDlg(int filterHz, QWidget* parent)
    : ParamDialog(QStringLiteral("设置滤波"), QStringLiteral("滤波"), parent), m_nValue(filterHz) {
    Edit()->setText(QString::number(filterHz));
    Edit()->installEventFilter(this);

    m_up = MakeArrow(Qt::UpArrow, this);
    m_down = MakeArrow(Qt::DownArrow, this);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    EditRow()->addLayout(arrows);
}

void SetLvBoDlg::Step(int direction) {
    // Text that is no integer counts as 0, as the edit's integer read gives.
    const std::int64_t current = ParseWholeInt(Edit()->text()).value_or(0);
    // Worked out in 64 bits so that a step up from near the int maximum is clamped instead of
    // overflowing. A step down from 30 gives -20, which becomes 0.
    std::int64_t next = current + (direction > 0 ? kFilterStep : -kFilterStep);
    next = std::clamp<std::int64_t>(next, 0, std::numeric_limits<int>::max());
    Edit()->setText(QString::number(next));
}

std::optional<QString> SetLvBoDlg::TakeValue() {
    const auto value = ParseWholeInt(Edit()->text());
    if (!value) {
        return kEnterIntegerText;
    }
    m_nValue = *value;
    return std::nullopt;
}

bool SetLvBoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // The key is consumed here, so the edit does not handle it as well.
            return true;
        }
    }
    return ParamDialog::eventFilter(watched, event);
}

} // namespace tarvell::view
