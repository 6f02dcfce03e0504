#include "printing/PrintSetDlg.h"

#include "browser/FolderListing.h"
#include "data/PtWriters.h"
#include "data/TextCodec.h"
#include "gfx/FormatText.h"
#include "printing/DialogUnits.h"
#include "qtcommon/LocalPath.h"
#include "qtcommon/MessageBox.h"
#include "report/ReportChannel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <vector>

namespace tarvell::printing {
namespace {

const QString kCannotRead = QStringLiteral("无法读取文件");
const QString kCannotCreate = QStringLiteral("无法创建文件");
const QString kTooLong = QStringLiteral("报告信息太长或含有无法保存的文字，无法保存");
const QString kSaved = QStringLiteral("已保存！");
const QString kUnknownFile = QStringLiteral("未知文件");

// Entries of the reports-per-page combo, in order.
constexpr std::array<std::int32_t, 7> kReportsPerPage{4, 6, 8, 10, 12, 14, 16};

// The template's size in dialog units.
constexpr int kDialogWidth = 340;
constexpr int kDialogHeight = 263;

// One edit of the metadata group with its label, in dialog units.
struct EditRow {
    int id;
    const char* label;
    int y;
    int width;
    bool readOnly;
    QLineEdit* PrintSetDlg::*edit;
};

constexpr int kLabelX = 18;
constexpr int kEditX = 62; // room for the labels with their mnemonics
constexpr int kEditHeight = 14;

// The combo entry of a count of reports per page; -1 (none) for a count it does not offer.
int ComboIndexOf(std::int32_t reportsPerPage) {
    const auto it = std::find(kReportsPerPage.begin(), kReportsPerPage.end(), reportsPerPage);
    return it == kReportsPerPage.end() ? -1 : static_cast<int>(it - kReportsPerPage.begin());
}

QString FailureText(const data::Error& error) {
    switch (error.code) {
    case data::ErrorCode::CannotRead:
    case data::ErrorCode::BadFormat:
        return kCannotRead;
    case data::ErrorCode::CannotCreate:
    case data::ErrorCode::RecordingChanged:
        return kCannotCreate;
    case data::ErrorCode::DoesNotFit:
        break;
    }
    return kTooLong;
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

using qtcommon::LocalPath;

// An entry's file name; its text is the name as shown.
QString NameOf(const QListWidgetItem& item) {
    return item.data(Qt::UserRole).toString();
}

// The browser's order: natural, ignoring case, on the names as stored.
QStringList SortedLikeTheBrowser(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return browser::NaturalLess(LocalPath(a), LocalPath(b));
    });
    return names;
}

// The first entry named `name`: exactly, else ignoring case; -1 when none.
int FindEntry(const QListWidget& list, const QString& name) {
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (int row = 0; row < list.count(); ++row)
            if (NameOf(*list.item(row)).compare(name, cs) == 0)
                return row;
    return -1;
}

} // namespace

void ShowPrintSetMessage(QWidget* owner, const QString& text, const QString& detail,
                         qtcommon::MessageKind kind) {
    qtcommon::ShowMessageBox(owner, qtcommon::IconOf(kind), {text, detail});
}

