#pragma once

#include "browserqt/BrowserPrompts.h"
#include "browserqt/MyTreeCtrl.h"
#include "data/FileData.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

namespace tarvell::browser {

// Text of the tree's root: the folder's last path component ("/" for the file system root).
QString RootLabel(const QString& folder);
// `folder`, a separator, `name`.
QString JoinPath(const QString& folder, const QString& name);

// The tree pane's content: the tree of one folder's .pt files, its click, menu, delete and rename.
class MyLeftTreeView : public QWidget {
    Q_OBJECT
public:
    explicit MyLeftTreeView(QWidget* parent = nullptr);

    QString m_strRootFolder; // folder shown; set by the open sequence
    QString m_strSelectPath; // file to select after a fill; set by the open sequence and a click
    QString m_strMenuPath;   // item last right-clicked
    QString m_strListFolder; // folder of the listed files
    BrowserPrompts m_prompts = DefaultPrompts();

    // Empties the tree, then fills it from m_strRootFolder.
    void RefreshTree();
    // Shows `folder` as the root with its .pt files under it; nothing for an empty folder.
    void FillTree(QString folder);
    MyTreeCtrl* Tree();
    // Makes the listed item of m_strSelectPath the current one, or none when it is not listed.
    bool SelectHighlighted();
    // Names of the tree's leaf items (NameRole), depth first from the first top-level item: the
    // names the print settings offer (the root alone when the folder holds no file).
    QStringList ListedFileNames() const;
    // The legacy code page that shows names that are not UTF-8 (the program's setting).
    void SetCodePage(const std::string& codePage);
    // Full path of the listed file `step` rows after `path`'s (before it for a negative step),
    // or empty when `path` is not listed or no file is there.
    QString ListedNeighbour(const QString& path, int step) const;

    // The context menu's commands on m_strMenuPath.
    void OnMenuDelete();
    void OnMenuRename();

    QSize sizeHint() const override;

signals:
    // A click on a file label, Enter on a file or a double click on its row. The receiver opens
    // the file; when it cannot, it sets m_strSelectPath back and calls SelectHighlighted.
    void fileClicked(const QString& fullPath);
    // A file was moved to the trash or deleted, or renamed; the tree has been rebuilt. A renamed
    // file that was highlighted is highlighted under its new name.
    void fileDeleted(const QString& fullPath);
    void fileRenamed(const QString& oldPath, const QString& newPath);
    // What a delete did to the file, in a line for the status bar ("已移到回收站：P5.pt"), so a
    // file that vanished from the tree can be found again.
    void deleteNoted(const QString& text);

private:
    void OnLabelClicked(const QModelIndex& index);
    void OnLabelContextMenu(const QModelIndex& index, const QPoint& globalPos);
    void ShowMessage(const QString& text);
    // Row of `path` among the listed files, or -1.
    int ListedRow(const QString& path) const;

    MyTreeCtrl* m_treeCtrl = nullptr;
    std::string m_codePage = data::kDefaultCodePage;
};

} // namespace tarvell::browser
