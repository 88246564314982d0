#pragma once
// The current shift journal: the measurements of the shift that was current when the shift
// restriction was last applied, read-only, with "Обновить" moving on to the present shift.
#include <QWidget>

class DataSource;
class DbGrid;
class QAction;
class QToolBar;

// The ID of the row that was current when the journal was last closed (-1: never opened).
extern int LastDataId;

class TfrmData : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmData(QWidget* parent = nullptr);
    ~TfrmData() override;

    QToolBar* ToolBar1 = nullptr;
    QAction* acRefresh = nullptr;
    DbGrid* grid = nullptr;
    DataSource* dsrcData = nullptr;

    void FormCreate();
    void FormDestroy();
    void acRefreshExecute();
};
