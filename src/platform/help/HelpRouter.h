#pragma once

#include "platform/ui/HelpProvider.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace land::help {

// Opens "Help/справка.chm" below the program's folder at a topic with an external viewer,
// started directly (no shell). A missing file or viewer is a notice, never a failure.
class HelpRouter : public ui::HelpProvider {
public:
    struct Settings {
        QString programDir;    // empty: the program's own folder
        QString viewer;        // a program name or path; empty: the first of kKnownViewers found
        QStringList arguments; // %f the file, %t the topic; empty: the known viewer's own, else "%f"
    };
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    static const QStringList kKnownViewers;
    static QString helpFileName(); // "Help/справка.chm"

    explicit HelpRouter(Settings settings = {}, Launcher launcher = {});

    void showTopic(const QString& topic) override;

    QString helpFile() const;        // the full path
    QString viewerProgram() const;   // the path of the viewer to run, empty when none is found
    QStringList argumentsFor(const QString& program, const QString& topic) const;

private:
    Settings settings_;
    Launcher launcher_;
};

} // namespace land::help
