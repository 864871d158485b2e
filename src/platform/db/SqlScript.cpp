/*
 * Cuts a script into single statements and runs them one after another in the caller's
 * transaction. The splitter scans once from left to right, and its terminator is state that a SET
 * TERM statement changes for the text after it. The runner commits after each definition and once
 * more at the end, so a failing statement leaves the earlier definitions committed and is reported
 * with its own text.
 */
#include "SqlScript.h"

#include "DbError.h"
#include "Query.h"
#include "Transaction.h"

#include <QRegularExpression>

namespace land::db {

QStringList splitScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty()) return;
        const auto m = setTerm.match(s);
        // For "SET TERM ^ ;" the old ";" has already ended the text "SET TERM ^", so "^" is the
        // terminator from here on.
        if (m.hasMatch()) terminator = m.captured(1);
        else statements << s;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote is stepped over as a pair: in 'a''b' the scan jumps from the second
            // quote to b and stops at the last one. An unclosed literal runs to the end of the
            // script.
            qsizetype j = i + 1;
            while (j < n && !(script[j] == c && (j + 1 >= n || script[j + 1] != c))) j += script[j] == c ? 2 : 1;
            current += QStringView(script).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            qsizetype eol = script.indexOf(QLatin1Char('\n'), i);
            if (eol < 0) eol = n;
            i = eol; // comments stay out of the statements
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            i += terminator.size();
            flush();
            continue;
        }
        current += c;
        ++i;
    }
    flush();
    return statements;
}

void runScript(Transaction& transaction, const QString& script)
{
    Query q(transaction);
    q.setParamCheck(false);
    for (const QString& statement : splitScript(script)) {
        // The runner commits after every statement; a script's own COMMIT adds nothing.
        if (statement.compare(QLatin1String("commit"), Qt::CaseInsensitive) == 0
            || statement.compare(QLatin1String("commit work"), Qt::CaseInsensitive) == 0)
            continue;
        q.setSql(statement);
        try {
            q.execute();
        } catch (const DbError& e) {
            throw DbError(e.text() + QStringLiteral("\nStatement: ") + statement.left(300), e.sqlCode(),
                          e.sqlState());
        }
        const bool definesObjects = q.kind() == StatementKind::Ddl;
        q.close();
        // Data changes made since the last commit go in together with the definition.
        if (definesObjects) transaction.commitRetaining();
    }
    transaction.commitRetaining();
}

} // namespace land::db
