#pragma once
// Answers and records the workstation's message boxes for the lifetime of the object.
#include "common/Messages.h"

#include <QList>
#include <QStringList>

#include <deque>

class MessageRecorder {
public:
    MessageRecorder();   // installs itself as the message handler
    ~MessageRecorder();  // restores the real boxes
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers for the coming AskYesNo calls, in order; when none is left the answer is No.
    void answer(bool yes);
    void answer(std::initializer_list<bool> yes);

    const QList<MessageCall>& calls() const { return m_calls; }
    QStringList texts() const;
    QList<MessageKind> kinds() const;
    int count() const { return int(m_calls.size()); }
    bool empty() const { return m_calls.isEmpty(); }
    // The last call; throws std::logic_error when there was none.
    const MessageCall& last() const;
    void clear();

private:
    bool record(const MessageCall& call);

    QList<MessageCall> m_calls;
    std::deque<bool> m_answers;
};
