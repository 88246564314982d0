#pragma once
// The text an operator reads for an error caught in a window: the server's own message for a
// database error.
#include <QString>
#include <exception>

QString ErrorMessage(const std::exception& e);
