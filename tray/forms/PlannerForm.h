#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace sv::tray {
class Scheduler;
}

namespace sv::tray::forms {

// "Planificateur": the schedules, the copies attached to each, and the messages of past firings.
// It shows and edits the scheduler's schedules; the scheduler keeps them and fires them.
class PlannerForm : public QDialog
{
    Q_OBJECT

public:
    explicit PlannerForm(Scheduler &scheduler, QWidget *parent = nullptr);

    // The start-up loading after the scheduler has loaded: copies tree, schedule list (first
    // selected, its copies shown) and the message list.
    void loadAll();

    // The schedule list from the scheduler, in table order.
    void loadPlanifs();
    // The attached copies of the shown schedule.
    void loadCopies();
    // Writes the attached copies of the shown schedule.
    void saveCopies();
    // The copies tree from the copies folder.
    void fillCopiesTree();
    void fillMessages();
    int getCopyByName(const QString &name) const;
    static QString getNodePath(const QTreeWidgetItem *item);

    // The tool bar's commands.
    void newPlan();
    void modifyThisPlan();
    void deleteThisPlan();
    void refresh();
    void deleteMessages();

    // The buttons between the two lists.
    void addSelected();
    void addAll();
    void removeSelected();
    void removeAll();
    void moveUp();
    void moveDown();

    QStringList attachedList() const;

    QComboBox *planList() const { return m_planList; }
    QTreeWidget *copiesTree() const { return m_tree; }
    QListWidget *copiesList() const { return m_list; }
    QTreeWidget *messageList() const { return m_messages; }
    QTabWidget *tabs() const { return m_tabs; }

    // Test seam: the editor is shown through this when set (it gets the dialog, returns the
    // answer in place of exec()).
    using EditorHook = std::function<int(QDialog &editor)>;
    static void setEditorHook(EditorHook hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillTreeLevel(QTreeWidgetItem *parent, const QString &folder, int depth);
    void selectPlan(int index);
    void appendMessage(int row);
    void layoutColumns();
    int runEditor(QDialog &editor);

    Scheduler &m_scheduler;
    QTabWidget *m_tabs;
    QComboBox *m_planList;
    QTreeWidget *m_tree;
    QListWidget *m_list;
    QTreeWidget *m_messages;
    QWidget *m_leftPanel;
    QWidget *m_rightPanel;
};

} // namespace sv::tray::forms
