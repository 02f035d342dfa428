#pragma once

#include <exception>
#include <QString>
#include <utility>

namespace folhastro {

// The error box's text rule: a final "." is added when the message is not
// empty and the code of its last character is above that of "." (a letter,
// digit, colon or closing bracket gets one; a full stop, comma, hyphen,
// closing parenthesis, apostrophe or blank does not).
QString withFinalFullStop(const QString& message);

// The system message box with the error icon and one OK button, titled with
// the application title.
void showErrorBox(const QString& message);

// Shows a failure's message in the error box.
void reportFailure(const std::exception& failure);

// Runs `action`; a failure it raises stops it and is shown in the error box.
// Every event handler of the program runs inside this guard, since Qt does
// not carry exceptions through its event loop. Answers whether the action
// ran to its end.
template <typename Action> bool guarded(Action&& action) {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const std::exception& failure) {
        reportFailure(failure);
        return false;
    }
}

} // namespace folhastro
