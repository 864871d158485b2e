#pragma once

#include <QString>

namespace land::ui {

// Opens the help at a topic (F1 of the forms, the help menu). The program's one
// implementation is land::help::HelpRouter; forms receive it, so tests can give their own.
class HelpProvider {
public:
    virtual ~HelpProvider() = default;
    virtual void showTopic(const QString& topic) = 0;
};

} // namespace land::ui
