#pragma once
// Errors of the Firebird access layer: the server's (or client library's) message text,
// decoded from the connection character set, plus its codes.
#include <QString>
#include <stdexcept>

namespace fb {

class FbError : public std::runtime_error {
public:
    explicit FbError(const QString& message, int sqlCode = 0, long gdsCode = 0);
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }

private:
    QString m_message;
    int m_sqlCode;
    long m_gdsCode;
};

} // namespace fb
