/*
 * Lists one folder's files in a tree and carries out clicks, deletes and renames on them. A fill
 * turns the listing into model rows and remembers its folder in m_strListFolder; a row becomes a
 * path again by joining that folder with the row's NameRole value, not with its shown text. The
 * fill takes the highlight from m_strSelectPath, so that has to be right before a refresh. The
 * owner hears of the results through signals, which after a delete or rename follow the rebuild of
 * the tree.
 */
#include "browserqt/MyLeftTreeView.h"

#include "browser/FileRename.h"
#include "browser/FolderListing.h"
#include "browserqt/LocalNames.h"
#include "browserqt/ReNameDlg.h"
#include "data/SystemReason.h"
#include "data/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::browser {
namespace {

QString SystemReason(int error) {
    return QString::fromStdString(tarvell::data::SystemReason(error));
}

// Recurses on whatever has children, so the root's label is collected only when it has no file
// rows.
void AppendLeafNames(const QAbstractItemModel& model, const QModelIndex& parent, QStringList& out) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex item = model.index(row, 0, parent);
        if (model.hasChildren(item))
            AppendLeafNames(model, item, out);
        else
            out << item.data(NameRole).toString();
    }
}

enum class TrashResult { Trashed, Failed, StrayMove };

// Moves a file to the desktop trash. When Qt cannot set the trash up it still "succeeds", moving
// the file into files/ under the current folder; that move is undone and counts as a failure.
TrashResult MoveToTrash(const QString& path, QString& strayPath) {
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return TrashResult::Failed;
    // A real trash location comes back as an absolute path; a relative one is the mark of the
    // stray move.
    if (QDir::isAbsolutePath(inTrash))
        return TrashResult::Trashed;
    const QFileInfo moved(inTrash);
    QDir stray = moved.absoluteDir();
    // A true result means the move back did not happen, for instance because the old name is taken
    // again; the file then stays where it is and the caller must tell the user where.
    if (RenameNoReplace(QFile::encodeName(moved.absoluteFilePath()).toStdString(),
                        LocalPath(path))) {
        strayPath = moved.absoluteFilePath();
        return TrashResult::StrayMove;
    }
    // rmdir removes only empty folders, so a files/ or info/ folder that holds anything else
    // survives this cleanup.
    stray.rmdir(stray.absolutePath());
    if (stray.cdUp()) {
        stray.remove(QStringLiteral("info/") + moved.fileName() + QStringLiteral(".trashinfo"));
        stray.rmdir(QStringLiteral("info"));
    }
    return TrashResult::Failed;
}

} // namespace

QString RootLabel(const QString& folder) {
    QString trimmed = folder;
    // The size check keeps one slash for the file system root: "/data/run/" gives "run", while
    // "//" shrinks to "/" and is returned as such.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == QStringLiteral("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

MyLeftTreeView::MyLeftTreeView(QWidget* parent)
    : QWidget(parent), m_treeCtrl(new MyTreeCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeCtrl);
    connect(m_treeCtrl, &MyTreeCtrl::labelClicked, this, &MyLeftTreeView::OnLabelClicked);
    connect(m_treeCtrl, &MyTreeCtrl::fileActivated, this, &MyLeftTreeView::OnLabelClicked);
    connect(m_treeCtrl, &MyTreeCtrl::labelContextMenu, this, &MyLeftTreeView::OnLabelContextMenu);
}

MyTreeCtrl* MyLeftTreeView::Tree() {
    return m_treeCtrl;
}

QSize MyLeftTreeView::sizeHint() const {
    return {200, 200};
}

void MyLeftTreeView::RefreshTree() {
    m_treeCtrl->Model()->Clear();
    FillTree(m_strRootFolder);
}