PrintSetDlg::PrintSetDlg(PrintSetContext context, ReportChoice& choice, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_choice(choice) {
    if (!m_context.message)
        m_context.message = ShowPrintSetMessage;
    setWindowTitle(QStringLiteral("打印设置"));
    setModal(true);
    BuildControls();
    OnInitDialog();
    // Connected after the fill: only the user's own changes of selection reload the fields.
    connect(m_checkAll, &QCheckBox::clicked, this, &PrintSetDlg::OnSelectAll);
    connect(m_fileList, &QListWidget::itemSelectionChanged, this, &PrintSetDlg::OnSelChange);
    connect(m_btnSave, &QPushButton::clicked, this, &PrintSetDlg::SaveReportInfo);
    connect(m_btnBatch, &QPushButton::clicked, this, &PrintSetDlg::SaveReportInfoBatch);
    connect(m_btnOk, &QPushButton::clicked, this, &PrintSetDlg::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &PrintSetDlg::reject);
}

void PrintSetDlg::BuildControls() {
    const DialogUnits du = DialogUnitsOf(font());
    setFixedSize(du.MapSize(kDialogWidth, kDialogHeight));
    // Created in the template's order, which is also the tab order; a group box goes before
    // the controls it frames so it stays beneath them.
    auto place = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(du.Map(x, y, width, height));
    };
    // Text the template's width cannot hold at this font grows to the right up to `limit`
    // (dialog units), then moves left as far as it must.
    auto fitText = [&](QWidget* w, int limit) {
        QRect r = w->geometry();
        r.setWidth(std::max(r.width(), w->sizeHint().width()));
        const int right = du.Map(limit, 0, 0, 0).x();
        if (r.x() + r.width() > right)
            r.moveLeft(right - r.width());
        w->setGeometry(r);
    };
    auto label = [&](const QString& text, const char* name, int x, int y, int width, int height,
                     int limit) {
        auto* l = new QLabel(text, this);
        place(l, name, x, y, width, height);
        fitText(l, limit);
        return l;
    };

    m_btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_btnOk->setDefault(true);
    place(m_btnOk, "button1", 203, 241, 50, 14);
    m_btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    place(m_btnCancel, "button2", 264, 241, 50, 14);

    place(new QGroupBox(QStringLiteral("当前文件打印设置信息"), this), "groupInfo", 6, 5, 190, 229);
    label(QStringLiteral("当前文件"), "staticCurrent", 18, 17, 28, 8, 53);
    m_curFile = new QLabel(this);
    m_curFile->setTextFormat(Qt::PlainText);
    place(m_curFile, "static1007", 55, 17, 132, 8);

    const EditRow edits[] = {
        {1009, "工程名称(&G)", 33, 128, false, &PrintSetDlg::m_editTitle},
        {1010, "项目(&X)", 53, 69, false, &PrintSetDlg::m_editProject},
        {1011, "立柱编号(&B)", 73, 69, false, &PrintSetDlg::m_editPostNo},
        {1012, "外露长度(&L)", 93, 69, true, &PrintSetDlg::m_editExposed},
        {1005, "波速(&V)", 113, 69, true, &PrintSetDlg::m_editSpeed},
        {1014, "埋深(&M)", 132, 69, true, &PrintSetDlg::m_editDepth},
        {1015, "时间(&T)", 152, 69, false, &PrintSetDlg::m_editTestTime},
        {1016, "检测单位(&D)", 172, 128, false, &PrintSetDlg::m_editUnit},
        {1017, "检测人(&R)", 192, 69, false, &PrintSetDlg::m_editInspector},
    };
    for (const EditRow& row : edits) {
        const QByteArray id = QByteArray::number(row.id);
        // The label fills the row up to the edit, centred on it.
        QLabel* caption = label(QString::fromUtf8(row.label), ("label" + id).constData(), kLabelX,
                                row.y, kEditX - 1 - kLabelX, kEditHeight, kEditX - 1);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(row.readOnly);
        place(edit, ("edit" + id).constData(), kEditX, row.y, row.width, kEditHeight);
        caption->setBuddy(edit);
        this->*row.edit = edit;
    }

    m_btnSave = new QPushButton(QStringLiteral("单个保存(&S)"), this);
    place(m_btnSave, "button1018", 12, 213, 46, 14);
    m_btnBatch = new QPushButton(QStringLiteral("批量保存(&P)"), this);
    place(m_btnBatch, "button1022", 60, 213, 46, 14);
    m_checkApply = new QCheckBox(QStringLiteral("应用到后续文件(&Y)"), this);
    place(m_checkApply, "check1019", 110, 215, 60, 10);
    fitText(m_checkApply, 193);

    // The group's mnemonic stands for the list, which it frames but does not hold.
    m_groupFiles = new QGroupBox(QStringLiteral("文件选择(&F)"), this);
    place(m_groupFiles, "groupFiles", 203, 5, 129, 229);
    m_groupFiles->installEventFilter(this);
    m_fileList = new QListWidget(this);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    place(m_fileList, "list1021", 209, 18, 116, 179);
    m_checkAll = new QCheckBox(QStringLiteral("全    选(&A)"), this);
    place(m_checkAll, "check1020", 211, 200, 39, 10);
    fitText(m_checkAll, 329);
    QLabel* reports =
        label(QStringLiteral("打印报告数(&N)"), "staticReports", 211, 217, 35, 8, 260);
    m_comboPerPage = new QComboBox(this);
    for (const std::int32_t n : kReportsPerPage)
        m_comboPerPage->addItem(QString::number(n));
    // The template's height includes the dropped list; the closed box is as high as it needs.
    const QRect combo = du.Map(262, 215, 62, 30);
    m_comboPerPage->setObjectName(QStringLiteral("combo1023"));
    m_comboPerPage->setGeometry(combo.x(), combo.y(), combo.width(),
                                m_comboPerPage->sizeHint().height());
    reports->setBuddy(m_comboPerPage);

    // Tab follows the page: the fields the user types, top to bottom, the saves, the files, the
    // reports per page, OK and Cancel. The read-only fields are reached by a click or their
    // mnemonic. The first field has the keys when the dialog opens.
    for (QLineEdit* shown : {m_editExposed, m_editSpeed, m_editDepth})
        shown->setFocusPolicy(Qt::ClickFocus);
    const std::array<QWidget*, 14> tabOrder{
        m_editTitle,     m_editProject,  m_editPostNo, m_editTestTime, m_editUnit,
        m_editInspector, m_btnSave,      m_btnBatch,   m_checkApply,   m_fileList,
        m_checkAll,      m_comboPerPage, m_btnOk,      m_btnCancel};
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    m_editTitle->setFocus(Qt::OtherFocusReason);
}

