#pragma once
// The report window of the "Общая" navigation item: a filter panel over the report query, the
// rows in a grid with sort marks, and the printed report through the template Report1.fr3.
// The query, its conditions and ordering and the report's variables live in Rep1Query, which
// the command line shares.
#include "reports/Rep1Query.h"

#include <QWidget>

class DataSource;
class DbGrid;
class DbLookupCombo;
class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolBar;

class TwndRep1Form : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwndRep1Form(QWidget* parent = nullptr);
    ~TwndRep1Form() override;

    // Controls.
    QToolBar* ToolBar1;
    QComboBox* cbxProbeType;
    DbLookupCombo* lucMukaSort;
    DbLookupCombo* lucRecipient;
    DbLookupCombo* lucUser;
    QLineEdit* edtSilosNum;
    QDateEdit* dtpBegDate;
    QTimeEdit* dtpBegTime;
    QDateEdit* dtpEndDate;
    QTimeEdit* dtpEndTime;
    QPushButton* btnToday;
    DbGrid* grdReport;
    QAction* acRefresh;
    QAction* actPrint;

    DataSource* dsrcReport1;
    DataSource* dsrcMukaList;
    DataSource* dsrcRecipientsList;
    DataSource* dsrcUserList;

    void ApplyReportFilter();
    void ApplyReportSort();
    void btnTodayClick();
    void edtSilosNumChange();
    void acRefreshExecute();
    void actPrintExecute();

    // The filter as the controls hold it, and the texts they show (the report's variables).
    Rep1Filter currentFilter() const;
    Rep1Captions currentCaptions() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    bool m_released = false;   // FormDestroy has let the data module's datasets go
    bool m_cleaning = false;   // edtSilosNumChange is rewriting the box
    bool m_setting = false;    // several pickers change at once; one query at the end
};
