#include "Rep1Query.h"

#include "common/globals.h"
#include "db/datamod.h"
#include "platform/fb/FbDataset.h"
#include "platform/report/fb/DatasetSource.h"
#include "platform/report/engine/ReportEngine.h"
#include "platform/report/model/TemplateXml.h"

QString Rep1PeriodText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QStringList Rep1ProbeTypeItems()
{
    // Rep1FilterText writes an index i above 0 as PROBE_TYPE = i-1, so this order decides which
    // code each item filters on.
    return {Rep1AllText, ProbeKindText(pkControl), ProbeKindText(pkShiftAverage),
            ProbeKindText(pkTechno), ProbeKindText(pkOtgruz)};
}

QString Rep1FilterText(const Rep1Filter& f)
{
    // Both bounds are inclusive and inserted as quoted text in Rep1PeriodText's format; every
    // condition starts with " and ", so the text must follow an existing condition.
    QString s = QStringLiteral(" and (d.dt >= '%1') and (d.dt <= '%2')")
                    .arg(Rep1PeriodText(f.periodBeg), Rep1PeriodText(f.periodEnd));
    if (f.silosNum)
        s += QStringLiteral(" and (D.SILOS_NUM = %1)").arg(*f.silosNum);
    // Keys come from the lists' own key fields; written as numbers, they cannot carry SQL.
    const auto key = [](const QString& k) { return QString::number(k.toLongLong()); };
    if (!f.mukaId.isEmpty())
        s += QStringLiteral(" and (m.id = %1)").arg(key(f.mukaId));
    if (!f.recipientId.isEmpty())
        s += QStringLiteral(" and (r.id = %1)").arg(key(f.recipientId));
    if (!f.userId.isEmpty())
        s += QStringLiteral(" and (u.iduser = %1)").arg(key(f.userId));
    // Index 0 adds nothing; index 2, for example, adds PROBE_TYPE = 1.
    if (f.probeTypeIndex > 0)
        s += QStringLiteral(" and (D.PROBE_TYPE = %1)").arg(f.probeTypeIndex - 1);
    return s;
}

QString Rep1SortExpression(const QString& field)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("DT_PROBE"), QStringLiteral("D.DT_PROBE")},
        {QStringLiteral("DT"), QStringLiteral("D.DT")},
        {QStringLiteral("PROBE_TYPE"), QStringLiteral("D.PROBE_TYPE")},
        {QStringLiteral("MUKA_NAME"), QStringLiteral("m.name")},
        {QStringLiteral("SILOS_NUM"), QStringLiteral("D.SILOS_NUM")},
        {QStringLiteral("RECIP_NAME"), QStringLiteral("r.name")},
        {QStringLiteral("USER_NAME"), QStringLiteral("u.name")},
    };
    // Keys are matched upper-case, so "dt" gives D.DT; an unknown field goes into ORDER BY
    // unchanged.
    return map.value(field.toUpper(), field);
}

QStringList Rep1SortableFields()
{
    return {QStringLiteral("DT_PROBE"), QStringLiteral("DT"), QStringLiteral("PROBE_TYPE"),
            QStringLiteral("MUKA_NAME"), QStringLiteral("SILOS_NUM"), QStringLiteral("RECIP_NAME"),
            QStringLiteral("USER_NAME")};
}

QString Rep1OrderText(const QVector<Rep1SortKey>& keys)
{
    QString s;
    // Keys DT descending and MUKA_NAME build "D.DT DESC, m.name, ", and the final chop removes the
    // trailing ", "; no keys give an empty text, which still overwrites the last line.
    for (const Rep1SortKey& k : keys)
        s += Rep1SortExpression(k.field) + (k.descending ? QStringLiteral(" DESC, ") : QStringLiteral(", "));
    if (s.isEmpty())
        return s;
    s.chop(2);
    return QStringLiteral("ORDER BY ") + s;
}

void SetRep1FilterLine(fb::FbDataset& ds, const Rep1Filter& filter)
{
    const QString marker = QStringLiteral("/*Filter*/");
    const QStringList lines = ds.selectSql();
    for (int i = 0; i < lines.size(); ++i) {
        // The marker is exactly ten characters and must begin the line; it is written back in
        // front of the conditions so a later call finds the line again, and a text without it is
        // left unchanged.
        if (lines[i].left(10) == marker) {
            ds.setSelectLine(i, marker + Rep1FilterText(filter));
            return;
        }
    }
}

void SetRep1OrderLine(fb::FbDataset& ds, const QVector<Rep1SortKey>& keys)
{
    // The last line is overwritten whatever it holds; an empty select text is left alone.
    const int last = int(ds.selectSql().size()) - 1;
    if (last >= 0)
        ds.setSelectLine(last, Rep1OrderText(keys));
}

void ApplyRep1Filter(fb::FbDataset& ds, const Rep1Filter& filter)
{
    ds.close();
    SetRep1FilterLine(ds, filter);
    ds.open();
}

void ApplyRep1Order(fb::FbDataset& ds, const QVector<Rep1SortKey>& keys)
{
    ds.close();
    SetRep1OrderLine(ds, keys);
    ds.open();
}

QVector<report::Variable> Rep1Variables(const Rep1Filter& f, const Rep1Captions& c)
{
    using report::ReportTemplate;
    return {
        {QStringLiteral("PeriodBegStr"), ReportTemplate::quoted(Rep1PeriodText(f.periodBeg))},
        {QStringLiteral("PeriodEndStr"), ReportTemplate::quoted(Rep1PeriodText(f.periodEnd))},
        {QStringLiteral("ProbeType"), ReportTemplate::quoted(c.probeType)},
        {QStringLiteral("MukaName"), ReportTemplate::quoted(c.mukaName)},
        {QStringLiteral("SilosNum"), ReportTemplate::quoted(c.silosNum)},
        {QStringLiteral("Recipient"), ReportTemplate::quoted(c.recipient)},
        {QStringLiteral("User"), ReportTemplate::quoted(c.user)},
    };
}

void SetRep1Variables(report::ReportTemplate& tpl, const Rep1Filter& filter, const Rep1Captions& captions)
{
    for (const report::Variable& v : Rep1Variables(filter, captions))
        tpl.setVariable(v.name, v.expression);
}

QString Rep1TemplateFile()
{
    return ReportsPath() + QStringLiteral("Report1.fr3");
}

bool LoadRep1Template(const QString& fileName, report::ReportTemplate& tpl, QString* error)
{
    // Any result other than Failed counts as loaded.
    return report::loadTemplate(fileName, tpl, error) != report::LoadResult::Failed;
}

bool PrepareRep1(const report::ReportTemplate& tpl, const fb::FbDataset& ds,
                 report::PreparedReport* out, QString* error)
{
    // The source lives on the stack and sources keeps only its address, so both must be done with
    // before this function returns.
    report::DatasetSource source(ds);
    report::DataSources sources;
    sources.add(Rep1SourceName, &source);
    report::PrepareOptions options;
    options.title = Rep1Title;
    return report::prepare(tpl, sources, {}, out, error, options);
}
