#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace sv::editor::forms {

// "Filtres": the user's library of named mask sets, kept in "Filters.inf" of the configuration
// folder (section `Filters`, one key per filter: the description, and the masks joined by ";" with
// a final ";"). Using a filter puts its masks, one per line, in place of the selection of the
// memo that asked for the library.
class TFilterLibraryForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFilterLibraryForm(QPlainTextEdit *memo, QWidget *parent = nullptr);
    ~TFilterLibraryForm() override;

    // Shows the library modally for the memo of the advanced options that asked for it.
    static void useFilterLibrary(QWidget *parent, QPlainTextEdit *memo);

    // The library file: "Filters.inf" in the configuration folder.
    static QString libraryPath();

    // Test seam for the two input boxes: when set, the hook gets the box's label and the text it
    // would show, and answers with the typed text; false stands for "Annuler".
    using InputHook = std::function<bool(const QString &label, QString *text)>;
    static void setInputHook(InputHook hook);

    // Lists the keys of the library in file order (nothing when the file does not exist).
    void reload();
    // "Utiliser le filtre": the selected filter's masks into the memo, then the dialog closes.
    void useSelected();
    void addFilter();
    void modifyFilter();
    void deleteFilter();

    static QString descriptionPrompt();
    static QString masksPrompt();
    static QString badDescriptionText();

private:
    void showSelected();
    // The chosen filter; the list's current row alone (given by the focus) is not a choice.
    QListWidgetItem *selectedItem() const;
    bool ask(const QString &label, QString *text);
    // Writes the pair; `oldKey` is the filter being modified (empty when adding).
    void writeFilter(const QString &oldKey, const QString &description, const QString &masks);
    void selectDescription(const QString &description);

    QPointer<QPlainTextEdit> m_memo;
    QListWidget *m_list = nullptr;
    QLineEdit *m_masks = nullptr;
    QPushButton *m_use = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_modify = nullptr;
};

} // namespace sv::editor::forms
