/*
 * Builds the ribbon: a tab row over stacked pages of button panels, an application menu with
 * recent files, and key tips for keyboard use. AddCategory has to come before AddPanel, which
 * takes the index it returns. Both add to m_keyTips, a flat list whose entries carry a level: 1
 * for tabs and the application button, 2 for panels, 3 for buttons. The event filter moves
 * m_keyTipLevel through these levels, where 0 means no tips, and a matching key runs the entry's
 * act.
 */
#include "app/MyRibbonBar.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tarvell::app {

namespace {

constexpr int kLargeIcon = 32;

// The look of the ribbon: blue gradients, panels with captions, warm hover on buttons.
const char* const kRibbonStyle = R"(
tarvell--app--MyRibbonBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #dfeaf7, stop:1 #c9dbf1); }
QToolButton#RibbonTab { color: #15428b; padding: 3px 16px; margin: 0px;
    border: 1px solid transparent; border-bottom: none; background: transparent;
    border-top-left-radius: 3px; border-top-right-radius: 3px; }
QToolButton#RibbonTab:checked { background: #f4f8fd; border-color: #8db2e3; }
QToolButton#RibbonTab:hover:!checked { background: #eaf2fc; border-color: #b5cde9; }
QStackedWidget#RibbonPages { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #f4f8fd, stop:0.75 #dae7f6, stop:1 #c7daf1);
    border: 1px solid #8db2e3; border-radius: 3px; }
QFrame#RibbonPanel { background: transparent; border: none;
    border-right: 1px solid #a9c3e3; }
QLabel#RibbonPanelCaption { color: #3e6aaa; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #c9dcf2, stop:1 #b9d0ec); border-radius: 2px; padding: 1px 6px; }
QToolButton#RibbonButton { color: #15365f; border: 1px solid transparent; border-radius: 3px;
    padding: 2px 2px 1px 2px; background: transparent; }
QToolButton#RibbonButton:hover { border-color: #dbce99; background: qlineargradient(x1:0, y1:0,
    x2:0, y2:1, stop:0 #fffbe6, stop:0.45 #ffe9a8, stop:0.5 #ffd86b, stop:1 #ffe79b); }
QToolButton#RibbonButton:pressed { border-color: #c2a15c; background: qlineargradient(x1:0, y1:0,
    x2:0, y2:1, stop:0 #f9c58d, stop:0.5 #f7a84c, stop:1 #fbd37c); }
QToolButton#RibbonButton:checked { border-color: #c2a15c; background: qlineargradient(x1:0, y1:0,
    x2:0, y2:1, stop:0 #fde7c2, stop:0.5 #fbd08a, stop:1 #fde0a6); }
QToolButton#RibbonButton:disabled { color: #8c9cb2; }
QToolButton#ApplicationButton { border: 1px solid #2b5b9e; border-radius: 15px;
    background: qradialgradient(cx:0.5, cy:0.35, radius:0.7, fx:0.5, fy:0.25,
    stop:0 #ffffff, stop:0.5 #bcd4f2, stop:1 #6e9bd3); }
QToolButton#ApplicationButton:hover { background: qradialgradient(cx:0.5, cy:0.35, radius:0.7,
    fx:0.5, fy:0.25, stop:0 #ffffff, stop:0.5 #ffe3a0, stop:1 #f0a030); }
QToolButton#ApplicationButton::menu-indicator { image: none; width: 0; }
QLabel#KeyTip { color: #1b1b1b; background: #fffbe8; border: 1px solid #7f7f7f;
    border-radius: 2px; padding: 0px 3px; font-size: 8pt; }
QLabel#KeyTip:disabled { color: #a0a0a0; background: #f4f4f4; border-color: #b8b8b8; }
)";

} // namespace

