#pragma once
// What sample i of the killed-workstation test is: the driver files it, the test checks its row.
// Every sample has a sample time of its own, so its row is told apart from every other one.
#include "db/datamod.h"

#include <QDateTime>

namespace offlineplan {

constexpr int FirstReading = 30;   // sample i is the reading 30 + i
constexpr int GradeHigh = 21, GradeFirst = 22, Recipient = 31;

struct Sample {
    int kind;
    QDateTime probeTime;
    int silos;
    int grade;
    int recipient;
};

inline Sample sample(int i)
{
    const QDate today = QDate::currentDate();
    const QDateTime morning(today, QTime(6, 0));
    switch (i % 4) {
    case 0: return {pkControl, morning.addSecs(60 * i), i, GradeHigh, 1};
    // A silo of its own: no average of another sample stands in its way.
    case 1: return {pkShiftAverage, QDateTime(today.addDays(-i), QTime(0, 0)), 100 + i, GradeHigh, 1};
    case 2: return {pkTechno, morning.addSecs(60 * i), 0, GradeFirst, 1};
    default: return {pkOtgruz, morning.addSecs(60 * i), i, GradeHigh, Recipient};
    }
}

} // namespace offlineplan
