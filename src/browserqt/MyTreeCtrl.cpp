/*
 * Shows a folder and its files as a two-level tree, with a star after the label of marked files,
 * and reports clicks that hit the label itself. The model holds the rows, the delegate computes
 * label and star rectangles, and the view uses those same rectangles for hit tests, so what is
 * painted and what reacts agree. A model reset makes the view measure the names again and size its
 * single column. Slots may rebuild the model while a signal is being handled, so indexes do not
 * outlive an emit.
 */
#include "browserqt/MyTreeCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

namespace tarvell::browser {
namespace {

constexpr int kMarkSize = 16;
constexpr int kMarkGap = 1;

// Returns a reference into `file`, valid only as long as that item is.
const QString& ShownText(const MyTreeModel::FileItem& file) {
    return file.text.isEmpty() ? file.name : file.text;
}

} // namespace

MyTreeModel::MyTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    m_fileIcon.addFile(QStringLiteral(":/browser/file.svg"), QSize(), QIcon::Normal);
    m_fileIcon.addFile(QStringLiteral(":/browser/file-selected.svg"), QSize(), QIcon::Selected);
    m_folderIcon.addFile(QStringLiteral(":/browser/folder.svg"), QSize(), QIcon::Normal);
    // Registering the same picture for Selected keeps Qt from deriving a tinted one for the
    // selected folder.
    m_folderIcon.addFile(QStringLiteral(":/browser/folder.svg"), QSize(), QIcon::Selected);
}

void MyTreeModel::Reset(const QString& rootLabel, std::vector<FileItem> files) {
    beginResetModel();
    m_hasRoot = true;
    m_rootLabel = rootLabel;
    m_files = std::move(files);
    // Sends modelReset, on which the view refits its column; the new content must be complete by
    // now.
    endResetModel();
}

void MyTreeModel::Clear() {
    beginResetModel();
    m_hasRoot = false;
    m_rootLabel.clear();
    m_files.clear();
    endResetModel();
}

QModelIndex MyTreeModel::RootIndex() const {
    return m_hasRoot ? createIndex(0, 0, kRootId) : QModelIndex();
}

// Out-of-range rows, including the -1 of FindFile, give an invalid index, so a failed search can
// be passed straight in.
QModelIndex MyTreeModel::FileIndex(int row) const {
    if (!m_hasRoot || row < 0 || row >= FileCount())
        return {};
    return createIndex(row, 0, kFileId);
}

bool MyTreeModel::IsFile(const QModelIndex& index) const {
    // The model check matters because internal ids mean something only within the model that made
    // them.
    return index.isValid() && index.model() == this && index.internalId() == kFileId;
}

int MyTreeModel::FindFile(const QString& name) const {
    // A linear, case-sensitive search on the stored name, not the shown text; of duplicates the
    // first row wins.
    const auto it = std::find_if(m_files.begin(), m_files.end(),
                                 [&](const FileItem& f) { return f.name == name; });
    return it == m_files.end() ? -1 : static_cast<int>(it - m_files.begin());
}

QModelIndex MyTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0)
        return {};
    // Validity is tested before the id, because an invalid index also reports internal id 0, which
    // is kRootId. The same order is needed in rowCount and data.
    if (!parent.isValid())
        return row == 0 ? RootIndex() : QModelIndex();
    if (parent.internalId() == kRootId)
        return FileIndex(row);
    return {};
}

QModelIndex MyTreeModel::parent(const QModelIndex& child) const {
    return IsFile(child) ? RootIndex() : QModelIndex();
}

int MyTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return m_hasRoot ? 1 : 0;
    if (parent.column() == 0 && parent.internalId() == kRootId)
        return FileCount();
    return 0;
}

int MyTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant MyTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const bool file = index.internalId() == kFileId;
    // Guards against an index kept from a longer list: its row could lie past the end of m_files.
    if (file && (index.row() < 0 || index.row() >= FileCount()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return file ? ShownText(m_files[static_cast<std::size_t>(index.row())]) : m_rootLabel;
    case NameRole:
        return file ? m_files[static_cast<std::size_t>(index.row())].name : m_rootLabel;
    case Qt::DecorationRole:
        return file ? m_fileIcon : m_folderIcon;
    case MarkedRole:
        return file ? m_files[static_cast<std::size_t>(index.row())].data.bMarked
                    : m_rootData.bMarked;
    default:
        return {};
    }
}

Qt::ItemFlags MyTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

MarkDelegate::MarkDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_star(QIcon(QStringLiteral(":/browser/star.svg")).pixmap(kMarkSize, kMarkSize)) {}

// The style's text area can reach to the end of the row, so it is cut to the measured text. With
// an area of 180, an advance of 60 and a margin of 3, the label is min(180, 66) = 66 wide. A
// negative width becomes 0.
QRect MarkDelegate::LabelRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The style draws the text inset by this margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width =
        std::min(text.width(), opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin);
    return {text.left(), text.top(), std::max(width, 0), text.height()};
}

QRect MarkDelegate::MarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect label = LabelRect(option, index);
    // QRect::right() is left + width - 1, hence the extra 1. A label at left 40 and 66 wide ends
    // at 105, so the star starts at 107; in a label 20 high it sits 2 below the top.
    return {label.right() + 1 + kMarkGap, label.top() + (label.height() - kMarkSize) / 2, kMarkSize,
            kMarkSize};
}

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The base paints first, so the star lies on top of the selection background.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data(MarkedRole).toBool())
        painter->drawPixmap(MarkRect(option, index).topLeft(), m_star);
}

QSize MarkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(MarkedRole).toBool())
        size.rwidth() += kMarkGap + kMarkSize;
    // Applied to unmarked items too: with uniform row heights the view takes the height from one
    // item, so it must not depend on the mark.
    size.setHeight(std::max(size.height(), kMarkSize + 2));
    return size;
}

MyTreeCtrl::MyTreeCtrl(QWidget* parent)
    : QTreeView(parent), m_model(new MyTreeModel(this)), m_delegate(new MarkDelegate(this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setUniformRowHeights(true); // keeps layout of a long folder cheap
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sizing to contents would measure every label on each layout; FitColumn estimates once.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    // Connected after setModel, so the view has handled the reset itself before the column is
    // fitted.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MyTreeCtrl::FitColumn);
}

// Estimates the width of the widest row. Each distinct character is measured once and its advance
// reused, the names are summed from these, and the fixed part around the text is taken from the
// root's size hint.
void MyTreeCtrl::FitColumn() {
    m_contentWidth = 0;
    if (!m_model->HasRoot()) {
        ApplyColumnWidth();
        return;
    }
    const QFontMetrics metrics(font());
    // Summed character advances: within a pixel or two of the shaped width, and cheap enough for
    // thousands of names.
    std::array<int, 128> ascii{};
    // -1 stands for "not measured yet", as 0 is a possible advance.
    ascii.fill(-1);
    QHash<char16_t, int> other;
    const auto advance = [&](QChar c) {
        const char16_t code = c.unicode();
        if (code < ascii.size()) {
            int& a = ascii[code];
            if (a < 0)
                a = metrics.horizontalAdvance(c);
            return a;
        }
        auto it = other.find(code);
        if (it == other.end())
            it = other.insert(code, metrics.horizontalAdvance(c));
        return *it;
    };
    int widest = 0;
    for (const MyTreeModel::FileItem& file : m_model->Files()) {
        int width = 0;
        for (const QChar c : ShownText(file))
            width += advance(c);
        // The same allowance that MarkDelegate::sizeHint adds, so the star of the longest name can
        // be scrolled into view.
        if (file.data.bMarked)
            width += kMarkGap + kMarkSize;
        widest = std::max(widest, width);
    }

    // Icon and margins around the text, as the style lays them out.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex root = m_model->RootIndex();
    const int rootText = metrics.horizontalAdvance(m_model->RootLabel());
    // What remains of the root's hint without its text: a hint of 70 with text of 40 leaves 30.
    // The qualified call asks the base class, leaving out MarkDelegate's own additions.
    const int chrome = m_delegate->QStyledItemDelegate::sizeHint(option, root).width() - rootText;
    const int slack = 2;
    // The root is indented once, files twice. With indentation 20, chrome 30, root text 40 and
    // widest name 100, this is max(90, 170) + 2 = 172.
    m_contentWidth =
        std::max(indentation() + chrome + rootText, 2 * indentation() + chrome + widest) + slack;
    ApplyColumnWidth();
}

void MyTreeCtrl::ApplyColumnWidth() {
    // A content width of 172 gives a column of 300 in a viewport 300 wide, but stays 172 in one of
    // 150, where the horizontal scroll bar takes over.
    header()->resizeSection(0, std::max(m_contentWidth, viewport()->width()));
}

bool MyTreeCtrl::viewportEvent(QEvent* event) {
    // Uses the stored content width, so resizing the pane does not measure the names again.
    if (event->type() == QEvent::Resize)
        ApplyColumnWidth();
    return QTreeView::viewportEvent(event);
}

void MyTreeCtrl::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    // A font changes the character advances and a style changes the icon and margins, so both need
    // a new measurement.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitColumn();
}

