/*
 * Turns a help topic into a started viewer process. showTopic resolves the help file, then the
 * viewer, then the viewer's arguments, and stops with a notice at the first step that fails.
 * Nothing is cached between calls, so a file or viewer installed while the program runs is found
 * at the next request.
 */
#include "HelpRouter.h"

#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace land::help {

const QStringList HelpRouter::kKnownViewers{QStringLiteral("xchm"), QStringLiteral("kchmviewer")};

QString HelpRouter::helpFileName() { return QStringLiteral("Help/справка.chm"); }

HelpRouter::HelpRouter(Settings settings, Launcher launcher)
    : settings_(std::move(settings)), launcher_(std::move(launcher))
{
    // Calling an empty std::function throws, so showTopic relies on launcher_ being filled here.
    if (!launcher_)
        launcher_ = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

QString HelpRouter::helpFile() const
{
    const QString dir = settings_.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : settings_.programDir;
    return QDir(dir).filePath(helpFileName());
}

QString HelpRouter::viewerProgram() const
{
    // A configured viewer that can't be found gives an empty result; the known viewers are not
    // tried in its place. A name with a slash is taken as a path, a bare name is searched for in
    // PATH.
    if (!settings_.viewer.isEmpty()) {
        if (settings_.viewer.contains(QLatin1Char('/')))
            return QFileInfo(settings_.viewer).isExecutable() ? settings_.viewer : QString();
        return QStandardPaths::findExecutable(settings_.viewer);
    }
    for (const QString& name : kKnownViewers)
        if (const QString path = QStandardPaths::findExecutable(name); !path.isEmpty()) return path;
    return {};
}

QStringList HelpRouter::argumentsFor(const QString& program, const QString& topic) const
{
    QStringList pattern = settings_.arguments;
    if (pattern.isEmpty()) {
        // kchmviewer opens a page of the file by name; xchm only opens the file.
        if (QFileInfo(program).fileName() == QLatin1String("kchmviewer") && !topic.isEmpty())
            pattern = {QStringLiteral("-showPage"), QStringLiteral("%t"), QStringLiteral("%f")};
        else
            pattern = {QStringLiteral("%f")};
    }
    QStringList out;
    // Each pattern entry stays one argument, so spaces in the file path need no quoting. For
    // kchmviewer and topic "a.htm" the default gives -showPage, a.htm and the help file's path.
    for (QString a : pattern) {
        a.replace(QLatin1String("%f"), helpFile());
        a.replace(QLatin1String("%t"), topic);
        out.push_back(a);
    }
    return out;
}

void HelpRouter::showTopic(const QString& topic)
{
    const QString file = helpFile();
    if (!QFileInfo(file).isFile()) {
        ui::ShowNotice(QStringLiteral("Файл справки не найден: %1").arg(QDir::toNativeSeparators(file)));
        return;
    }
    const QString viewer = viewerProgram();
    if (viewer.isEmpty()) {
        ui::ShowNotice(QStringLiteral("Не найдена программа просмотра справки (%1).")
                           .arg(settings_.viewer.isEmpty() ? kKnownViewers.join(QStringLiteral(", ")) : settings_.viewer));
        return;
    }
    if (!launcher_(viewer, argumentsFor(viewer, topic)))
        ui::ShowNotice(QStringLiteral("Не удалось запустить программу просмотра справки %1.").arg(viewer));
}

} // namespace land::help
