#pragma once

#include "browserqt/BrowserPrompts.h"
#include "data/FileData.h"

#include <QDialog>
#include <QString>

#include <string>

class QLineEdit;

namespace tarvell::browser {

// Asks for a new base name of one .pt file and renames it in its folder, never over another file.
class ReNameDlg : public QDialog {
    Q_OBJECT
public:
    // Longest base name the field accepts.
    static constexpr int kMaxNameLength = 10;

    // `oldPath` carries the name's bytes (data::LocalNameToUtf16); `codePage` shows a name that
    // is not UTF-8. The new name is written as UTF-8.
    ReNameDlg(QWidget* parent, const QString& oldPath, BrowserPrompts prompts = DefaultPrompts(),
              const std::string& codePage = data::kDefaultCodePage);

    QString m_strNewName; // the base name typed, taken when OK is pressed

    QLineEdit* Edit() const { return m_pEdit; }
    // Full path after a successful rename; empty before.
    QString NewPath() const { return m_strNewPath; }

    // Renames; on any refusal or failure shows why and stays open.
    void accept() override;

private:
    void Refuse(const QString& text);

    QString m_strOldPath;
    QString m_strOldName; // as shown
    QString m_strNewPath;
    BrowserPrompts m_prompts;
    QLineEdit* m_pEdit = nullptr;
};

} // namespace tarvell::browser
