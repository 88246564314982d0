#pragma once
// The readings of one flour grade over a period, in sample-time order: what the whiteness
// control chart draws and lists, for the window and for the command line alike.
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

namespace fb { class FbConnection; }

struct WhitenessFilter {
    QDateTime from, to;          // sample time (DT_PROBE), both ends included
    int gradeId = 0;             // MUKA_SORT_ID; required
    QVector<int> kinds;          // PROBE_TYPE values; empty: every kind
    std::optional<int> silo;     // SILOS_NUM; none: every silo
};

// One live reading with a whiteness value.
struct WhitenessReading {
    int id = 0;
    QDateTime probeTime;
    double belizna = 0;
    std::optional<int> silo;
    int probeType = 0;
    QString userName;
    QString comments;
};

// The live rows (DT_DELETE IS NULL) of the grade that have a reading, ordered by sample time
// and key. Reads in a read-only transaction of its own; throws fb::FbError.
QVector<WhitenessReading> ReadWhitenessReadings(fb::FbConnection& db, const WhitenessFilter& filter);

// The silos the grade's readings of the period and kinds came from (the filter's silo is not
// applied), in ascending order, for the silo picker.
QVector<int> ReadWhitenessSilos(fb::FbConnection& db, const WhitenessFilter& filter);
