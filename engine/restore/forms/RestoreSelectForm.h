#pragma once

#include "RestoreSelectModel.h"
#include "SpecialSelectForm.h"

#include <QDialog>

class QCheckBox;
class QTreeView;

namespace sv::engine::forms {

// The file selection window "Contrôle de la restauration": one ticked line per
// listing line (read from the listing as the list shows them, RestoreSelectModel); validating writes the
// ticked listing lines into the selection file, "Annuler" leaves the file as it was, and closing the window
// any other way (close box, Escape) asks whether the ticks are to be kept.
class TRestoreSelectForm final : public QDialog
{
    Q_OBJECT
public:
    TRestoreSelectForm(const QString &listing, const QString &selectionFile, QWidget *parent = nullptr);
    QTreeView *list() const { return m_list; }
    RestoreSelectModel *model() const { return m_model; }
    void setAll(bool ticked);
    // Writes the ticked lines, in listing order, into the selection file.
    bool save(QString *error = nullptr);
    // The close box and Escape.
    void reject() override;
    // Applies a special selection: first the "before" choice, then every line
    // whose file name (or full path) contains the mask, with the wildcards * and
    // ?, without regard to case, is ticked or unticked.
    void applySpecial(TSpecialSelectForm::Before before, bool tick, const QString &mask, bool fullPaths);

protected:
    void done(int result) override;

private:
    // Saves, or tells why it could not; false keeps the window open.
    bool saveOrTell();
    void loadDescriptions(bool load);
    void loadIcons(bool load);
    void sortClicked(int column);

    QString m_selectionFile;
    QTreeView *m_list;
    RestoreSelectModel *m_model;
    QCheckBox *m_loadIcons;
    QCheckBox *m_loadDescriptions;
    bool m_descriptionsLoaded = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace sv::engine::forms
