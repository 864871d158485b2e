/*
 * Scans SQL text without parsing it: turns named parameters into question marks and answers two
 * questions about what kind of statement it is. All the scans step over literals, quoted names and
 * comments through one shared helper, so a colon or keyword inside those is never taken for code.
 * toPositional() first asks definesPsqlObject() whether the text must be left alone.
 */
#include "SqlParams.h"

#include <utility>

namespace land::db {
namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Skips a literal, quoted name or comment starting at i; returns the index after it, or i.
qsizetype skipNonCode(const QString& s, qsizetype i)
{
    // Callers pass an i inside the text and read an unchanged result as "this is code". An
    // unclosed literal or block comment runs to the end of the text.
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // In 'a''b' the quotes at 2 and 3 are a pair, the scan goes on at 4, and the one
                // at 5 closes, giving 6.
                if (j + 1 < n && s[j + 1] == c) { j += 2; continue; } // doubled quote
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        const qsizetype eol = s.indexOf(QLatin1Char('\n'), i);
        return eol < 0 ? n : eol + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// The upper-cased code words of the statement, comments and literals skipped.
QStringList leadingWords(const QString& s, int count)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && words.size() < count) {
        const qsizetype skipped = skipNonCode(s, i);
        if (skipped != i) { i = skipped; continue; }
        if (isIdentStart(s[i])) {
            qsizetype j = i;
            while (j < n && isIdentChar(s[j])) ++j;
            words << s.mid(i, j - i).toUpper();
            i = j;
            continue;
        }
        // Any other sign, such as a bracket or digit, ends the search, so the list may be shorter
        // than asked and callers check its size.
        if (!s[i].isSpace()) break;
        ++i;
    }
    return words;
}

bool isPsqlKind(const QString& w)
{
    return w == QLatin1String("PROCEDURE") || w == QLatin1String("TRIGGER")
        || w == QLatin1String("FUNCTION") || w == QLatin1String("PACKAGE");
}

} // namespace

// Such bodies use colons for their own variables, which must not become parameters. Four words are
// enough for the longest form, CREATE OR ALTER PROCEDURE.
bool definesPsqlObject(const QString& sql)
{
    const QStringList w = leadingWords(sql, 4);
    if (w.isEmpty()) return false;
    if (w[0] == QLatin1String("CREATE") && w.size() > 1) {
        if (isPsqlKind(w[1])) return true;
        return w.size() > 3 && w[1] == QLatin1String("OR") && w[2] == QLatin1String("ALTER") && isPsqlKind(w[3]);
    }
    return (w[0] == QLatin1String("ALTER") || w[0] == QLatin1String("RECREATE")) && w.size() > 1 && isPsqlKind(w[1]);
}

// True when the first word is SELECT and none of the listed words stands outside brackets. A GROUP
// BY inside IN (SELECT ...) is at depth 1 and does not count.
bool readsInStoredOrder(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int depth = 0;
    bool first = true;
    while (i < n) {
        const qsizetype skipped = skipNonCode(sql, i);
        if (skipped != i) { i = skipped; continue; }
        const QChar c = sql[i];
        if (c == QLatin1Char('(')) ++depth;
        else if (c == QLatin1Char(')')) --depth;
        if (!isIdentStart(c)) { ++i; continue; }
        qsizetype j = i;
        while (j < n && isIdentChar(sql[j])) ++j;
        const QString word = sql.mid(i, j - i).toUpper();
        i = j;
        // The exchange clears the flag at the first word, so SELECT is demanded only there; a
        // statement opening with WITH gives false.
        if (std::exchange(first, false) && word != QLatin1String("SELECT")) return false;
        if (depth == 0 && (word == QLatin1String("ORDER") || word == QLatin1String("GROUP") || word == QLatin1String("DISTINCT")
                           || word == QLatin1String("UNION") || word == QLatin1String("UPDATE")))
            return false;
    }
    // Still set when the text held no word at all, so an empty statement gives false.
    return !first;
}

// Names are upper-cased and listed once per question mark, repeats included: "A = :x OR B = :X"
// becomes "A = ? OR B = ?" with the names X, X.
PositionalSql toPositional(const QString& sql)
{
    PositionalSql out;
    if (definesPsqlObject(sql)) {
        out.sql = sql;
        return out;
    }
    // In EXECUTE BLOCK only the input list before the body's AS takes parameters.
    const QStringList first = leadingWords(sql, 2);
    const bool executeBlock = first.size() == 2 && first[0] == QLatin1String("EXECUTE")
        && first[1] == QLatin1String("BLOCK");

    // The result cannot outgrow the source, as a colon and name shrink to one character.
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipNonCode(sql, i);
        if (skipped != i) {
            out.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        // Words are taken whole, so the AS test below cannot match the start of a longer name such
        // as ASSET.
        if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(sql[j])) ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            if (executeBlock && word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                // From here on colons belong to the block's own variables, so the rest is copied
                // untouched.
                out.sql += QStringView(sql).mid(i);
                return out;
            }
            out.sql += word;
            i = j;
            continue;
        }
        // A colon with no letter or underscore after it, as in the array bounds 1:5, is copied as
        // ordinary text.
        if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j])) ++j;
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += QLatin1Char('?');
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

} // namespace land::db
