#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace tarvell::app {

// A button of a ribbon panel: its command and the letter that runs it from the key tips.
struct RibbonCommand {
    QAction* command = nullptr;
    QString keyTip;
};

// The ribbon: an application button with its menu and recent-file list, category tabs with
// panels of large buttons, tooltips, and key tips shown after a lone press of Alt: categories,
// then the panels of one, then the buttons of one panel.
class MyRibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit MyRibbonBar(QWidget* parent = nullptr);
    ~MyRibbonBar() override;

    QToolButton* ApplicationButton() const { return m_appButton; }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    void SetApplicationIcon(const QIcon& icon);

    // An entry of the application menu with its own text, mirroring `command`'s state.
    void AddMenuCommand(const QString& text, QAction* command);
    // The bottom entry of the application menu.
    void SetMenuExit(const QString& text, QAction* command);
    // The recent-file list, most recent first; choosing an entry emits recentFileChosen.
    void SetRecentFiles(const QStringList& paths);
    QList<QAction*> RecentActions() const { return m_recentActions; }

    int AddCategory(const QString& name, const QString& keyTip = {});
    void AddPanel(int category, const QString& name, const QString& keyTip,
                  const QList<RibbonCommand>& commands);
    int CategoryCount() const;
    int CurrentCategory() const;
    void SetCurrentCategory(int category);
    QToolButton* ButtonFor(const QAction* command) const;

    // Key tips: level 1 shows the application button and categories, level 2 the panels of the
    // current category, level 3 the buttons of one panel; 0 means hidden. Esc steps back a level.
    int KeyTipLevel() const { return m_keyTipLevel; }
    QStringList VisibleKeyTips() const;
    // The tips shown greyed: buttons whose command is disabled, which their letter leaves alone.
    QStringList DisabledKeyTips() const;

signals:
    void recentFileChosen(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct KeyTip {
        QString key;
        int level = 1;
        int category = -1;              // the category a level-2 or level-3 tip belongs to
        std::function<QPoint()> anchor; // top centre of the badge, in ribbon coordinates
        QLabel* badge = nullptr;
        std::function<void()> act;
        int panel = -1;                   // the panel a level-2 tip opens or a level-3 tip is on
        const QAction* command = nullptr; // a button's command: its tip is greyed while disabled
    };

    void ShowKeyTips(int level);
    bool TipShownAt(const KeyTip& tip, int level) const;
    void HideKeyTips();
    bool HandleKeyTipKey(int key);
    void OpenApplicationMenu();

    QToolButton* m_appButton = nullptr;
    QMenu* m_appMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QAction* m_recentTitle = nullptr;
    QAction* m_exitSeparator = nullptr;
    QList<QAction*> m_recentActions;
    QButtonGroup* m_tabs = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QStackedWidget* m_pages = nullptr;
    QHash<const QAction*, QToolButton*> m_buttons;
    std::vector<KeyTip> m_keyTips;
    int m_keyTipLevel = 0;
    int m_keyTipPanel = -1; // the panel whose buttons level 3 shows
    int m_panelCount = 0;
    bool m_altAlone = false;
};

} // namespace tarvell::app
