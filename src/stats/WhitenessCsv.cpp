/*
 * Renders the chart as CSV text: a header line, then one line per reading, with fields quoted
 * where needed and CRLF line ends. WriteWhitenessCsv saves that text through QSaveFile, prefixed
 * with a UTF-8 byte order mark.
 */
#include "stats/WhitenessCsv.h"

#include "db/datamod.h"
#include "stats/WhitenessChart.h"

#include <QSaveFile>
#include <QStringList>

namespace {

// Only fields containing the separator, a quote or a line break are quoted, with inner quotes
// doubled: a"b becomes "a""b".
QString Field(QString text)
{
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

} // namespace

QString WhitenessCsvText(const WhitenessChart& chart)
{
    QString out = QStringLiteral(
        "№;Дата взятия;Белизна;Силос;Тип измерения;Оператор;Комментарий;Скользящий размах;Вне нормы;Нарушения\r\n");
    // The row number is the 1-based chart position. The moving range column stays empty at the
    // first reading.
    for (int i = 0; i < chart.readings.size(); ++i) {
        const WhitenessReading& r = chart.readings[i];
        const QStringList fields{
            QString::number(i + 1),
            r.probeTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
            WhitenessText(r.belizna),
            r.silo ? QString::number(*r.silo) : QString(),
            ProbeKindText(r.probeType),
            r.userName,
            r.comments,
            chart.movingRanges[std::size_t(i)] ? WhitenessText(chart.movingRanges[std::size_t(i)]) : QString(),
            chart.outsideNorm(i) ? QStringLiteral("да") : QString(),
            chart.ruleTexts(i).join(QStringLiteral(", ")),
        };
        QStringList quoted;
        for (const QString& f : fields)
            quoted << Field(f);
        // Because each line ends in CRLF, a comment that contains a line break stays inside its
        // quoted field.
        out += quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out;
}

bool WriteWhitenessCsv(const WhitenessChart& chart, const QString& fileName, QString* error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString());
        return false;
    }
    file.write("\xEF\xBB\xBF");
    file.write(WhitenessCsvText(chart).toUtf8());
    // commit replaces the target only if every write succeeded. On any failure the old file stays
    // as it was.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}
