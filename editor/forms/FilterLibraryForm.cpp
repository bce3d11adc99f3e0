/*
 * Provides a modal dialog that lists, adds, renames and deletes named mask sets kept in an INI
 * section, and inserts the chosen set's masks into a text memo. Each action opens the file through
 * `IniFile` on `libraryPath()`, changes and saves it, then calls `reload()`, so the list always
 * mirrors the file rather than an in-memory copy. A change of selection runs `showSelected`, which
 * reads the selected key's masks from the file again. `useSelected` turns those masks into lines
 * at the memo's cursor. Both input prompts go through `ask()`, which a static hook can replace.
 */
#include "editor/forms/FilterLibraryForm.h"

#include "platform/IniFile.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/widgets/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sv::editor::forms {

using platform::IniFile;
using shared::MessageBox;

namespace {

const QString kSection = QStringLiteral("Filters");

// The hook is a function-local static shared by every instance; while it is empty, `ask` shows a
// real input box.
TFilterLibraryForm::InputHook &inputHook()
{
    static TFilterLibraryForm::InputHook hook;
    return hook;
}

// A description becomes an INI key: it cannot be blank, hold "=" (the rest would be read as the
// value) or begin with ";" (a comment) or "[" (a section header).
bool usableDescription(const QString &description)
{
    // The trimmed text is tested because `writeFilter` stores the key trimmed: "  Images " is
    // checked and stored as "Images".
    const QString t = description.trimmed();
    return !t.isEmpty() && !t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char(';')) &&
           !t.startsWith(QLatin1Char('['));
}

bool sameDescription(const QString &a, const QString &b)
{
    // Trimmed and case-insensitive: "images" and " Images" count as the same filter. This is used
    // for rename detection and for reselecting after a write.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

// `m_memo` is a `QPointer`, so it reads as null if the memo is destroyed while the dialog is open,
// and `useSelected` then skips the insertion.
TFilterLibraryForm::TFilterLibraryForm(QPlainTextEdit *memo, QWidget *parent) : QDialog(parent), m_memo(memo)
{
    setObjectName(QStringLiteral("FilterLibraryForm"));
    setWindowTitle(QStringLiteral("Filtres"));

    auto *listLabel = new QLabel(QStringLiteral("Filtres disponibles :"));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("filterList"));
    // With single selection, `selectedItem` has at most one item to return.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    listLabel->setBuddy(m_list);
    auto *masksLabel = new QLabel(QStringLiteral("Filtre associé :"));
    m_masks = new QLineEdit;
    m_masks->setObjectName(QStringLiteral("filterMasks"));
    // Read-only, because masks change only through "Modifier ce filtre".
    m_masks->setReadOnly(true);
    masksLabel->setBuddy(m_masks);

    m_use = new QPushButton(QStringLiteral("Utiliser le filtre"));
    m_use->setObjectName(QStringLiteral("useFilter"));
    // As the default button, Enter uses the selected filter.
    m_use->setDefault(true);
    m_delete = new QPushButton(QStringLiteral("Supprimer ce filtre"));
    m_delete->setObjectName(QStringLiteral("deleteFilter"));
    m_add = new QPushButton(QStringLiteral("Ajouter un filtre"));
    m_add->setObjectName(QStringLiteral("addFilter"));
    m_modify = new QPushButton(QStringLiteral("Modifier ce filtre"));
    m_modify->setObjectName(QStringLiteral("modifyFilter"));
    auto *close = new QPushButton(QStringLiteral("Fermer"));
    close->setObjectName(QStringLiteral("closeFilters"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_use);
    buttons->addSpacing(8);
    buttons->addWidget(m_add);
    buttons->addWidget(m_modify);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QGridLayout(this);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(m_list, 1, 0);
    layout->addLayout(buttons, 1, 1, 3, 1);
    layout->addWidget(masksLabel, 2, 0);
    layout->addWidget(m_masks, 3, 0);
    layout->setColumnStretch(0, 1);
    resize(480, 320);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &TFilterLibraryForm::showSelected);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TFilterLibraryForm::useSelected);
    connect(m_use, &QPushButton::clicked, this, &TFilterLibraryForm::useSelected);
    connect(m_add, &QPushButton::clicked, this, &TFilterLibraryForm::addFilter);
    connect(m_modify, &QPushButton::clicked, this, &TFilterLibraryForm::modifyFilter);
    connect(m_delete, &QPushButton::clicked, this, &TFilterLibraryForm::deleteFilter);
    // Closing rejects the dialog and leaves the memo untouched.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    reload();
}

TFilterLibraryForm::~TFilterLibraryForm() = default;

void TFilterLibraryForm::useFilterLibrary(QWidget *parent, QPlainTextEdit *memo)
{
    // The dialog lives on the stack, and `exec` blocks until it is accepted or rejected.
    TFilterLibraryForm form(memo, parent);
    form.exec();
}

QString TFilterLibraryForm::libraryPath()
{
    return shared::GetConfigDir() + QStringLiteral("/Filters.inf");
}

void TFilterLibraryForm::setInputHook(InputHook hook)
{
    inputHook() = std::move(hook);
}

QString TFilterLibraryForm::descriptionPrompt()
{
    return QStringLiteral("Entrez une description de filtre :");
}

QString TFilterLibraryForm::masksPrompt()
{
    return QStringLiteral("Filtre (séparés par des \";\") :  ");
}

QString TFilterLibraryForm::badDescriptionText()
{
    return QStringLiteral("Cette description ne peut pas nommer un filtre : elle ne doit être ni vide,\r\n"
                          "ni contenir le signe \"=\", ni commencer par \";\" ou \"[\".");
}

