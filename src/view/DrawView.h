#pragma once

#include "data/FileData.h"
#include "data/PtWriters.h"
#include "plot/AnalysisHistory.h"
#include "plot/DisplayState.h"
#include "plot/MyViewState.h"
#include "view/MyView.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvell::view {

// The analysis container: the open record and its three channel views in channel order.
class DrawView : public QWidget {
    Q_OBJECT
public:
    explicit DrawView(plot::DisplayState& state, QWidget* parent = nullptr);

    const data::FileData& CurData() const { return m_curData; }
    const QString& FilePath() const { return m_strFilePath; }
    const QString& Folder() const { return m_strFolder; }
    int SelectedView() const { return selectedView; }
    int SpectrumShown() const { return spectrumShown; }

    MyView* View(int channel) const;
    plot::ViewSet Views() const;
    plot::DisplayState& State() const { return m_state; }

    // Reads the file into the open record, all or nothing; the views keep what they show until
    // PrepareViews.
    data::Status LoadFromFile(const std::string& path, const std::string& codePage);
    // Takes `record` as the open record and prepares the views for it.
    void Load(const data::FileData& record);
    // After the record was loaded: filters each channel, hands it to its view with its
    // spectrum, markers, results, filter and amplitude, sizes the layers and sets the pen;
    // selects the saved channel of an analysed record; repaints.
    void PrepareViews();
    // The path of the open file and its folder, as the frame names them.
    void SetFilePath(const QString& path, const QString& folder);
    // The record's wave speed; every view's suggested bottom follows (readouts at their next
    // paint).
    void SetWaveSpeed(std::int32_t waveSpeed);
    // What the analysis save writes, from the three views, selectedView and the wave speed.
    data::AnalysisBlock CollectAnalysis() const;
    // Puts `block` into the views as one analysis step (an unsaved change that Undo takes back)
    // and selects its channel; repaints.
    void ApplyAnalysis(const data::AnalysisBlock& block);
    // ID_MENU_DRAW or ID_MENU_LIST; repaints.
    void SetDisplayMode(int mode);
    // One zoom step down or up for all three views; repaints even when the step is at its end.
    void CompressTime();
    void ExpandTime();
    void RepaintAll();

    // A left press in view `channel`: the previously selected view is repainted.
    void SelectView(int channel);
    // Counts PrepareViews calls, so the views know their plots are from an earlier record.
    std::uint64_t LoadGeneration() const { return m_loadGeneration; }

    // Undo and redo of the open file's analysis; a load (PrepareViews) starts a new history.
    // Each returns whether a step was taken, and repaints.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return m_history.CanUndo(); }
    bool CanRedo() const { return m_history.CanRedo(); }
    // The analysis differs from the one loaded or last saved.
    bool Modified() const { return m_history.Modified(); }
    // The analysis as it stands was saved.
    void MarkSaved() { m_history.MarkSaved(); }

signals:
    void painted();
    void displayStateChanged();
    void printSettingsRequested();
    // A view changed the analysis, or an undo or redo put another one back.
    void analysisChanged();
    // A view's note for the status bar (MyView::noted).
    void noted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // After a view's action: a new history step when the analysis differs from the last.
    void CommitAnalysis();
    bool Restore(const std::optional<plot::AnalysisSnapshot>& snapshot);

    data::FileData m_curData; // the open file
    QString m_strFilePath;    // full path of the open file
    QString m_strFolder;      // its folder
    int selectedView = -1;    // view last clicked
    int spectrumShown = 0;    // 1 while the spectrum plot is shown
    plot::DisplayState& m_state;
    std::array<MyView*, data::kChannels> m_pViews{};
    std::uint64_t m_loadGeneration = 0;
    plot::AnalysisHistory m_history;
};

} // namespace tarvell::view
