#pragma once

#include "engine/core/ExcludeList.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QPushButton;
class QTreeWidget;

namespace sv::engine::forms {

// The editor of the automatic exclusion list ("Fichiers système exclus"): one row per path or path
// mask with its description. OK replaces the file by the rows; closing the window any other way
// discards the changes.
class TExcludeForm final : public QDialog
{
    Q_OBJECT
public:
    // `file` defaults to "ExcludeList.Lst" in the user's configuration folder.
    explicit TExcludeForm(const QString &file = QString(), QWidget *parent = nullptr);

    // Shows the editor modally on the user's list (the `excludelist` switch of svkernel).
    static int execute(QWidget *parent = nullptr);

    QList<ExcludeEntry> rows() const;
    QString file() const { return m_file; }

    // Stands in for the two input boxes when set: the function receives the prompt and returns
    // false for Cancel. Tests answer them this way; empty, the real input boxes ask.
    std::function<bool(const QString &prompt, QString *text)> askInput;

    QTreeWidget *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addRow(const QString &path, const QString &description);
    void fill();
    void handleAddClicked();
    void handleRemoveClicked();
    void handleOkClicked();
    bool askText(const QString &prompt, QString *text);

    QString m_file;
    bool m_filled = false;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace sv::engine::forms
