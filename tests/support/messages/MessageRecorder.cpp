/*
 * The constructor installs record as the global message handler and the destructor installs an
 * empty one in its place. record keeps every call, and the queued answers go to questions in the
 * order they were given.
 */
#include "MessageRecorder.h"

#include <stdexcept>

MessageRecorder::MessageRecorder()
{
    SetMessageHandler([this](const MessageCall& call) { return record(call); });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageHandler({});
}

void MessageRecorder::answer(bool yes)
{
    m_answers.push_back(yes);
}

void MessageRecorder::answer(std::initializer_list<bool> yes)
{
    m_answers.insert(m_answers.end(), yes.begin(), yes.end());
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const MessageCall& c : m_calls)
        out << c.text;
    return out;
}

QList<MessageKind> MessageRecorder::kinds() const
{
    QList<MessageKind> out;
    for (const MessageCall& c : m_calls)
        out << c.kind;
    return out;
}

const MessageCall& MessageRecorder::last() const
{
    if (m_calls.isEmpty())
        throw std::logic_error("no message was shown");
    return m_calls.last();
}

void MessageRecorder::clear()
{
    m_calls.clear();
    m_answers.clear();
}

// Only Question calls take an answer, first in first out; other kinds, and questions after the
// queue runs out, return false.
bool MessageRecorder::record(const MessageCall& call)
{
    m_calls << call;
    if (call.kind != MessageKind::Question)
        return false;
    if (m_answers.empty())
        return false;
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}