QStyleOptionViewItem MyTreeCtrl::ItemOption(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // visualRect is in viewport coordinates and follows scrolling, so rectangles derived from this
    // option can be compared with mouse positions.
    option.rect = visualRect(index);
    return option;
}

QRect MyTreeCtrl::LabelRect(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return m_delegate->LabelRect(ItemOption(index), index);
}

QRect MyTreeCtrl::MarkRect(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return m_delegate->MarkRect(ItemOption(index), index);
}

QModelIndex MyTreeCtrl::LabelAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    // indexAt accepts any point on the row; this check drops hits on the icon, the star and the
    // empty space after the text.
    if (!index.isValid() || !LabelRect(index).contains(viewportPos))
        return {};
    return index;
}

void MyTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // Any other button clears the stored index. As a persistent index it also turns invalid if the
    // model is reset before the release.
    m_pressed =
        event->button() == Qt::LeftButton ? LabelAt(event->position().toPoint()) : QModelIndex();
    QTreeView::mousePressEvent(event);
}

void MyTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex pressed = m_pressed;
    // Cleared before the signal. The second release of a double click thus finds nothing pressed,
    // and labelClicked is sent once, not twice.
    m_pressed = QModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid())
        return;
    if (LabelAt(event->position().toPoint()) == pressed)
        emit labelClicked(pressed);
}

void MyTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The base class gets only what is not a left double click on a file.
    if (event->button() != Qt::LeftButton || !m_model->IsFile(index)) {
        QTreeView::mouseDoubleClickEvent(event); // the root opens and closes
        return;
    }
    event->accept();
    if (!LabelRect(index).contains(at))
        emit fileActivated(index);
}

void MyTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; with Ctrl, Shift or
    // Alt held the key goes to the base class.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    // Enter on the root is accepted but has no effect.
    if (m_model->IsFile(currentIndex()))
        emit fileActivated(currentIndex());
}

void MyTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // A right click counts only on a label; elsewhere it is swallowed. Other triggers, such as the
    // menu key, have no useful mouse position, so the menu opens at the lower left corner of the
    // current item's label.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = LabelAt(event->pos());
        if (index.isValid())
            emit labelContextMenu(index, event->globalPos());
        return;
    }
    const QModelIndex index = currentIndex();
    if (index.isValid())
        emit labelContextMenu(index, viewport()->mapToGlobal(LabelRect(index).bottomLeft()));
}

} // namespace tarvell::browser