void TFilterLibraryForm::reload()
{
    const IniFile ini(libraryPath());
    // Blocking signals stops clearing the list from running `showSelected` once per change; it
    // runs once below, with nothing selected, so the masks field ends up empty.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_list->addItems(ini.keys(kSection));
    showSelected();
}

void TFilterLibraryForm::showSelected()
{
    const QListWidgetItem *item = selectedItem();
    if (!item) {
        m_masks->clear();
        return;
    }
    // The masks are read from the file for the selected key, not cached with the list item.
    m_masks->setText(IniFile(libraryPath()).readString(kSection, item->text()));
}

void TFilterLibraryForm::useSelected()
{
    // Without a chosen filter there is nothing to insert, and replacing the memo's selection with
    // nothing would only erase what the user had selected there.
    if (!selectedItem())
        return;
    if (m_memo) {
        QString lines = m_masks->text();
        // Example: "*.jpg;*.png;" becomes "*.jpg\n*.png\n"; the final ";" gives the last line its
        // newline.
        lines.replace(QLatin1Char(';'), QLatin1Char('\n'));
        QTextCursor cursor = m_memo->textCursor();
        // `insertText` replaces the memo's current selection, and writing the cursor back leaves
        // the caret after the inserted lines.
        cursor.insertText(lines);
        m_memo->setTextCursor(cursor);
    }
    // The dialog closes even when the memo no longer exists.
    accept();
}

bool TFilterLibraryForm::ask(const QString &label, QString *text)
{
    if (inputHook())
        return inputHook()(label, text);
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("filterInput"));
    box.setWindowTitle(shared::Txt::ProductName);
    box.setLabelText(label);
    // The box starts with the caller's text: empty when adding, the current key or masks when
    // modifying.
    box.setTextValue(*text);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annuler"));
    if (box.exec() != QDialog::Accepted)
        return false;
    *text = box.textValue();
    return true;
}

void TFilterLibraryForm::addFilter()
{
    QString description;
    // Cancelling at either prompt writes nothing to the file.
    if (!ask(descriptionPrompt(), &description))
        return;
    if (!usableDescription(description)) {
        MessageBox::warning(this, badDescriptionText());
        return;
    }
    QString masks;
    if (!ask(masksPrompt(), &masks))
        return;
    // An empty `oldKey` marks an add, so nothing is deleted or renamed.
    writeFilter(QString(), description, masks);
}

void TFilterLibraryForm::modifyFilter()
{
    const QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    const QString oldKey = item->text();
    QString description = oldKey;
    if (!ask(descriptionPrompt(), &description))
        return;
    if (!usableDescription(description)) {
        MessageBox::warning(this, badDescriptionText());
        return;
    }
    // The masks prompt starts with the stored masks of the old key.
    QString masks = IniFile(libraryPath()).readString(kSection, oldKey);
    if (!ask(masksPrompt(), &masks))
        return;
    writeFilter(oldKey, description, masks);
}

void TFilterLibraryForm::writeFilter(const QString &oldKey, const QString &description,
                                     const QString &typedMasks)
{
    const QString key = description.trimmed();
    QString masks = typedMasks.trimmed();
    // Example: "*.txt" is stored as "*.txt;" and "*.a;*.b;" stays as typed, so every stored value
    // ends with ";" as `useSelected` expects.
    if (!masks.endsWith(QLatin1Char(';')))
        masks += QLatin1Char(';');

    IniFile ini(libraryPath());
    // Example: `oldKey` "images" with new description "Images" takes this branch. "Photos" from
    // "images" takes the else branch and deletes the old key, and an unchanged name simply writes
    // over its masks.
    if (!oldKey.isEmpty() && sameDescription(oldKey, key) && oldKey.trimmed() != key) {
        // Renamed by letter case only: a key keeps its spelling when written over, so the section
        // is written again in its order with the new spelling, still one key.
        const QStringList keys = ini.keys(kSection);
        QList<QPair<QString, QString>> entries;
        for (const QString &k : keys)
            entries.append({sameDescription(k, oldKey) ? key : k,
                            sameDescription(k, oldKey) ? masks : ini.readString(kSection, k)});
        ini.eraseSection(kSection);
        for (const auto &[k, v] : std::as_const(entries))
            ini.writeString(kSection, k, v);
    } else {
        // The new key is written before the old one is deleted; the `sameDescription` test keeps a
        // case-insensitive match from deleting the key just written.
        ini.writeString(kSection, key, masks);
        if (!oldKey.isEmpty() && !sameDescription(oldKey, key))
            ini.deleteKey(kSection, oldKey);
    }
    QString error;
    // When saving fails, the error is shown and the list is still rebuilt from what the file
    // holds.
    if (!ini.save(&error))
        MessageBox::critical(this, error);
    reload();
    // Selecting the written key fires `itemSelectionChanged`, so its masks appear in the field.
    selectDescription(key);
}

void TFilterLibraryForm::deleteFilter()
{
    const QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    IniFile ini(libraryPath());
    // After the reload nothing is selected, so the masks field is cleared.
    ini.deleteKey(kSection, item->text());
    QString error;
    if (!ini.save(&error))
        MessageBox::critical(this, error);
    reload();
}

QListWidgetItem *TFilterLibraryForm::selectedItem() const
{
    const QList<QListWidgetItem *> items = m_list->selectedItems();
    // Only an explicit selection counts; the current item alone, set by focus, does not.
    return items.isEmpty() ? nullptr : items.constFirst();
}

void TFilterLibraryForm::selectDescription(const QString &description)
{
    for (int row = 0; row < m_list->count(); ++row) {
        // The first case-insensitive match is selected; with no match, nothing is selected.
        if (sameDescription(m_list->item(row)->text(), description)) {
            m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

} // namespace sv::editor::forms