// Resetting the model collapses the tree, so the root is expanded after the reset, and only then
// can the highlighted row be scrolled into view. Focus moves to the tree only when the highlighted
// file is in the list.
void MyLeftTreeView::FillTree(QString folder) {
    if (folder.isEmpty())
        return;
    const std::vector<ListedFile> listed = ListPtFiles(LocalPath(folder));
    std::vector<MyTreeModel::FileItem> items;
    items.reserve(listed.size());
    // The name keeps the bytes for the paths; the text is what people can read.
    for (const ListedFile& file : listed)
        items.push_back({QString::fromStdU16String(data::LocalNameToUtf16(file.name)),
                         TreeItemData{file.marked},
                         QString::fromStdString(data::LocalNameText(file.name, m_codePage))});
    // Kept apart from m_strRootFolder, which the owner may change before the next fill: the rows
    // shown still belong to this folder.
    m_strListFolder = folder;

    MyTreeModel* model = m_treeCtrl->Model();
    model->Reset(RootLabel(folder), std::move(items));
    if (model->FileCount() == 0)
        return;
    m_treeCtrl->expand(model->RootIndex());
    if (SelectHighlighted())
        m_treeCtrl->setFocus(Qt::OtherFocusReason);
}

bool MyLeftTreeView::SelectHighlighted() {
    // An unlisted path gives row -1, which FileIndex turns into an invalid index; setting that
    // clears the current item.
    const QModelIndex index = m_treeCtrl->Model()->FileIndex(ListedRow(m_strSelectPath));
    m_treeCtrl->setCurrentIndex(index);
    if (!index.isValid())
        return false;
    m_treeCtrl->scrollTo(index);
    return true;
}

QStringList MyLeftTreeView::ListedFileNames() const {
    QStringList names;
    AppendLeafNames(*m_treeCtrl->Model(), QModelIndex(), names);
    return names;
}

int MyLeftTreeView::ListedRow(const QString& path) const {
    // Joining with an empty name yields the folder with exactly one separator added if needed:
    // "/data" becomes "/data/" and "/" stays "/". The separator keeps "/data2/a.pt" from matching
    // "/data".
    const QString prefix = JoinPath(m_strListFolder, QString());
    return path.startsWith(prefix) ? m_treeCtrl->Model()->FindFile(path.mid(prefix.size())) : -1;
}

QString MyLeftTreeView::ListedNeighbour(const QString& path, int step) const {
    const MyTreeModel* model = m_treeCtrl->Model();
    const int row = ListedRow(path);
    // Checked while still signed, before the cast to size_t. With 3 files, row 2 and step 1 give 3
    // and an empty result; step -1 gives row 1.
    if (row < 0 || row + step < 0 || row + step >= model->FileCount())
        return {};
    return JoinPath(m_strListFolder, model->Files()[static_cast<std::size_t>(row + step)].name);
}

// Only stores the setting; names already listed keep their text until the next fill.
void MyLeftTreeView::SetCodePage(const std::string& codePage) {
    m_codePage = codePage;
}

void MyLeftTreeView::ShowMessage(const QString& text) {
    // Calling an empty std::function throws, so an unset prompt is skipped: no message here, and
    // no choice, "no" or a rejected dialog elsewhere.
    if (m_prompts.message)
        m_prompts.message(this, text);
}

void MyLeftTreeView::OnLabelClicked(const QModelIndex& index) {
    // Clicks on the root's label arrive here too and are ignored.
    if (!m_treeCtrl->Model()->IsFile(index))
        return;
    // The owner opens the file with the checks and messages that every way of opening shares,
    // and puts the highlight back when the file cannot be read.
    const QString path = JoinPath(m_strListFolder, index.data(NameRole).toString());
    // Set before the signal, so that a receiver that restores the old path has the last word.
    m_strSelectPath = path;
    emit fileClicked(path);
}

