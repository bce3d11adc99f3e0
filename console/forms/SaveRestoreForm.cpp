#include "console/forms/SaveRestoreForm.h"

#include "console/forms/SvPanel.h"

#include <QMenu>

namespace sv::console::forms {

struct TSaveRestore::Private
{
    int flavour = None;
    bool refresh = false;
    QString folder;
    QString selected;
    QString status;
    QStringList groupList;
    int afterRun = 0;
    ReinitDialog reinit;
};

TSaveRestore::TSaveRestore(QWidget *parent) : QWidget(parent), d(new Private) {}
TSaveRestore::~TSaveRestore()
{
    delete d;
}
void TSaveRestore::setFlavour(int flavour)
{
    d->flavour = flavour;
}
int TSaveRestore::flavour() const
{
    return d->flavour;
}
void TSaveRestore::markForRefresh()
{
    d->refresh = true;
}
bool TSaveRestore::refreshWanted() const
{
    return d->refresh;
}
void TSaveRestore::idleWork() {}
void TSaveRestore::updatePath(const QString &folder, bool)
{
    d->folder = folder;
}
QString TSaveRestore::currentFolder() const
{
    return d->folder;
}
void TSaveRestore::loadGroupList() {}
void TSaveRestore::saveGroupList() const {}
void TSaveRestore::addToGroupList(const QString &file)
{
    d->groupList << file;
}
QStringList TSaveRestore::groupList() const
{
    return d->groupList;
}
void TSaveRestore::newJob() {}
int TSaveRestore::groupListHeight() const
{
    return 100;
}
int TSaveRestore::afterRunChoice() const
{
    return d->afterRun;
}
void TSaveRestore::setReinitDialog(ReinitDialog dialog)
{
    d->reinit = std::move(dialog);
}
QList<TSvPanel *> TSaveRestore::panels() const
{
    return {};
}
QString TSaveRestore::selectedFile() const
{
    return d->selected;
}
void TSaveRestore::setSelectedFile(const QString &file)
{
    d->selected = file;
}
QString TSaveRestore::statusLine() const
{
    return d->status;
}
void TSaveRestore::setAfterRunChoice(int index)
{
    d->afterRun = index;
}
void TSaveRestore::runGroupList() {}
void TSaveRestore::removeGroupEntries(const QList<int> &) {}
void TSaveRestore::clearGroupList() {}
void TSaveRestore::moveGroupEntries(const QList<int> &, int) {}
QMenu *TSaveRestore::createPanelMenu(QWidget *parent)
{
    return new QMenu(parent);
}
bool TSaveRestore::moveFileToFolder(const QString &, const QString &)
{
    return false;
}
bool TSaveRestore::renameSelected(const QString &)
{
    return false;
}
bool TSaveRestore::createShortcut(const QString &, const QString &, QString *)
{
    return false;
}

} // namespace sv::console::forms
