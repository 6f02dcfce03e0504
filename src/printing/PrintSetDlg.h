#pragma once

#include "data/FileData.h"
#include "qtcommon/MessageBox.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvell::printing {

// The report choice the main frame holds for the program run.
struct ReportChoice {
    QStringList m_printFiles;            // names chosen for the report, in list order
    std::int32_t m_nReportsPerPage = 10; // 4..16 step 2
    std::int32_t m_bPrintReady = 0;
    data::ReportInfo m_lastInfo;
};

// Shows a message box: the fixed text, the reason when there is one, and whether it reports a
// save done or one that failed.
using PrintSetMessage = std::function<void(QWidget* owner, const QString& text,
                                           const QString& detail, qtcommon::MessageKind kind)>;

// What the dialog reads from the main window when it opens.
struct PrintSetContext {
    // The file browser's file names, in the tree's walk order; each carries the bytes of the
    // name (data::LocalNameToUtf16) and is shown through `codePage` where it is not UTF-8.
    QStringList listedFiles;
    QString folder;        // folder of the file open in the main window (m_strFolder)
    QString filePath;      // the open file (m_strFilePath)
    int selectedView = -1; // channel view last clicked, -1 before any click
    std::string codePage = data::kDefaultCodePage; // legacy code page of the files' strings
    // Shows a message box (text, reason); tests replace it. Empty: a box with caption "Tarvell".
    PrintSetMessage message;
};

// The message box used when the context brings none: caption "Tarvell", an OK button.
void ShowPrintSetMessage(QWidget* owner, const QString& text, const QString& detail,
                         qtcommon::MessageKind kind = qtcommon::MessageKind::Warning);

// "打印设置": the report metadata of one file at a time, saved into that file or into every
// checked file, and the choice of files and reports per page that OK hands to the main frame.
class PrintSetDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog changes `choice`, which must outlive it.
    PrintSetDlg(PrintSetContext context, ReportChoice& choice, QWidget* parent = nullptr);

    // Writes the nine edits' metadata into m_strEditPath (the single save).
    void SaveReportInfo();
    // Writes it into every checked file, each with its own post number where it has one.
    void SaveReportInfoBatch();

    void accept() override;
    // Cancel, Esc or closing: the choice stays as opening left it, empty.
    void reject() override;

protected:
    // The mnemonic of 文件选择 puts the keys in the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnSelectAll(bool checked);
    void OnSelChange();
    // Shows the working record's metadata, or what stands in for it.
    void FillFromRecord(bool useRemembered);
    void FillReadOnly();
    // UpdateData(TRUE): the edits and the apply box into the dialog state.
    void ReadControls();
    data::ReportInfo TypedInfo() const;
    bool LoadWorkingRecord(const QString& path);
    QStringList CheckedNames() const; // in list order
    QString ShownName(const QString& name) const;
    QString PathOf(const QString& name) const;
    void Message(const QString& text, const QString& detail = {},
                 qtcommon::MessageKind kind = qtcommon::MessageKind::Warning);

    PrintSetContext m_context;
    ReportChoice& m_choice;
    data::FileData m_record; // working record; never the main window's

    std::int32_t m_bApplyToNext = 0;
    QString m_strEditPath;
    QString m_strCurName;
    // The editable fields as last read from the controls; the read-only ones are never read.
    QString m_strTitle, m_strProject, m_strPostNo, m_strTestTime, m_strUnit, m_strInspector;

    QLabel* m_curFile = nullptr; // 1007
    QLineEdit* m_editTitle = nullptr;
    QLineEdit* m_editProject = nullptr;
    QLineEdit* m_editPostNo = nullptr;
    QLineEdit* m_editExposed = nullptr;
    QLineEdit* m_editSpeed = nullptr;
    QLineEdit* m_editDepth = nullptr;
    QLineEdit* m_editTestTime = nullptr;
    QLineEdit* m_editUnit = nullptr;
    QLineEdit* m_editInspector = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnBatch = nullptr;
    QCheckBox* m_checkApply = nullptr;
    QGroupBox* m_groupFiles = nullptr;
    QListWidget* m_fileList = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QComboBox* m_comboPerPage = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

} // namespace tarvell::printing