void MyLeftTreeView::OnLabelContextMenu(const QModelIndex& index, const QPoint& globalPos) {
    const bool isFile = m_treeCtrl->Model()->IsFile(index);
    // Read before the menu opens: its event loop may let the tree be rebuilt, after which the
    // index must not be used.
    const QString name = index.data(NameRole).toString();
    m_treeCtrl->setCurrentIndex(index);

    QMenu menu(this);
    QAction* deleteAction = menu.addAction(QStringLiteral("删除"));
    QAction* renameAction = menu.addAction(QStringLiteral("重命名"));
    // The root stands for the folder itself, which these commands do not handle.
    deleteAction->setEnabled(isFile);
    renameAction->setEnabled(isFile);
    QAction* chosen = m_prompts.menu ? m_prompts.menu(menu, globalPos) : nullptr;

    m_strMenuPath = JoinPath(m_strListFolder, name);
    if (chosen == deleteAction)
        OnMenuDelete();
    else if (chosen == renameAction)
        OnMenuRename();
}

void MyLeftTreeView::OnMenuDelete() {
    // A copy, because prompts run event loops and the signals at the end still need the path this
    // command began with.
    const QString path = m_strMenuPath;
    const std::string native = LocalPath(path);
    const QString shown = ShownFileName(path, m_codePage);
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link whose target is gone can still be deleted,
    // and a link to a folder counts as a link.
    if (::lstat(native.c_str(), &st) != 0) {
        // Both values go in through one arg call, which replaces in a single pass; a file name
        // containing "%2" is therefore not taken for a placeholder.
        ShowMessage(QStringLiteral("无法删除文件“%1”：%2").arg(shown, SystemReason(errno)));
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        ShowMessage(QStringLiteral("“%1”不是文件，无法删除。").arg(shown));
        return;
    }
    // A measurement cannot be taken again: prefer the trash, and ask before anything final.
    // The trash is made inside the user's data folder, which a fresh account may still lack.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString strayPath;
    const TrashResult trashed = MoveToTrash(path, strayPath);
    QString note = QStringLiteral("已移到回收站：%1").arg(shown);
    // The file has left the folder in this case too, so the tree is refreshed and fileDeleted sent
    // just as after a normal move to the trash.
    if (trashed == TrashResult::StrayMove) {
        ShowMessage(
            QStringLiteral("无法将文件“%1”移到回收站，文件已移至“%2”。").arg(shown, strayPath));
        note = QStringLiteral("已移至“%1”：%2").arg(strayPath, shown);
    } else if (trashed == TrashResult::Failed) {
        const QString question =
            QStringLiteral("无法将文件“%1”移到回收站。\n是否永久删除？删除后无法恢复。").arg(shown);
        // An unset prompt counts as a refusal. Nothing has changed in the folder at this point, so
        // returning without a refresh or signal is right.
        if (!m_prompts.confirm || !m_prompts.confirm(this, question))
            return;
        // unlink removes the entry itself; for a symbolic link the target stays.
        if (::unlink(native.c_str()) != 0) {
            ShowMessage(QStringLiteral("无法删除文件“%1”：%2").arg(shown, SystemReason(errno)));
            return;
        }
        note = QStringLiteral("已永久删除：%1").arg(shown);
    }
    RefreshTree();
    emit fileDeleted(path);
    emit deleteNoted(note);
}

void MyLeftTreeView::OnMenuRename() {
    ReNameDlg dialog(this, m_strMenuPath, m_prompts, m_codePage);
    const int result = m_prompts.exec ? m_prompts.exec(dialog) : QDialog::Rejected;
    // Nothing here renames on disk: an accepted dialog is taken to mean that the file already
    // bears NewPath.
    if (result != QDialog::Accepted)
        return;
    // The highlighted file keeps its highlight under its new name.
    if (m_strSelectPath == m_strMenuPath)
        m_strSelectPath = dialog.NewPath();
    // Has to follow the change of m_strSelectPath, or the fill would look for the old name and
    // leave no file highlighted.
    RefreshTree();
    emit fileRenamed(m_strMenuPath, dialog.NewPath());
}

} // namespace tarvell::browser
