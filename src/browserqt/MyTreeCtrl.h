#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <vector>

namespace tarvell::browser {

// Per-item record: whether the file carries a saved analysis (always false for the root).
struct TreeItemData {
    bool bMarked = false;
};

// Item role that reports TreeItemData::bMarked as a bool.
inline constexpr int MarkedRole = Qt::UserRole + 1;
// Item role that reports a file's name as the folder listing gave it (data::LocalNameToUtf16),
// from which its path is built; the root reports its label.
inline constexpr int NameRole = Qt::UserRole + 2;

// The tree's two levels: one root item for the folder and one row per file under it.
class MyTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct FileItem {
        QString name; // the listing's bytes, without loss (data::LocalNameToUtf16)
        TreeItemData data;
        QString text; // as shown; empty: the name itself
    };

    explicit MyTreeModel(QObject* parent = nullptr);

    // Replaces the whole content in one reset.
    void Reset(const QString& rootLabel, std::vector<FileItem> files);
    void Clear();

    bool HasRoot() const { return m_hasRoot; }
    QModelIndex RootIndex() const;
    QModelIndex FileIndex(int row) const;
    int FileCount() const { return static_cast<int>(m_files.size()); }
    const std::vector<FileItem>& Files() const { return m_files; }
    const QString& RootLabel() const { return m_rootLabel; }
    bool IsFile(const QModelIndex& index) const;
    // Row of the file named exactly `name`, or -1.
    int FindFile(const QString& name) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // internalId of root and file indexes.
    static constexpr quintptr kRootId = 0;
    static constexpr quintptr kFileId = 1;

    bool m_hasRoot = false;
    QString m_rootLabel;
    TreeItemData m_rootData;
    std::vector<FileItem> m_files;
    QIcon m_fileIcon;   // sheet, pencil when selected
    QIcon m_folderIcon; // the same folder whether selected or not
};

// Paints an item as usual, then the star right after the label of a marked file.
class MarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MarkDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rectangle of the item's text alone, within the item rectangle of `option`.
    QRect LabelRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Where the star of a marked item goes.
    QRect MarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    QPixmap m_star;
};

// The folder tree: reports clicks and right clicks that land on an item's label.
class MyTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit MyTreeCtrl(QWidget* parent = nullptr);

    MyTreeModel* Model() const { return m_model; }
    MarkDelegate* Delegate() const { return m_delegate; }

    // Label (text only) and star rectangles of an item, in viewport coordinates.
    QRect LabelRect(const QModelIndex& index) const;
    QRect MarkRect(const QModelIndex& index) const;
    // The item whose label is under `viewportPos`, or an invalid index.
    QModelIndex LabelAt(const QPoint& viewportPos) const;

signals:
    // A left click pressed and released on the same item's label.
    void labelClicked(const QModelIndex& index);
    // A right click on an item's label (or the menu key on the current item).
    void labelContextMenu(const QModelIndex& index, const QPoint& globalPos);
    // Enter on the current file, or a double click on a file's row off its label (on the label
    // the first click of the two has reported it already).
    void fileActivated(const QModelIndex& index);

protected:
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QStyleOptionViewItem ItemOption(const QModelIndex& index) const;
    // Sizes the one column to the widest item (or the viewport, if wider), so long names scroll.
    void FitColumn();
    void ApplyColumnWidth();

    MyTreeModel* m_model = nullptr;
    MarkDelegate* m_delegate = nullptr;
    QPersistentModelIndex m_pressed;
    int m_contentWidth = 0;
};

} // namespace tarvell::browser
