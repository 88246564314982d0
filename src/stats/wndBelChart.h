#pragma once
// The window "Динамика белизны": the whiteness control chart of one flour grade over a period,
// with the filters above it, the marked readings and the summary beside it, printing and
// exports. What it shows comes from WhitenessChart, which the command line shares.
#include "stats/WhitenessChart.h"

#include <QWidget>

class ControlChartView;
class DataSource;
class DbLookupCombo;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
class MarkedReadingsModel;
class QTreeView;

// The choices that last for the run: the grade and the base period the operator fixed.
struct BelChartChoices {
    QVariant gradeId;
    bool base = false;
    QDate baseFrom, baseTo;
};
extern BelChartChoices LastBelChartChoices;

class TwndBelChartForm : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwndBelChartForm(QWidget* parent = nullptr);
    ~TwndBelChartForm() override;

    QToolBar* ToolBar1;
    QAction* acRefresh;
    QAction* actPrint;
    QAction* actExport;
    QMenu* mnuExport;
    QDateEdit* dtpFrom;
    QDateEdit* dtpTo;
    DbLookupCombo* lucMukaSort;
    QComboBox* cbxProbeType;
    QComboBox* cbxSilos;
    QCheckBox* chkBase;
    QDateEdit* dtpBaseFrom;
    QDateEdit* dtpBaseTo;
    ControlChartView* chtChart;
    QTreeView* lstMarked;
    MarkedReadingsModel* mdlMarked;
    DataSource* dsrcMukaList;

    void acRefreshExecute();
    void actPrintExecute();
    void exportChosen(const QString& format);   // asks for the file, then exportTo
    bool exportTo(const QString& format, const QString& fileName); // false: the reason was shown
    bool printTo(QPrinter& printer);            // false: the reason was shown
    void chkBaseClick();

    // The filter and base period as the controls hold them.
    WhitenessFilter currentFilter() const;
    std::optional<BasePeriod> currentBase() const;
    const WhitenessChart& chart() const { return m_chart; }
    // The summary's value for a caption ("Среднее", "Cpk", ...), as shown.
    QString summaryValue(const QString& caption) const;

    // Reads the chart for the current filter now (the controls' changes do it on the next
    // turn of the event loop, once for several changes).
    void ApplyChartFilter();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void scheduleApply(bool silosToo);
    void FillSilos(const QVector<int>& silos);
    void ShowChart();
    void lstMarkedChange();
    void chtChartPointChange(int position);

    WhitenessChart m_chart;
    QTimer* m_apply = nullptr;
    bool m_fillSilos = true;    // the next apply lists the silos anew
    bool m_released = false;
    bool m_syncing = false;     // list and cursor follow each other
    QVector<QLabel*> m_summaryCaptions, m_summaryValues;
};
