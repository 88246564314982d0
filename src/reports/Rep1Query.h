#pragma once
// The report of the "Общая" window without its widgets: the conditions and the ordering written
// into dsReport1's select text, the report variables and preparing the report. The window
// TwndRep1Form and `verizoriviz-admin report` both go through here, so a scheduled report
// shows exactly what the window would.
#include "platform/report/model/PreparedReport.h"
#include "platform/report/model/ReportTemplate.h"

#include <QDateTime>
#include <QVector>
#include <optional>

namespace fb { class FbDataset; }

// The values of the filter panel.
struct Rep1Filter {
    QDateTime periodBeg, periodEnd;   // both included
    int probeTypeIndex = 0;           // index in Rep1ProbeTypeItems(): 0 "(Все)", k > 0 is PROBE_TYPE k - 1
    std::optional<int> silosNum;
    QString mukaId, recipientId, userId;   // keys as decimal text; empty = "(Все)"
};

// One sort-marked column, in the order the marks were set.
struct Rep1SortKey {
    QString field;                    // the grid's field name: DT_PROBE, MUKA_NAME, ...
    bool descending = false;
};

// The texts the window shows for the filter, handed to the report as its variables.
struct Rep1Captions {
    QString probeType, mukaName, silosNum, recipient, user;
};

inline const QString Rep1SourceName = QStringLiteral("frxdtsReport1");
// The report's title: its preview window's, and every export's, from the window or the command line.
inline const QString Rep1Title = QStringLiteral("Отчёт по работе белизномеров");
inline const QString Rep1AllText = QStringLiteral("(Все)");

// "dd.MM.yyyy HH:mm:ss": read by the server as a timestamp and by a Russian reader as a date.
QString Rep1PeriodText(const QDateTime& moment);
// "(Все)", "Контрольное", "Среднее за смену", "Технологическое", "Отгрузка".
QStringList Rep1ProbeTypeItems();
// The condition text of the filter line (each condition begins with " and ").
QString Rep1FilterText(const Rep1Filter& filter);
// The query's expression for a grid field (MUKA_NAME → "m.name"); others stand for themselves.
QString Rep1SortExpression(const QString& field);
// "ORDER BY D.PROBE_TYPE, m.name DESC", or empty when nothing is marked.
QString Rep1OrderText(const QVector<Rep1SortKey>& keys);
// The fields the grid lets the operator sort by (the only ones the command line accepts).
QStringList Rep1SortableFields();

// Rewrite the "/*Filter*/" line, or the last (ordering) line, of dsReport1; the Set forms
// leave the dataset as it is (the line takes effect at the next open).
void SetRep1FilterLine(fb::FbDataset& ds, const Rep1Filter& filter);
void SetRep1OrderLine(fb::FbDataset& ds, const QVector<Rep1SortKey>& keys);
// The Apply forms close dsReport1, rewrite the line and open it again.
// Throw fb::FbError with the server's text; the dataset is then left closed.
void ApplyRep1Filter(fb::FbDataset& ds, const Rep1Filter& filter);
void ApplyRep1Order(fb::FbDataset& ds, const QVector<Rep1SortKey>& keys);

// The seven variables, in the order the window sets them, each a quoted literal.
QVector<report::Variable> Rep1Variables(const Rep1Filter& filter, const Rep1Captions& captions);
void SetRep1Variables(report::ReportTemplate& tpl, const Rep1Filter& filter, const Rep1Captions& captions);

// ReportsPath() + "Report1.fr3".
QString Rep1TemplateFile();
// Loads the template (cleared first). A missing file leaves it empty and returns true; a
// malformed one leaves it empty and returns false with the message.
bool LoadRep1Template(const QString& fileName, report::ReportTemplate& tpl, QString* error);
// Prepares the report over the dataset's rows in their current order.
bool PrepareRep1(const report::ReportTemplate& tpl, const fb::FbDataset& ds,
                 report::PreparedReport* out, QString* error);
