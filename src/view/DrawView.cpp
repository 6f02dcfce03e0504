/*
 * Holds the open record and lays out one MyView per channel, which work on that record through
 * this container. A load fills m_curData, and PrepareViews then hands it to the views and starts a
 * new history. When a view reports a change, CommitAnalysis takes a snapshot and passes the signal
 * on if the history gained a step. Undo and redo go the other way: a stored snapshot is written
 * into the views and the record, and everything is repainted.
 */
#include "view/DrawView.h"

#include "plot/ViewLogic.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace tarvell::view {

namespace {

constexpr int kMargin = 10;

} // namespace

DrawView::DrawView(plot::DisplayState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    // Qt no longer clears the background, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Initial layout: the first view down to a third of the height, the others below it.
    const int width = std::max(this->width() - 2 * kMargin, 0);
    const int height = this->height();
    int top = kMargin;
    for (int c = 0; c < data::kChannels; ++c) {
        auto* view = new MyView(*this, c);
        const int viewHeight = c == 0 ? height / 3 - kMargin : (height - kMargin) / 3;
        view->setGeometry(kMargin, top, width, std::max(viewHeight, 0));
        top += std::max(viewHeight, 0) + kMargin;
        connect(view, &MyView::painted, this, &DrawView::painted);
        connect(view, &MyView::displayStateChanged, this, &DrawView::displayStateChanged);
        connect(view, &MyView::printSettingsRequested, this, &DrawView::printSettingsRequested);
        // Goes to CommitAnalysis instead of straight on, so a command that left the analysis as it
        // was sends no signal out of this widget.
        connect(view, &MyView::analysisChanged, this, &DrawView::CommitAnalysis);
        connect(view, &MyView::noted, this, &DrawView::noted);
        m_pViews[static_cast<std::size_t>(c)] = view;
        view->show();
    }
}

// Returns null outside the channel range, which includes the -1 that stands for no selection.
MyView* DrawView::View(int channel) const {
    if (channel < 0 || channel >= data::kChannels) {
        return nullptr;
    }
    return m_pViews[static_cast<std::size_t>(channel)];
}

// The pointers lead to the views' live states, so RestoreSnapshot and the zoom steps change the
// views through them.
plot::ViewSet DrawView::Views() const {
    plot::ViewSet views{};
    for (std::size_t c = 0; c < views.size(); ++c) {
        views[c] = &m_pViews[c]->State();
    }
    return views;
}

data::Status DrawView::LoadFromFile(const std::string& path, const std::string& codePage) {
    return m_curData.LoadFromFile(path, codePage);
}

void DrawView::Load(const data::FileData& record) {
    m_curData = record;
    PrepareViews();
}

void DrawView::SetFilePath(const QString& path, const QString& folder) {
    m_strFilePath = path;
    m_strFolder = folder;
}

// Neither repaints nor takes a history step. The caller does both, as MyView does with Repaint and
// analysisChanged.
void DrawView::SetWaveSpeed(std::int32_t waveSpeed) {
    plot::SetWaveSpeed(m_curData, waveSpeed);
    // Every view's suggestion searches the delays of plausible posts at the record's speed.
    for (plot::MyViewState* view : Views()) {
        plot::RefreshSuggestion(*view, m_curData);
    }
}

void DrawView::PrepareViews() {
    // Part of each view's paint key, so even loading the same record again makes the views paint
    // afresh.
    ++m_loadGeneration;
    for (MyView* view : m_pViews) {
        plot::LoadViewFromRecord(view->State(), m_curData, m_state);
        const QRect client = view->ClientRect();
        view->SizeBuffers(client.width(), client.height());
    }
    // Taken after all views were filled, so the loaded state is the one Modified() compares with.
    m_history.Reset(plot::TakeSnapshot(Views(), m_curData));
    // An analysed file opens on the channel it was saved with, so that saving it unchanged
    // writes what it holds; any other keeps the view selected before.
    if (m_curData.analysedFlag == 1 && m_curData.selectedChannel >= 0 &&
        m_curData.selectedChannel < data::kChannels) {
        SelectView(m_curData.selectedChannel);
    }
    RepaintAll();
}

void DrawView::CommitAnalysis() {
    // Before the first load the views show no record, so nothing of theirs is an analysis.
    if (m_state.m_bFileLoaded == 0) {
        return;
    }
    if (m_history.Commit(plot::TakeSnapshot(Views(), m_curData))) {
        emit analysisChanged();
    }
}

bool DrawView::Undo() {
    return Restore(m_history.Undo());
}

bool DrawView::Redo() {
    return Restore(m_history.Redo());
}

// Sends analysisChanged itself: the history has already moved to this step, so a Commit would find
// nothing new.
bool DrawView::Restore(const std::optional<plot::AnalysisSnapshot>& snapshot) {
    if (!snapshot) {
        return false;
    }
    plot::RestoreSnapshot(*snapshot, Views(), m_curData);
    RepaintAll();
    emit analysisChanged();
    return true;
}

data::AnalysisBlock DrawView::CollectAnalysis() const {
    data::AnalysisBlock block;
    for (std::size_t c = 0; c < block.channels.size(); ++c)
        block.channels[c] = plot::TakeAnalysis(m_pViews[c]->State(), m_curData);
    block.selectedChannel = selectedView;
    block.waveSpeed = m_curData.waveSpeed;
    return block;
}

void DrawView::ApplyAnalysis(const data::AnalysisBlock& block) {
    plot::RestoreSnapshot({block.channels, block.waveSpeed}, Views(), m_curData);
    // A channel outside the range becomes -1, no selection.
    SelectView(block.selectedChannel >= 0 && block.selectedChannel < data::kChannels
                   ? block.selectedChannel
                   : -1);
    RepaintAll();
    // One step for the whole block. The selected channel is not part of a snapshot, so a change of
    // it alone adds none.
    CommitAnalysis();
}

void DrawView::SetDisplayMode(int mode) {
    m_state.displayMode = mode;
    spectrumShown = mode == plot::ID_MENU_LIST ? 1 : 0;
    RepaintAll();
}

void DrawView::CompressTime() {
    plot::CompressTime(m_state, Views());
    RepaintAll();
}

void DrawView::ExpandTime() {
    plot::ExpandTime(m_state, Views());
    RepaintAll();
}

void DrawView::RepaintAll() {
    update();
    for (MyView* view : m_pViews) {
        view->Repaint();
    }
}

// Repaints the view that loses the selection; the new one shows its colour at its next paint.
void DrawView::SelectView(int channel) {
    const int previous = selectedView;
    // The old view repaints once it is no longer the selected one, or it would keep its colour.
    selectedView = channel;
    if (previous >= 0 && previous != channel) {
        if (MyView* view = View(previous)) {
            view->Repaint();
        }
    }
}

void DrawView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Closed before the signal, so that no slot runs while this painter is still active on the
    // widget.
    painter.end();
    emit painted();
}

void DrawView::resizeEvent(QResizeEvent* event) {
    const int cx = event->size().width();
    const int cy = event->size().height();
    // Three equal views with margins between them: a height of 650 gives 200 each, with tops at
    // 10, 220 and 430. The max keeps a very low window from giving negative heights.
    const int h = std::max((cy - 50) / 3, 0);
    for (int i = 0; i < data::kChannels; ++i) {
        MyView* view = m_pViews[static_cast<std::size_t>(i)];
        view->setGeometry(kMargin, kMargin + i * (h + kMargin), std::max(cx - 2 * kMargin, 0), h);
        view->Repaint();
    }
}

} // namespace tarvell::view
