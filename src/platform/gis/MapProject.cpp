/*
 * Turns a map project into text and back, and measures outlines. readMapProject checks that the
 * bytes are UTF-8 and hands the text to parseMapProject; writeMapProject saves what
 * formatMapProject builds. The helpers work in pairs, escaped with unescaped and formatOutline
 * with parseOutline, so a change to one side needs its counterpart on the other or written files
 * no longer read back. No state outlives a call, and problems come out as MapProjectError.
 */
#include "platform/gis/MapProject.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace land::gis {
namespace {

constexpr auto Magic = "LANDMAP";
constexpr auto Version = "1";

// Leaves no raw tab or line feed in a field, since those split the file into fields and records. A
// tab inside a name becomes the two characters \t.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(qsizetype line, const QString& what)
{
    // The text goes in last, so a percent sign quoted from the file is not taken for a
    // placeholder.
    throw MapProjectError(QStringLiteral("map project, line %1: %2").arg(line).arg(what).toStdString());
}

QString unescaped(const QString& text, qsizetype line)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; the loop's own ++i then moves past the
        // pair.
        if (++i == text.size()) fail(line, QStringLiteral("a backslash ends the field"));
        switch (text[i].unicode()) {
        case '\\': out += u'\\'; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        default: fail(line, QStringLiteral("unknown escape \\%1").arg(text[i]));
        }
    }
    return out;
}

QString formatNumber(double v)
{
    // The fewest digits that read back as the same double: 0.1 is written as 0.1, and saving
    // repeatedly does not drift.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString formatOutline(const QPolygonF& outline)
{
    QStringList points;
    for (const QPointF& p : outline) points << formatNumber(p.x()) + u' ' + formatNumber(p.y());
    return points.join(u';');
}

// Reads "0 0;10 0;10 5" as three points. A blank field is an empty outline, but a trailing
// semicolon leaves an empty point, which is refused.
QPolygonF parseOutline(const QString& text, qsizetype line)
{
    QPolygonF outline;
    if (text.trimmed().isEmpty()) return outline;
    for (const QString& point : text.split(u';')) {
        const QStringList xy = point.split(u' ', Qt::SkipEmptyParts);
        bool okX = false, okY = false;
        const double x = xy.size() == 2 ? xy[0].toDouble(&okX) : 0;
        const double y = xy.size() == 2 ? xy[1].toDouble(&okY) : 0;
        if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
            fail(line, QStringLiteral("bad point \"%1\"").arg(point));
        outline << QPointF(x, y);
    }
    return outline;
}

} // namespace

MapProject parseMapProject(const QString& text)
{
    MapProject project;
    bool headerSeen = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype lineNo = i + 1;
        QString line = lines[i];
        // Files with CRLF line ends read the same; a carriage return belonging to a name is stored
        // escaped and is not touched here.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // Split before unescaping: an escaped tab is still a backslash and a t here, so it cannot
        // break a field in two.
        const QStringList f = line.split(u'\t');
        const QString& kind = f[0];
        // The first line that is neither empty nor a comment has to be the header.
        if (!headerSeen) {
            if (kind != QLatin1String(Magic)) fail(lineNo, QStringLiteral("not a map project"));
            if (f.size() != 2 || f[1] != QLatin1String(Version))
                fail(lineNo, QStringLiteral("unsupported version"));
            headerSeen = true;
        } else if (kind == u"project" && f.size() == 2) {
            project.name = unescaped(f[1], lineNo);
        } else if (kind == u"layer" && f.size() == 2) {
            project.layers.push_back({unescaped(f[1], lineNo), {}});
        } else if (kind == u"object" && f.size() == 4) {
            if (project.layers.empty()) fail(lineNo, QStringLiteral("an object before any layer"));
            project.layers.back().objects.push_back(
                {unescaped(f[1], lineNo), unescaped(f[2], lineNo), parseOutline(f[3], lineNo)});
        } else {
            // A known record with the wrong number of fields ends up here too.
            fail(lineNo, QStringLiteral("unknown record \"%1\"").arg(line.left(40)));
        }
    }
    if (!headerSeen) fail(0, QStringLiteral("empty file"));
    return project;
}

QString formatMapProject(const MapProject& project)
{
    QString out = QLatin1String(Magic) + u'\t' + QLatin1String(Version) + u'\n';
    out += QLatin1String("project\t") + escaped(project.name) + u'\n';
    for (const MapLayer& layer : project.layers) {
        out += QLatin1String("layer\t") + escaped(layer.name) + u'\n';
        for (const MapObject& o : layer.objects)
            out += QLatin1String("object\t") + escaped(o.guid) + u'\t' + escaped(o.label) + u'\t'
                   + formatOutline(o.outline) + u'\n';
    }
    return out;
}

MapProject readMapProject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MapProjectError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // Invalid bytes decode to replacement characters, so encoding the text again gives different
    // bytes.
    if (text.toUtf8() != bytes)
        throw MapProjectError(QStringLiteral("%1 is not UTF-8 text").arg(path).toStdString());
    return parseMapProject(text);
}

void writeMapProject(const QString& path, const MapProject& project)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(formatMapProject(project).toUtf8()) < 0 || !file.commit())
        throw MapProjectError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

// Shoelace formula: for (0,0), (4,0), (4,3) the terms are 0, 12 and 0, so the area is 6. The sign
// depends on the drawing direction, hence the abs.
double outlineArea(const QPolygonF& outline)
{
    if (outline.size() < 3) return 0;
    double twice = 0;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const QPointF& a = outline[i];
        // The modulo joins the last point to the first, so the outline need not repeat its
        // starting point.
        const QPointF& b = outline[(i + 1) % outline.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

} // namespace land::gis
