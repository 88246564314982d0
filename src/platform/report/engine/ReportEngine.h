#pragma once
// Preparing a report: template + named data sources + variables → PreparedReport.
//
//   report::DataSources sources;
//   sources.add(QStringLiteral("frxdtsReport1"), &datasetSource);
//   report::PreparedReport out;
//   QString error;
//   if (!report::prepare(tpl, sources, {{"User", "'Иванов'"}}, &out, &error)) ...
//
// Bands are laid out top to bottom as ReportTemplate.h describes; a band that does not fit in
// what is left of the page (above the page footer) starts a new page. With the template's
// twoPass flag a first pass counts the pages, so [<TotalPages>] is right from page 1; without
// it <TotalPages> is the number of pages prepared so far.
//
// Preparing reads the sources only (no widgets, no fonts), so it may run on a worker thread
// over a MemorySource copy while the window stays responsive.
#include "platform/report/model/PreparedReport.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>

namespace report {

// Rows in the order they are to be printed; values typed (QString, qlonglong, double,
// QDate/QTime/QDateTime, invalid for NULL) together with the text the data's owner shows
// for them (a kind code shown as its name). Field names are matched without regard to case.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual int fieldIndex(const QString& name) const = 0;   // -1 when absent
    virtual QVariant value(int row, int field) const = 0;
    virtual QString displayText(int row, int field) const = 0;
};

// A copy of another source's rows (or rows given directly); safe to read from any thread.
class MemorySource : public ReportDataSource {
public:
    MemorySource() = default;
    explicit MemorySource(const QStringList& fields) : m_fields(fields) {}
    static MemorySource copyOf(const ReportDataSource& source);

    void addRow(const QVector<QVariant>& values, const QStringList& texts = {}); // texts: default from values
    int rowCount() const override { return int(m_values.size()); }
    QStringList fieldNames() const override { return m_fields; }
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString displayText(int row, int field) const override;

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_values;
    QVector<QStringList> m_texts;
};

// The sources a report may name, by name (case-insensitive). Not owned.
class DataSources {
public:
    void add(const QString& name, const ReportDataSource* source);
    const ReportDataSource* find(const QString& name) const;
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
    QHash<QString, const ReportDataSource*> m_byLower;
};

struct PrepareOptions {
    QDateTime now = QDateTime::currentDateTime();   // for <Date> and <Time>
    QString title;                                  // PreparedReport::title
    // Called after each finished page with the number of pages so far and the pass (1 or 2;
    // always 2 without the two-pass flag). Return false to stop: prepare then fails with
    // the message "Подготовка отчёта прервана". May be called on a worker thread.
    std::function<bool(int pages, int pass)> progress;
};

// Variables given here replace the template's of the same name and add the others.
// On failure *out is empty and *error names the object and the expression at fault.
bool prepare(const ReportTemplate& tpl, const DataSources& sources,
             const QVector<Variable>& variables, PreparedReport* out, QString* error,
             const PrepareOptions& options = {});

} // namespace report
