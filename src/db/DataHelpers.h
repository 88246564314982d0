#pragma once
// Helpers on the data module that several windows use.
#include <QList>
#include <QString>

namespace fb { class FbConnection; class FbDataset; }
class Tdm;

// Closes a dataset on every way out of a scope.
struct CloseOnExit {
    fb::FbDataset& ds;
    ~CloseOnExit();
};

// Next value of a generator; the generator advances by one. Throws fb::FbError (also for a
// value beyond the 32-bit keys), or std::runtime_error("GenerateId") when the query yields no
// value.
int GenerateId(const QString& generator, fb::FbConnection& db);

// Fills the privilege flags of SessionState for SessionState.UserId (user 1 holds them all).
void LoadPrivileges(Tdm& dm);
