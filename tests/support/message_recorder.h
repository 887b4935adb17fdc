#pragma once

// Inline: it works the program's own message seam, and only tests that link the program's
// windows include this.

#include "base/message_box.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::test {

// Takes the place of the message boxes while started: records every message the program
// shows and answers it with the next of `answers` while any are left, else with `answer`.
class MessageRecorder {
public:
    MessageRecorder() = default;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    ~MessageRecorder() { stop(); }

    // Forgets what was shown and the answers set, then takes the messages.
    void start() {
        clear();
        SetMessageHandler([this](const QString& text, bool cancel) {
            texts.append(text);
            withCancel.append(cancel);
            return answers.isEmpty() ? answer : answers.takeFirst();
        });
        started_ = true;
    }

    // Gives the messages back to the boxes.
    void stop() {
        if (started_)
            SetMessageHandler(nullptr);
        started_ = false;
    }

    void clear() {
        texts.clear();
        withCancel.clear();
        answers.clear();
        answer = MessageAnswer::Ok;
    }

    QStringList texts;
    QList<bool> withCancel; // for each text: whether its box had a Cancel button
    QList<MessageAnswer> answers;
    MessageAnswer answer = MessageAnswer::Ok;

private:
    bool started_ = false;
};

} // namespace limu::test
