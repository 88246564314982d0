// The main window's report editor: the designer opened on the data module's report definition.
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/report/fb/DatasetSource.h"
#include "platform/report/designer/ReportDesigner.h"
#include "reports/Rep1Query.h"
#include "reports/wndRep1.h"

void TForm1::acReportEditorExecute()
{
    // Every use starts from an empty definition; the operator opens or builds a layout and
    // saves it where he wants (the report folder is offered).
    report::ReportTemplate& frxReport = dm->frxReport;
    frxReport.clear();

    // The report's own data source for the field list and the preview: the rows and captions
    // of the report window when it is shown, otherwise today's rows, as it shows at opening.
    Rep1Filter filter;
    filter.periodBeg = QDateTime(QDate::currentDate(), QTime(0, 0));
    filter.periodEnd = filter.periodBeg.addDays(1);
    Rep1Captions captions{Rep1AllText, Rep1AllText, QString(), Rep1AllText, Rep1AllText};
    if (auto* window = qobject_cast<TwndRep1Form*>(embeddedWindow())) {
        filter = window->currentFilter();
        captions = window->currentCaptions();
    }
    fb::FbDataset& ds = dm->dsReport1;
    bool openedHere = false;
    if (!ds.isOpen()) {
        try {
            ApplyRep1Filter(ds, filter);
            openedHere = true;
        } catch (const fb::FbError& e) {
            ShowError(e.message());
        }
    }
    report::DatasetSource source(ds);
    report::DataSources sources;
    sources.add(Rep1SourceName, &source);

    report::ReportDesigner designer(frxReport, this);
    designer.setDataSources(&sources);
    designer.setVariables(Rep1Variables(filter, captions));
    designer.setReportFolder(ReportsPath());
    designer.exec();

    QString error;
    if (openedHere && !dm->CloseReport1(error))
        ShowError(error);
}
