#pragma once
// Subcommands of verizoriviz-admin; each takes the arguments after its own name and returns
// the process exit code.
#include <QStringList>

int cmdDecode(const QStringList& args);    // decode [--chunk N] [FILE]
int cmdMeterSim(const QStringList& args);  // meter-sim --device PATH | --pty LINK ...
int cmdInitDb(const QStringList& args);    // init-db DBNAME [--demo]
int cmdCheckDb(const QStringList& args);   // check-db DBNAME
int cmdReport(const QStringList& args);    // report DBNAME --from ... --to ... -o FILE
int cmdQueue(const QStringList& args);     // queue show|flush PROFILE_OR_SETTINGS_FILE
int cmdChart(const QStringList& args);     // chart DBNAME --from ... --to ... --grade ID ... -o FILE
