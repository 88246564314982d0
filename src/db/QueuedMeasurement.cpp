/*
 * A queued measurement is written to, and read back from, a compact JSON payload. toPayload writes
 * a format number, both moments as local wall-clock text, the ids, the whiteness, the comments and
 * the period, with the displayed names nested under "names". fromPayload refuses text that is not
 * a JSON object or that carries another format number. It then checks every required field and
 * reports all absent or malformed ones together rather than stopping at the first. Names are
 * optional, and any that are absent come back as empty strings.
 */
#include "db/QueuedMeasurement.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The format number is written into every payload and compared on reading; a payload carrying any
// other number is refused whole.
constexpr int kFormat = 1;

// Local wall-clock fields to the millisecond, as the database keeps a timestamp: a change of
// the machine's time zone between queueing and filing does not move the row.
const char* const kMomentFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

QString momentText(const QDateTime& t)
{
    return t.toString(QString::fromLatin1(kMomentFormat));
}

} // namespace

// The value is rounded to hundredths. For example, 87.456 becomes 8745.6 after scaling, rounds to
// 8746, and is divided back to 87.46.
double QueuedMeasurement::columnWhiteness(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QByteArray QueuedMeasurement::toPayload() const
{
    QJsonObject o;
    o["format"] = kFormat;
    o["dt"] = momentText(dt);
    o["dt_probe"] = momentText(probeTime);
    o["probe_type"] = probeKind;
    o["silos_num"] = silosNum;
    o["muka_sort_id"] = mukaSortId;
    o["recipient_id"] = recipientId;
    o["user_id"] = userId;
    o["beliznomer_id"] = meterId;
    o["belizna"] = belizna;
    o["comments"] = comments;
    o["period"] = period;
    QJsonObject names;
    names["meter"] = meterName;
    names["user"] = userName;
    names["grade"] = gradeName;
    names["recipient"] = recipientName;
    o["names"] = names;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<QueuedMeasurement> QueuedMeasurement::fromPayload(const QByteArray& payload, QString& error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("запись не читается: %1").arg(parse.errorString());
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    // A payload without "format" reads as 0, which differs from kFormat, so it is refused here.
    if (o.value("format").toInt() != kFormat) {
        error = QStringLiteral("запись неизвестного формата %1").arg(o.value("format").toInt());
        return std::nullopt;
    }
    QStringList missing;
    // Only JSON numbers that are whole and no larger in magnitude than 2147483647 are accepted.
    // For example, 3.5, the string "3" and 3e10 are each listed as missing; their converted value
    // is still stored but never returned.
    auto integer = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0)
            missing << QString::fromLatin1(key);
        return int(d);
    };
    // The moment is parsed with the same pattern toPayload writes. An absent key yields an empty
    // string and so an invalid time, which is listed.
    auto moment = [&](const char* key) {
        const QDateTime t = QDateTime::fromString(o.value(QLatin1String(key)).toString(),
                                                  QString::fromLatin1(kMomentFormat));
        if (!t.isValid())
            missing << QString::fromLatin1(key);
        return t;
    };
    QueuedMeasurement m;
    m.dt = moment("dt");
    m.probeTime = moment("dt_probe");
    m.probeKind = integer("probe_type");
    m.silosNum = integer("silos_num");
    m.mukaSortId = integer("muka_sort_id");
    m.recipientId = integer("recipient_id");
    m.userId = integer("user_id");
    m.meterId = integer("beliznomer_id");
    m.period = integer("period");
    const QJsonValue belizna = o.value("belizna");
    // Whiteness must be a finite JSON number; a string or an absent key is listed.
    if (!belizna.isDouble() || !std::isfinite(belizna.toDouble()))
        missing << QStringLiteral("belizna");
    m.belizna = belizna.toDouble();
    // The comments must be a JSON string, though it may be empty; an absent value or null is
    // listed.
    if (!o.value("comments").isString())
        missing << QStringLiteral("comments");
    m.comments = o.value("comments").toString();
    // A missing or non-object "names" becomes an empty object, so every name is empty and this is
    // not treated as an error.
    const QJsonObject names = o.value("names").toObject();
    m.meterName = names.value("meter").toString();
    m.userName = names.value("user").toString();
    m.gradeName = names.value("grade").toString();
    m.recipientName = names.value("recipient").toString();
    // All faults are reported at once, in field order, for example "dt, silos_num, comments".
    if (!missing.isEmpty()) {
        error = QStringLiteral("в записи нет значений или они неверны: %1").arg(missing.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return m;
}
