#pragma once
// The chart's readings as a CSV file: ";" between fields, UTF-8 with a byte order mark and
// decimal commas, as a Russian spreadsheet opens it; one line per reading in chart order, with
// its moving range, whether it is outside the norm and the rules it breaks.
#include <QString>

struct WhitenessChart;

QString WhitenessCsvText(const WhitenessChart& chart);

// Written beside the target and put in its place only when complete; false with the reason.
bool WriteWhitenessCsv(const WhitenessChart& chart, const QString& fileName, QString* error);
