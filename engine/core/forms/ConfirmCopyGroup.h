#pragma once

#include "shared/GroupFile.h"

#include <QDialog>

class QCheckBox;
class QTreeWidget;

namespace sv::engine::forms {

// The confirmation window of a group: the entries with their check boxes and what each job
// copies where. "&OK" rewrites the group file with the rows as ticked and the "always show" box;
// the group's end action and static schedule flags stay as they were.
class TConfirmCopyGroup final : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmCopyGroup(const QString &groupFile, QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    QCheckBox *alwaysShow() const { return m_alwaysShow; }

public slots:
    void onOk();

private:
    QString m_groupFile;
    shared::GroupFile m_group;
    QTreeWidget *m_list = nullptr;
    QCheckBox *m_alwaysShow = nullptr;
};

} // namespace sv::engine::forms
