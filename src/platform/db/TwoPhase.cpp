#include "TwoPhase.h"

#include "Database.h"
#include "FbApi.h"
#include "Query.h"

#include <QUuid>
#include <vector>

namespace land::db {

namespace {

std::function<void(TwoPhaseTransaction::Point)>& faultHook()
{
    static std::function<void(TwoPhaseTransaction::Point)> hook;
    return hook;
}

void reach(TwoPhaseTransaction::Point point)
{
    if (faultHook()) faultHook()(point);
}

// The stored description: "LAND2PC <run key> <order> <partner's transaction> <tag> <partner's file>",
// order 1 for the side prepared and committed first, 2 for the other.
const QByteArray kMark = QByteArrayLiteral("LAND2PC");
constexpr int kFixedParts = 5; // the mark to the tag; the file is the rest, spaces and all

// A run's tag: its district's number, or "-". Runs of the earlier version wrote no tag, so a
// file stands in its place there; no file name is a number or "-".
bool isTag(const QByteArray& part)
{
    if (part == "-") return true;
    bool number = false;
    part.toInt(&number);
    return number;
}

QString fileName(Transaction& tx)
{
    Query q(tx, QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    q.execute();
    const QString name = q.eof() ? QString() : q.value(0).toString().trimmed();
    q.close();
    return name;
}

QByteArray describe(const QByteArray& key, int order, qint64 partnerId, const QByteArray& tag,
                    const QString& partnerFile)
{
    return kMark + ' ' + key + ' ' + QByteArray::number(order) + ' ' + QByteArray::number(partnerId) + ' ' + tag +
           ' ' + partnerFile.toUtf8();
}

struct Prepared {
    qint64 id = 0;
    int state = 0; // 1 limbo, 2 committed, 3 rolled back
    QByteArray key;
    int order = 0;
    qint64 partnerId = 0;
    QByteArray tag;
    QString partnerFile;
};

std::vector<Prepared> preparedOf(Database& db, QString& ownFile)
{
    Transaction tx(db, TransactionKind::ReadCommitted);
    ownFile = fileName(tx);
    std::vector<Prepared> out;
    Query q(tx, QStringLiteral("SELECT RDB$TRANSACTION_ID, RDB$TRANSACTION_STATE,"
                               " CAST(RDB$TRANSACTION_DESCRIPTION AS VARCHAR(1000) CHARACTER SET OCTETS)"
                               " FROM RDB$TRANSACTIONS"));
    for (q.execute(); !q.eof(); q.next()) {
        const QByteArray text = q.value(2).toByteArray();
        const QList<QByteArray> parts = text.split(' ');
        if (parts.size() < kFixedParts || parts[0] != kMark) continue;
        const bool tagged = parts.size() > kFixedParts && isTag(parts[4]);
        const int fixed = tagged ? kFixedParts : kFixedParts - 1;
        Prepared p;
        p.id = q.value(0).toLongLong();
        p.state = q.value(1).toInt();
        p.key = parts[1];
        p.order = parts[2].toInt();
        p.partnerId = parts[3].toLongLong();
        p.tag = tagged ? parts[4] : QByteArrayLiteral("-");
        qsizetype offset = 0;
        for (int i = 0; i < fixed; ++i) offset += parts[i].size() + 1;
        p.partnerFile = QString::fromUtf8(text.mid(offset));
        out.push_back(std::move(p));
    }
    q.close();
    tx.commit();
    return out;
}

void endLimbo(Database& db, qint64 id, bool commitIt)
{
    Firebird::IAttachment* att = db.attachment();
    fb::call([&](Firebird::ThrowStatusWrapper* st) {
        // The engine reads the number little-endian, in four bytes while it fits them.
        unsigned char number[8];
        const auto value = static_cast<quint64>(id);
        const unsigned length = value > 0xFFFFFFFFu ? 8 : 4;
        for (unsigned i = 0; i < length; ++i) number[i] = static_cast<unsigned char>(value >> (8 * i));
        Firebird::ITransaction* tra = att->reconnectTransaction(st, length, number);
        if (commitIt) tra->commit(st);
        else tra->rollback(st);
    });
}

} // namespace

void TwoPhaseTransaction::setFaultHook(std::function<void(Point)> hook) { faultHook() = std::move(hook); }

TwoPhaseTransaction::TwoPhaseTransaction(Database& first, Database& second, TransactionKind kind)
    : first_(first, kind), second_(second, kind)
{
}

TwoPhaseTransaction::~TwoPhaseTransaction()
{
    try {
        if (firstCommitted_) second_.commit();
        else rollback();
    } catch (...) {
        // A side that cannot end now stays prepared or dies with its attachment; the next
        // run's recovery ends a prepared one as its partner ended.
    }
}

void TwoPhaseTransaction::commit()
{
    left_ = Left::Nothing;
    bool committingFirst = false;
    try {
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const qint64 firstId = first_.id();
        const qint64 secondId = second_.id();
        const QString firstFile = fileName(first_);
        const QString secondFile = fileName(second_);
        first_.prepare(describe(key, 1, secondId, tag_, secondFile));
        reach(Point::FirstPrepared);
        second_.prepare(describe(key, 2, firstId, tag_, firstFile));
        reach(Point::BothPrepared);
        committingFirst = true;
        first_.commit();
        committingFirst = false;
        firstCommitted_ = true;
        reach(Point::FirstCommitted);
        second_.commit();
        firstCommitted_ = false;
    } catch (const Abandon&) {
        first_.abandon();
        second_.abandon();
        firstCommitted_ = false;
        throw;
    } catch (const std::exception& e) {
        if (committingFirst && isConnectionLost(e)) {
            // The server may have committed the first side before the connection went: the
            // second stays prepared, and the recovery ends it as the first side ended.
            second_.abandon();
            left_ = Left::Undecided;
            throw;
        }
        try {
            if (firstCommitted_) {
                // A side whose connection went is ended already without a commit.
                left_ = Left::FirstOnly;
                if (second_.active()) {
                    second_.commit();
                    left_ = Left::Nothing;
                }
            } else {
                rollback();
            }
        } catch (...) {
            // The first failure is the one to report; a prepared side is recovered later.
        }
        firstCommitted_ = false;
        throw;
    }
}

void TwoPhaseTransaction::rollback()
{
    // The second side first: cut between the two, the first stays prepared with a partner
    // that has no committed row, which the recovery rolls back too.
    std::exception_ptr failure;
    for (Transaction* t : {&second_, &first_}) {
        try {
            t->rollback();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

int resolveLimbo(Database& a, Database& b)
{
    QString fileA;
    QString fileB;
    const std::vector<Prepared> onA = preparedOf(a, fileA);
    const std::vector<Prepared> onB = preparedOf(b, fileB);
    int ended = 0;
    std::vector<LimboElsewhere> left;
    // First sides first: the second sides then find their partners rolled back.
    for (const int order : {1, 2}) {
        const auto resolveSide = [&](Database& db, const std::vector<Prepared>& own, const QString& ownFile,
                                     const std::vector<Prepared>& other, const QString& otherFile) {
            for (const Prepared& p : own) {
                if (p.state != 1 || (order == 1) != (p.order == 1)) continue;
                bool commitIt = false;
                if (p.order != 1) {
                    if (p.partnerFile != otherFile) {
                        left.push_back({p.tag, ownFile, p.partnerFile});
                        continue;
                    }
                    // The engine erases a described transaction's row when its own attachment
                    // commits it, keeps it marked committed (2) when a recovery commits it, and
                    // marked rolled back (3) after a rollback: a second side whose partner's row
                    // is gone had its partner committed.
                    commitIt = true;
                    for (const Prepared& o : other)
                        if (o.id == p.partnerId && o.key == p.key) commitIt = o.state == 2;
                }
                endLimbo(db, p.id, commitIt);
                ++ended;
            }
        };
        // What was ended in the first round is read again: its state has changed.
        const std::vector<Prepared> nowA = order == 1 ? onA : preparedOf(a, fileA);
        const std::vector<Prepared> nowB = order == 1 ? onB : preparedOf(b, fileB);
        resolveSide(a, nowA, fileA, nowB, fileB);
        resolveSide(b, nowB, fileB, nowA, fileA);
    }
    if (!left.empty()) throw LimboUnresolved(std::move(left));
    return ended;
}

} // namespace land::db
