/*
 * Holds an INI file as a list of lines and edits it in place. Reads and writes both locate their
 * line through find(), which scans the list anew each time, so no index has to be kept in step
 * with the text. A write changes or adds lines in memory, then save() replaces the whole file; if
 * that fails, the old lines are put back.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace land::ini {
namespace {

// "[Name]" -> "Name"; anything else -> null.
QString sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return {};
    return t.mid(1, t.size() - 2).trimmed();
}

bool isComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

QString keyOf(const QString& line)
{
    // A commented-out "; Size=3" must not be found as a key.
    if (isComment(line)) return {};
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path))
{
    QFile f(path_);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly))
        throw IniError(QStringLiteral("Cannot read %1: %2").arg(path_, f.errorString()).toStdString());
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.isEmpty()) return;
    endsWithNewline_ = text.endsWith(QLatin1Char('\n'));
    lines_ = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece. The piece is dropped and the flag kept, so
    // save() can put the final newline back.
    if (endsWithNewline_) lines_.removeLast();
    for (QString& l : lines_)
        if (l.endsWith(QLatin1Char('\r'))) {
            l.chop(1);
            crlf_ = true;
        }
}

// Only the first section with the name counts, and in it the first matching key; later duplicates
// are ignored. For the lines "[A]", "x=1", "", "[B]", looking up "a" and "X" gives sectionLine 0,
// keyLine 1 and sectionEnd 3. An empty key matches no line, which hasSection relies on.
IniFile::Location IniFile::find(const QString& section, const QString& key) const
{
    Location loc;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString name = sectionName(lines_[i]);
        if (name.isNull()) {
            if (loc.sectionLine >= 0 && loc.sectionEnd < 0 && loc.keyLine < 0 && !key.isEmpty()
                && sameName(keyOf(lines_[i]), key))
                loc.keyLine = i;
            continue;
        }
        if (loc.sectionLine >= 0 && loc.sectionEnd < 0) loc.sectionEnd = i;
        if (loc.sectionLine < 0 && sameName(name, section)) loc.sectionLine = i;
    }
    // No header followed, so the section runs to the end of the file.
    if (loc.sectionLine >= 0 && loc.sectionEnd < 0) loc.sectionEnd = lines_.size();
    return loc;
}

bool IniFile::hasSection(const QString& section) const
{
    return find(section, {}).sectionLine >= 0;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return find(section, key).keyLine >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const Location loc = find(section, key);
    if (loc.keyLine < 0) return fallback;
    const QString& line = lines_[loc.keyLine];
    // Cut at the first '=' and not trimmed: "k = a=b" reads as " a=b".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const
{
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    // "-1" reads as true; a word such as "yes" is no integer and gives the fallback.
    return ok ? v != 0 : fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // Kept so that a failed save leaves memory matching the file.
    QStringList before = lines_;
    const Location loc = find(section, key);
    if (loc.keyLine >= 0) {
        // The key keeps the file's spelling but loses the spaces around it: writing 4 over " Size
        // = 3" gives "Size=4".
        lines_[loc.keyLine] = keyOf(lines_[loc.keyLine]) + QLatin1Char('=') + value;
    } else if (loc.sectionLine >= 0) {
        // After the section's last non-blank line, so a blank separator stays at its end.
        qsizetype at = loc.sectionEnd;
        while (at - 1 > loc.sectionLine && lines_[at - 1].trimmed().isEmpty()) --at;
        // With "[A]", "x=1", "", "[B]" the position steps back from 3 to 2, so the new key lands
        // right below "x=1".
        lines_.insert(at, key + QLatin1Char('=') + value);
    } else {
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
        lines_ << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    }
    try {
        save();
    } catch (...) {
        lines_ = std::move(before);
        throw;
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::save() const
{
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so an error
    // before that leaves the old file intact.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw IniError(QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()).toStdString());
    // Keep the line ends the file came with.
    const QString eol = crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = lines_.join(eol);
    if (endsWithNewline_ && !lines_.isEmpty()) text += eol;
    // The result needs no check here, as commit() fails after an earlier write error.
    f.write(text.toUtf8());
    if (!f.commit())
        throw IniError(QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()).toStdString());
}

} // namespace land::ini