MyRibbonBar::MyRibbonBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MyRibbonBar"));
    // A QWidget subclass paints the background from its style sheet only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(kRibbonStyle));

    m_appMenu = new QMenu(this);
    m_appMenu->setMinimumWidth(300);
    m_appMenu->setToolTipsVisible(true);
    // The two separators are anchors for later inserts. Commands go before this one, recent files
    // before m_exitSeparator, and the exit entry after that, whatever order the setters are called
    // in.
    m_recentSeparator = m_appMenu->addSeparator();
    auto* title = new QLabel(QStringLiteral("最近使用的文档"), m_appMenu);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #15428b; padding: 4px 10px;"
                                        "border-bottom: 1px solid #c5d5ea;"));
    auto* titleAction = new QWidgetAction(m_appMenu);
    titleAction->setDefaultWidget(title);
    m_appMenu->addAction(titleAction);
    m_recentTitle = titleAction;
    m_exitSeparator = m_appMenu->addSeparator();

    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("ApplicationButton"));
    m_appButton->setFixedSize(30, 30);
    m_appButton->setIconSize(QSize(22, 22));
    m_appButton->setToolTip(QStringLiteral("应用程序菜单"));
    // A click on the ribbon must not take the keyboard from the widget being worked in; the tabs
    // do the same.
    m_appButton->setFocusPolicy(Qt::NoFocus);
    connect(m_appButton, &QToolButton::clicked, this, &MyRibbonBar::OpenApplicationMenu);

    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("RibbonPages"));
    // Works without a lookup because AddCategory gives a tab the index of its page as its button
    // id.
    connect(m_tabs, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);

    m_tabRow = new QHBoxLayout;
    m_tabRow->setContentsMargins(4, 3, 4, 0);
    m_tabRow->setSpacing(2);
    m_tabRow->addWidget(m_appButton, 0, Qt::AlignBottom);
    m_tabRow->addSpacing(6);
    // This stretch stays last in the row and pushes the tabs left; AddCategory inserts in front of
    // it.
    m_tabRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 3);
    layout->setSpacing(0);
    layout->addLayout(m_tabRow);
    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(3, 0, 3, 0);
    pageRow->addWidget(m_pages);
    layout->addLayout(pageRow);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The anchor is a function because the button's place is known only after layout. The null
    // badge is filled in when the tip is first shown.
    m_keyTips.push_back({QStringLiteral("F"), 1, -1,
                         [this] {
                             const QRect r = m_appButton->geometry();
                             return QPoint(r.center().x(), r.bottom() - 2);
                         },
                         nullptr, [this] { OpenApplicationMenu(); }});
    // Key events go to the focused widget, seldom the ribbon, so the filter sits on the
    // application.
    qApp->installEventFilter(this);
}

MyRibbonBar::~MyRibbonBar() {
    qApp->removeEventFilter(this);
}

void MyRibbonBar::SetApplicationIcon(const QIcon& icon) {
    m_appButton->setIcon(icon);
}

// Makes a separate entry so the menu can have its own text for the command. Icon and shortcut are
// copied once; afterwards only the enabled state follows the command.
void MyRibbonBar::AddMenuCommand(const QString& text, QAction* command) {
    auto* entry = new QAction(command->icon(), text, m_appMenu);
    entry->setShortcut(command->shortcut());
    entry->setShortcutContext(Qt::WidgetShortcut); // the command itself owns the key
    entry->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, entry,
            [entry, command] { entry->setEnabled(command->isEnabled()); });
    // With the command as context, the connection ends when the command is destroyed.
    connect(entry, &QAction::triggered, command, [command] {
        if (command->isEnabled())
            command->trigger();
    });
    m_appMenu->insertAction(m_recentSeparator, entry);
}

void MyRibbonBar::SetMenuExit(const QString& text, QAction* command) {
    auto* entry = new QAction(command->icon(), text, m_appMenu);
    connect(entry, &QAction::triggered, command, &QAction::trigger);
    // Lands behind the exit separator because it is appended; a second call would add a second
    // entry.
    m_appMenu->addAction(entry);
}

void MyRibbonBar::SetRecentFiles(const QStringList& paths) {
    for (QAction* a : m_recentActions) {
        m_appMenu->removeAction(a);
        // Deletion is deferred because the call may come from a slot of recentFileChosen, while
        // one of these entries is still emitting triggered.
        a->deleteLater();
    }
    m_recentActions.clear();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        QString name = QFileInfo(path).fileName();
        // A single "&" would mark a mnemonic: "A&B.pt" becomes "A&&B.pt" and is shown as "A&B.pt".
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first path becomes "&1 a.pt", so the key 1 picks it. The name goes in last, so a
        // "%2" within it is not replaced.
        auto* entry = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), m_appMenu);
        // A tool tip that looks like markup is taken for it: the path goes in escaped.
        entry->setToolTip(
            QStringLiteral("<p style='white-space:pre'>%1</p>").arg(path.toHtmlEscaped()));
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] { emit recentFileChosen(path); });
        m_appMenu->insertAction(m_exitSeparator, entry);
        m_recentActions.append(entry);
    }
}

