#pragma once
// What the two reference books share: a tool bar ("Добавить", "Удалить", "Применить", a
// separator, "Обновить"), a grid edited in place over one dataset of the data module, the edit
// privilege that shows or hides the changing commands, and the remembered row.
#include <QWidget>

class DataSource;
class DbGrid;
class QAction;
class QToolBar;
class QVBoxLayout;
namespace fb { class FbDataset; }

class TBookForm : public QWidget {
    Q_OBJECT
public:
    ~TBookForm() override;

    QToolBar* ToolBar1 = nullptr;
    QAction* acAdd = nullptr;
    QAction* acDel = nullptr;
    QAction* acPost = nullptr;
    QAction* ToolButton4 = nullptr;   // the separator after the changing commands
    QAction* acRefresh = nullptr;
    DbGrid* grid = nullptr;
    DataSource* dsrc1 = nullptr;

    void acAddExecute();
    void acDelExecute();
    void acPostExecute();
    void acRefreshExecute();
    void dsrc1StateChange();

protected:
    explicit TBookForm(QWidget* parent);
    // The opening steps both books share: bind, open (unless the caller reopens it at once
    // anyway), apply the privilege.
    void bindBook(fb::FbDataset& ds, bool canEdit, bool open = true);
    void rememberRow(int& lastId);   // the closing steps
    void returnToRow(int lastId);
    fb::FbDataset* dataset() const;
    void hideEvent(QHideEvent* e) override;

    QVBoxLayout* m_layout = nullptr;
};
