/*
 * Takes a new base name from an edit field and renames the file on disk within its own folder. The
 * accept override does the work in a fixed order: check the typed text, look at the old path on
 * disk, build the new path, rename. Each refusal goes through Refuse and returns before
 * QDialog::accept, so the dialog closes as accepted, with m_strNewPath set, only once the rename
 * has succeeded.
 */
#include "browserqt/ReNameDlg.h"

#include "browser/FileRename.h"
#include "browserqt/LocalNames.h"
#include "data/SystemReason.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace tarvell::browser {
namespace {

QString ProblemText(NameProblem problem) {
    switch (problem) {
    case NameProblem::Empty:
        return QStringLiteral("请输入文件名。");
    case NameProblem::LeadingDot:
        return QStringLiteral("文件名不能以“.”开头。");
    case NameProblem::Slash:
        return QStringLiteral("文件名不能包含“/”。");
    case NameProblem::ControlChar:
        return QStringLiteral("文件名不能包含控制字符。");
    case NameProblem::None:
        break;
    }
    return {};
}

} // namespace

ReNameDlg::ReNameDlg(QWidget* parent, const QString& oldPath, BrowserPrompts prompts,
                     const std::string& codePage)
    : QDialog(parent), m_strOldPath(oldPath), m_strOldName(ShownFileName(oldPath, codePage)),
      m_prompts(std::move(prompts)), m_pEdit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("重命名"));
    m_pEdit->setMaxLength(kMaxNameLength);
    m_pEdit->setMinimumWidth(m_pEdit->fontMetrics().horizontalAdvance(u'W') * 8);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    // accept is virtual, so the click runs the override below and not QDialog's plain close.
    connect(ok, &QPushButton::clicked, this, &ReNameDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &ReNameDlg::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("文件名："), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("(*.pt)"), this), 0, 1, Qt::AlignRight);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(m_pEdit, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    m_pEdit->setFocus();
}

void ReNameDlg::Refuse(const QString& text) {
    if (m_prompts.message)
        m_prompts.message(this, text);
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}

void ReNameDlg::accept() {
    m_strNewName = m_pEdit->text();
    // The check works on UTF-8 bytes while the field's limit counts UTF-16 units: ten Chinese
    // characters fit the field and arrive here as 30 bytes.
    const QByteArray typed = m_strNewName.toUtf8();
    if (const NameProblem problem = CheckNewName({typed.constData(), std::size_t(typed.size())});
        problem != NameProblem::None) {
        Refuse(ProblemText(problem));
        return;
    }

    const std::string oldNative = LocalPath(m_strOldPath);
    struct stat st {};
    // lstat looks at a symbolic link itself, not at its target, so a link whose target is gone can
    // still be renamed.
    if (::lstat(oldNative.c_str(), &st) != 0) {
        Refuse(QStringLiteral("无法重命名文件“%1”：%2")
                   .arg(m_strOldName, QString::fromStdString(tarvell::data::SystemReason(errno))));
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        Refuse(QStringLiteral("“%1”不是文件，无法重命名。").arg(m_strOldName));
        return;
    }

    const QString newName = QString::fromStdString(PtFileName(typed.toStdString()));
    // The cut keeps the slash: for "/data/a.pt" it is at 5, left(6) gives "/data/", and the new
    // name follows. A path without a slash becomes the bare new name.
    const qsizetype slash = m_strOldPath.lastIndexOf(u'/');
    const QString newPath = slash < 0 ? newName : m_strOldPath.left(slash + 1) + newName;
    const std::error_code error = RenameNoReplace(oldNative, LocalPath(newPath));
    if (error == std::errc::file_exists) {
        Refuse(QStringLiteral("文件“%1”已存在，请换一个名称。").arg(newName));
        return;
    }
    if (error) {
        Refuse(QStringLiteral("无法将“%1”重命名为“%2”：%3")
                   .arg(m_strOldName, newName, QString::fromLocal8Bit(error.message().c_str())));
        return;
    }
    m_strNewPath = newPath;
    QDialog::accept();
}

} // namespace tarvell::browser