// Returns the index that AddPanel and SetCurrentCategory expect, which is also the id of the tab
// button.
int MyRibbonBar::AddCategory(const QString& name, const QString& keyTip) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addStretch(1);
    m_pages->addWidget(page);
    const int index = m_pages->count() - 1;
    auto* tab = new QToolButton(this);
    tab->setObjectName(QStringLiteral("RibbonTab"));
    tab->setText(name);
    tab->setCheckable(true);
    // A stacked widget makes its first page current by itself, so the first tab is checked to
    // match.
    tab->setChecked(index == 0);
    tab->setFocusPolicy(Qt::NoFocus);
    m_tabs->addButton(tab, index);
    m_tabRow->insertWidget(m_tabRow->count() - 1, tab, 0, Qt::AlignBottom);
    if (!keyTip.isEmpty()) {
        m_keyTips.push_back({keyTip, 1, -1,
                             [tab] {
                                 const QRect r = tab->geometry();
                                 return QPoint(r.center().x(), r.bottom() - 2);
                             },
                             nullptr,
                             [this, index] {
                                 // The category has to change first, because ShowKeyTips(2) picks
                                 // the panel tips of the current one.
                                 SetCurrentCategory(index);
                                 ShowKeyTips(2);
                             }});
    }
    return index;
}

void MyRibbonBar::AddPanel(int category, const QString& name, const QString& keyTip,
                           const QList<RibbonCommand>& commands) {
    // `category` must come from AddCategory, since the page is used without a check and its layout
    // is taken to be the row made there.
    QWidget* page = m_pages->widget(category);
    auto* pageRow = static_cast<QHBoxLayout*>(page->layout());

    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("RibbonPanel"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(3, 1, 3, 1);
    buttons->setSpacing(1);
    // Panels are numbered across all categories, so the number alone identifies a panel when
    // button tips are chosen.
    const int panelIndex = m_panelCount++;
    for (const RibbonCommand& entry : commands) {
        QAction* command = entry.command;
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("RibbonButton"));
        // The button takes text, icon, enabled and checked state from the action and triggers it
        // when clicked.
        button->setDefaultAction(command);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
        button->setAutoRaise(true);
        button->setMinimumWidth(54);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding); // never elided
        buttons->addWidget(button);
        // For a command placed in two panels, the later button is the one ButtonFor finds.
        m_buttons.insert(command, button);
        if (!entry.keyTip.isEmpty()) {
            KeyTip tip{entry.keyTip,
                       3,
                       category,
                       [this, button] {
                           return button->mapTo(this,
                                                QPoint(button->width() / 2, button->height() - 6));
                       },
                       nullptr,
                       [this, command] {
                           // The tips go first, since a command may open a dialog and not return
                           // until it closes.
                           HideKeyTips();
                           command->trigger();
                       }};
            tip.panel = panelIndex;
            tip.command = command;
            m_keyTips.push_back(std::move(tip));
        }
    }
    auto* caption = new QLabel(name, panel);
    caption->setObjectName(QStringLiteral("RibbonPanelCaption"));
    caption->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 4, 2);
    column->setSpacing(2);
    column->addLayout(buttons, 1);
    column->addWidget(caption);
    pageRow->insertWidget(pageRow->count() - 1, panel);

    if (!keyTip.isEmpty()) {
        KeyTip tip{keyTip,
                   2,
                   category,
                   [this, caption] {
                       // Beside the caption's text, so the caption stays readable.
                       const QRect r = caption->rect();
                       const int text = caption->fontMetrics().horizontalAdvance(caption->text());
                       // With a caption 100 wide and a text of 40, the centre is 49 and the tip is
                       // centred on 49 + 20 + 12 = 81.
                       return caption->mapTo(this, QPoint(r.center().x() + text / 2 + 12, r.top()));
                   },
                   nullptr,
                   [this, panelIndex] {
                       // Has to be set before level 3 is shown, because TipShownAt compares button
                       // tips with it.
                       m_keyTipPanel = panelIndex;
                       ShowKeyTips(3);
                   }};
        tip.panel = panelIndex;
        m_keyTips.push_back(std::move(tip));
    }
}

int MyRibbonBar::CategoryCount() const {
    return m_pages->count();
}

int MyRibbonBar::CurrentCategory() const {
    return m_pages->currentIndex();
}

void MyRibbonBar::SetCurrentCategory(int category) {
    // Checking a tab from code does not emit idClicked, so the page is switched separately below.
    // An index without a tab or page changes nothing.
    if (QAbstractButton* tab = m_tabs->button(category))
        tab->setChecked(true);
    m_pages->setCurrentIndex(category);
}

QToolButton* MyRibbonBar::ButtonFor(const QAction* command) const {
    return m_buttons.value(command, nullptr);
}

QStringList MyRibbonBar::VisibleKeyTips() const {
    QStringList keys;
    for (const KeyTip& tip : m_keyTips)
        if (tip.badge && tip.badge->isVisible())
            keys.append(tip.key);
    return keys;
}

QStringList MyRibbonBar::DisabledKeyTips() const {
    QStringList keys;
    for (const KeyTip& tip : m_keyTips)
        if (tip.badge && tip.badge->isVisible() && !tip.badge->isEnabled())
            keys.append(tip.key);
    return keys;
}

