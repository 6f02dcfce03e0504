/*
 * Supplies the real boxes, file dialogs and desktop calls behind the frame's replaceable hooks.
 * DefaultFrameHooks ties the local functions to the hook members, and the frame reaches them
 * through those. The three file dialogs share one labelling step and return an empty string when
 * the user cancels. The export dialog also keeps its default extension in step with the chosen
 * filter.
 */
#include "app/FrameHooks.h"

#include "app/CAboutDlg.h"
#include "export/WordReport.h"
#include "qtcommon/MessageBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace tarvell::app {

namespace {

void ShowMessage(QWidget* owner, const Message& m) {
    qtcommon::ShowMessageBox(owner, qtcommon::IconOf(m.kind), {m.text, m.detail, m.caption, true});
}

bool AskQuestion(QWidget* owner, const Message& m) {
    return qtcommon::AskYesNo(owner, {m.text, m.detail, m.caption, true});
}

SaveChoice AskSaveChoice(QWidget* owner, const Message& m) {
    QMessageBox box(QMessageBox::Question, m.caption, m.text, QMessageBox::NoButton, owner);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Escape and the window's close button then count as a click on cancel.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    // Whatever is neither save nor discard becomes Cancel, so dismissing the box does not throw
    // the analysis away.
    return box.clickedButton() == discard ? SaveChoice::Discard : SaveChoice::Cancel;
}

// The file system model writes sizes and dates in the system's locale; the dialogs show them in
// the program's, as they show the types.
class LocalSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Roles other than the displayed text, such as icons and alignment, pass through
        // unchanged, as does a source that is not a file system model.
        if (files == nullptr || role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        // The file system model understands only its own indexes, so the proxy's index is
        // translated before size and date are asked for.
        const QModelIndex source = mapToSource(index);
        // Column 1 is the size and column 3 the modification date. Folders have no size to format
        // and fall through to the model's own text.
        if (index.column() == 1 && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

void UseChineseLabels(QFileDialog& dialog, bool save) {
    // The dialog is the parent of the proxy and deletes it, since setProxyModel does not take
    // ownership.
    dialog.setProxyModel(new LocalSizesAndDates(&dialog));
    dialog.setLabelText(QFileDialog::LookIn,
                        save ? QStringLiteral("保存在:") : QStringLiteral("查找范围:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名(&N):"));
    dialog.setLabelText(QFileDialog::FileType,
                        save ? QStringLiteral("保存类型:") : QStringLiteral("文件类型:"));
    dialog.setLabelText(QFileDialog::Accept,
                        save ? QStringLiteral("保存(&S)") : QStringLiteral("打开(&O)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

QString PromptForPtFile(QWidget* owner, const QString& folder) {
    QFileDialog dialog(owner, QStringLiteral("打开"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Keeps the user from renaming, deleting or creating things from within the open dialog.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setNameFilters({QStringLiteral(" Files (*.pt)"), QStringLiteral("All Files (*)")});
    UseChineseLabels(dialog, false);
    // The emptiness test guards constFirst, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString PromptForSavePath(QWidget* owner, const QString& suggested) {
    QFileDialog dialog(owner, QStringLiteral("另存为"), suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the frame asks, after adding ".pt"
    dialog.setNameFilter(QStringLiteral("*.pt"));
    UseChineseLabels(dialog, true);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The extension of a filter such as "Excel 文件(*.xls)", with its dot.
QString FilterSuffix(const QString& filter) {
    // For "Excel 文件(*.xls)" the text after the star is ".xls)", and dropping the bracket leaves
    // ".xls". With several patterns the last one counts.
    const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    QString suffix = filter.mid(star + 1);
    suffix.chop(suffix.endsWith(QLatin1Char(')')) ? 1 : 0);
    return suffix;
}

QString PromptForExportPath(QWidget* owner, const ExportPrompt& prompt) {
    QFileDialog dialog(owner, prompt.title, prompt.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(prompt.filters);
    // filterSelected is emitted when the user picks a filter, so the suffix of the initial one is
    // set here by hand. mid(1) drops the dot, turning ".xls" into "xls".
    if (!prompt.filters.isEmpty())
        dialog.setDefaultSuffix(FilterSuffix(prompt.filters.constFirst()).mid(1));
    UseChineseLabels(dialog, true);
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter).mid(1)); });
    // value(0) gives an empty string for an empty filter list, and the name is then suggested
    // without an extension.
    dialog.selectFile(prompt.defaultName + FilterSuffix(prompt.filters.value(0)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// The print member is not assigned here because its initializer in the struct already fills it.
FrameHooks DefaultFrameHooks() {
    FrameHooks hooks;
    hooks.message = ShowMessage;
    hooks.question = AskQuestion;
    hooks.confirm = [](QWidget* owner, const Message& m) {
        return qtcommon::AskYesNo(owner, {m.text, m.detail, m.caption, true}, true);
    };
    // This is a copy: replacing confirm afterwards leaves recover as it was.
    hooks.recover = hooks.confirm;
    hooks.askSave = AskSaveChoice;
    hooks.promptOpen = PromptForPtFile;
    hooks.promptSave = PromptForSavePath;
    hooks.promptExport = PromptForExportPath;
    // Worked out on call rather than here, because applicationFilePath needs the application
    // object to exist.
    hooks.reportLibraryPath = [] {
        return QString::fromStdString(
            exports::ReportLibraryPath(QCoreApplication::applicationFilePath().toStdString()));
    };
    hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    hooks.about = [](QWidget* owner) {
        CAboutDlg dialog(owner);
        dialog.exec();
    };
    return hooks;
}

} // namespace tarvell::app
