/*
 * Gives fb::FbError's own message, or any other exception's what() read as UTF-8.
 */
#include "books/BookErrors.h"

#include "platform/fb/FbError.h"

QString ErrorMessage(const std::exception& e)
{
    if (const auto* fe = dynamic_cast<const fb::FbError*>(&e))
        return fe->message();
    return QString::fromUtf8(e.what());
}