// Tells whether a tip belongs to a level in the present state: level 1 tips need no more than the
// level, panel tips also the current category, button tips also the chosen panel. Drawing and key
// handling both use it, so the keys accepted match the tips on screen.
bool MyRibbonBar::TipShownAt(const KeyTip& tip, int level) const {
    if (tip.level != level)
        return false;
    if (level == 2)
        return tip.category == CurrentCategory();
    return level != 3 || tip.panel == m_keyTipPanel;
}

void MyRibbonBar::OpenApplicationMenu() {
    HideKeyTips();
    m_appMenu->popup(m_appButton->mapToGlobal(QPoint(0, m_appButton->height())));
}

void MyRibbonBar::ShowKeyTips(int level) {
    // Hiding resets the level to 0, so the new level can be stored only after it.
    HideKeyTips();
    m_keyTipLevel = level;
    for (KeyTip& tip : m_keyTips) {
        if (!TipShownAt(tip, level))
            continue;
        // Badges are made on first use and kept hidden between uses rather than rebuilt.
        if (!tip.badge) {
            tip.badge = new QLabel(tip.key, this);
            tip.badge->setObjectName(QStringLiteral("KeyTip"));
            tip.badge->setAlignment(Qt::AlignCenter);
        }
        tip.badge->setEnabled(!tip.command || tip.command->isEnabled());
        // The width is needed for centring: an anchor at x 60 and a badge 14 wide put its left
        // edge at 53.
        tip.badge->adjustSize();
        const QPoint at = tip.anchor();
        tip.badge->move(at.x() - tip.badge->width() / 2, at.y());
        tip.badge->raise();
        tip.badge->show();
    }
}

void MyRibbonBar::HideKeyTips() {
    m_keyTipLevel = 0;
    for (KeyTip& tip : m_keyTips)
        if (tip.badge)
            tip.badge->hide();
}

bool MyRibbonBar::HandleKeyTipKey(int key) {
    for (KeyTip& tip : m_keyTips) {
        // The key is compared as text, so Qt::Key_F matches the tip "F"; a tip in lower case would
        // not match. If two shown tips share a letter, the one added first wins.
        if (!TipShownAt(tip, m_keyTipLevel) || QKeySequence(key).toString() != tip.key)
            continue;
        // A disabled button's letter is taken and does nothing; its tip stays greyed.
        if (tip.command && !tip.command->isEnabled())
            return true;
        // Runs a copy, so the function stays alive even if what it does changes m_keyTips.
        const auto act = tip.act;
        act();
        return true;
    }
    return false;
}

// Returning true swallows the event before the widget sees it. Alt acts on release, and only if
// nothing came between, so that Alt combinations still work as shortcuts.
bool MyRibbonBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress && type != QEvent::WindowDeactivate)
        return false;
    // The filter also sees events sent to window objects, which are not widgets, and to other
    // windows such as dialogs and popup menus; both are left alone.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;

    if (type == QEvent::MouseButtonPress || type == QEvent::WindowDeactivate) {
        // A click or a switch to another window while Alt is down means that its release must not
        // open the tips.
        m_altAlone = false;
        HideKeyTips();
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Holding a key down must not walk through several levels; the repeats are swallowed while
    // tips are up.
    if (key->isAutoRepeat())
        return m_keyTipLevel != 0;
    if (type == QEvent::KeyPress) {
        if (key->key() == Qt::Key_Alt) {
            m_altAlone = true;
            return false;
        }
        m_altAlone = false;
        if (m_keyTipLevel != 0) {
            if (key->key() == Qt::Key_Escape) {
                // Escape goes back one level at a time: from 3 to 2, to 1, then hidden.
                if (m_keyTipLevel > 1)
                    ShowKeyTips(m_keyTipLevel - 1);
                else
                    HideKeyTips();
            } else if (!HandleKeyTipKey(key->key())) {
                // A key that matches no tip closes them and is still consumed, so it does not
                // reach the document as input.
                HideKeyTips();
            }
            return true;
        }
        if (key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_A &&
            key->key() <= Qt::Key_Z) {
            // Alt with a letter works without tips on screen by borrowing level 1 for the match.
            // On a hit the act sets the level itself: the application menu leaves 0, a tab leaves
            // 2. Otherwise it goes back to 0 and the key passes on as an ordinary shortcut.
            m_keyTipLevel = 1;
            if (HandleKeyTipKey(key->key()))
                return true;
            m_keyTipLevel = 0;
        }
        return false;
    }
    if (key->key() == Qt::Key_Alt && m_altAlone) {
        m_altAlone = false;
        // Alt pressed and released alone is a toggle: it closes tips at whatever level, or opens
        // level 1.
        if (m_keyTipLevel != 0)
            HideKeyTips();
        else
            ShowKeyTips(1);
        return true;
    }
    return false;
}

} // namespace tarvell::app
