#pragma once
// A measurement kept on the workstation while the database cannot be reached: every value its
// BL_DATA row gets, fixed at the moment of "Ok" (that moment is its DT and gives its PERIOD),
// and the names the operator saw, so that it can be listed while the database is away.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct QueuedMeasurement {
    QDateTime dt;                // the moment of "Ok", local time
    QDateTime probeTime;         // DT_PROBE
    int probeKind = 0;           // ProbeKind
    int silosNum = 0;
    int mukaSortId = 0;
    int recipientId = 1;
    int userId = 0;
    int meterId = 0;
    double belizna = 0;          // as the row holds it: two decimals
    QString comments;
    int period = 0;              // PeriodCode of dt

    QString meterName, userName, gradeName, recipientName; // as shown when it was filed

    // Whiteness as BL_DATA.BELIZNA keeps it (DECIMAL(5,2)).
    static double columnWhiteness(double value);

    QByteArray toPayload() const;
    // The measurement a payload holds; nullopt with the reason when it is not one.
    static std::optional<QueuedMeasurement> fromPayload(const QByteArray& payload, QString& error);

    bool operator==(const QueuedMeasurement&) const = default;
};