bool PrintSetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_groupFiles && event->type() == QEvent::Shortcut) {
        m_fileList->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PrintSetDlg::OnInitDialog() {
    m_checkApply->setChecked(true); // shown ticked; m_bApplyToNext stays 0 until it is read
    LoadWorkingRecord(m_context.filePath);
    FillFromRecord(false);
    m_strEditPath = m_context.filePath;

    m_fileList->clear();
    for (const QString& name : SortedLikeTheBrowser(m_context.listedFiles)) {
        auto* item = new QListWidgetItem(ShownName(name), m_fileList);
        item->setData(Qt::UserRole, name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    m_strCurName = m_context.filePath.mid(m_context.filePath.lastIndexOf(u'/') + 1);
    if (const int row = FindEntry(*m_fileList, m_strCurName); row >= 0) {
        m_fileList->setCurrentRow(row);
        m_curFile->setText(ShownName(m_strCurName));
    }

    m_checkAll->setChecked(true);
    OnSelectAll(true);
    m_comboPerPage->setCurrentIndex(ComboIndexOf(m_choice.m_nReportsPerPage));
    m_choice.m_printFiles.clear(); // the previous choice goes as soon as the dialog opens
}

void PrintSetDlg::OnSelectAll(bool checked) {
    for (int row = 0; row < m_fileList->count(); ++row)
        m_fileList->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void PrintSetDlg::OnSelChange() {
    for (QLineEdit* edit : {m_editTitle, m_editProject, m_editPostNo, m_editExposed, m_editSpeed,
                            m_editDepth, m_editTestTime, m_editUnit, m_editInspector})
        edit->clear();
    const QList<QListWidgetItem*> selected = m_fileList->selectedItems();
    const QString name = selected.isEmpty() ? kUnknownFile : NameOf(*selected.constFirst());
    m_curFile->setText(selected.isEmpty() ? name : selected.constFirst()->text());
    m_strEditPath = PathOf(name);
    // An unreadable file shows empty fields rather than the previous file's values.
    if (LoadWorkingRecord(m_strEditPath))
        FillFromRecord(m_bApplyToNext != 0);
}

bool PrintSetDlg::LoadWorkingRecord(const QString& path) {
    return static_cast<bool>(m_record.LoadFromFile(LocalPath(path), m_context.codePage));
}

void PrintSetDlg::FillFromRecord(bool useRemembered) {
    if (data::HasReportInfo(m_record, data::ReportInfoFlag::ExactlyOne)) {
        const data::ReportInfo& info = m_record.reportInfo;
        m_editTitle->setText(FromUtf8(info.title));
        m_editProject->setText(FromUtf8(info.project));
        m_editPostNo->setText(FromUtf8(info.postNo));
        m_editTestTime->setText(FromUtf8(info.testTime));
        m_editUnit->setText(FromUtf8(info.unit));
        m_editInspector->setText(FromUtf8(info.inspector));
    } else {
        m_editProject->setText(FromUtf8(m_record.projectText));
        m_editPostNo->setText(FromUtf8(m_record.fileText));
        m_editTestTime->setText(FromUtf8(data::FormatDate(m_record.testDate)));
        if (useRemembered) {
            const data::ReportInfo& last = m_choice.m_lastInfo;
            m_editTitle->setText(FromUtf8(last.title));
            m_editTestTime->setText(FromUtf8(last.testTime));
            m_editUnit->setText(FromUtf8(last.unit));
            m_editInspector->setText(FromUtf8(last.inspector));
        }
    }
    FillReadOnly();
}

void PrintSetDlg::FillReadOnly() {
    // The channel shown in the analysis view; before any click, the one a report would show.
    const int channel = m_context.selectedView >= 0 && m_context.selectedView < data::kChannels
                            ? m_context.selectedView
                            : report::ReportChannel(m_record);
    const auto c = static_cast<std::size_t>(channel);
    m_editExposed->setText(FromUtf8(gfx::ShownLength(m_record.exposedLength[c])));
    m_editDepth->setText(FromUtf8(gfx::ShownLength(m_record.embeddedDepth[c])));
    m_editSpeed->setText(QString::asprintf("%d", m_record.waveSpeed));
}

void PrintSetDlg::ReadControls() {
    m_strTitle = m_editTitle->text();
    m_strProject = m_editProject->text();
    m_strPostNo = m_editPostNo->text();
    m_strTestTime = m_editTestTime->text();
    m_strUnit = m_editUnit->text();
    m_strInspector = m_editInspector->text();
    m_bApplyToNext = m_checkApply->isChecked() ? 1 : 0;
}

data::ReportInfo PrintSetDlg::TypedInfo() const {
    return {m_strTitle.toStdString(),    m_strProject.toStdString(), m_strPostNo.toStdString(),
            m_strTestTime.toStdString(), m_strUnit.toStdString(),    m_strInspector.toStdString()};
}

QStringList PrintSetDlg::CheckedNames() const {
    QStringList names;
    for (int row = 0; row < m_fileList->count(); ++row) {
        const QListWidgetItem* item = m_fileList->item(row);
        if (item->checkState() == Qt::Checked)
            names << NameOf(*item);
    }
    return names;
}

QString PrintSetDlg::ShownName(const QString& name) const {
    return QString::fromStdString(data::LocalNameText(name.toStdU16String(), m_context.codePage));
}

QString PrintSetDlg::PathOf(const QString& name) const {
    return m_context.folder + u'/' + name;
}

void PrintSetDlg::Message(const QString& text, const QString& detail, qtcommon::MessageKind kind) {
    m_context.message(this, text, detail, kind);
}

void PrintSetDlg::SaveReportInfo() {
    ReadControls();
    const data::ReportInfo info = TypedInfo();
    const data::Status saved =
        data::SaveReportInfo(LocalPath(m_strEditPath), info, m_context.codePage);
    if (!saved) {
        Message(FailureText(saved.error()), FromUtf8(saved.error().detail));
        return;
    }
    if (m_bApplyToNext)
        m_choice.m_lastInfo = info;
    Message(kSaved, {}, qtcommon::MessageKind::Information);
}

void PrintSetDlg::SaveReportInfoBatch() {
    ReadControls();
    std::vector<std::string> paths;
    for (const QString& name : CheckedNames())
        paths.push_back(LocalPath(PathOf(name)));
    // Each file's own post number where the instrument stored one, else the typed one.
    const data::BatchOutcome outcome =
        data::SaveReportInfoBatch(paths, TypedInfo(), m_context.codePage);
    if (outcome.failure) {
        Message(FailureText(*outcome.failure), FromUtf8(outcome.failure->detail));
        return;
    }
    Message(kSaved, {}, qtcommon::MessageKind::Information);
}

void PrintSetDlg::accept() {
    ReadControls();
    const QStringList chosen = CheckedNames();
    m_choice.m_printFiles = chosen;
    const int entry = m_comboPerPage->currentIndex();
    if (entry >= 0 && entry < static_cast<int>(kReportsPerPage.size()))
        m_choice.m_nReportsPerPage = kReportsPerPage[static_cast<std::size_t>(entry)];
    m_choice.m_bPrintReady = chosen.isEmpty() ? 0 : 1;
    QDialog::accept();
}

void PrintSetDlg::reject() {
    // Opening dropped the previous choice, so nothing is chosen: print, preview and the exports
    // must not stay enabled over an empty list.
    m_choice.m_bPrintReady = m_choice.m_printFiles.isEmpty() ? 0 : 1;
    QDialog::reject();
}

} // namespace tarvell::printing
