/*
 * Checks the password hashes, the encrypted secrets and the pairs of both that share one key
 * derivation. The stored texts are fields joined by '$': scheme, rounds and salt, then the hash,
 * or the nonce and ciphertext for a secret. Tests cut, swap or alter these fields and expect a
 * refusal: false from verifyPassword, CryptoError from decryptSecret, an empty optional from
 * openCredentials. The later tests also read derivationCount before and after a call, so they fix
 * how many derivations it costs as well as its result.
 */
#include "platform/crypto/PasswordHash.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

using namespace land::crypto;

namespace {

// Few rounds keep the tests quick; one test runs the default count.
constexpr int kFast = kMinIterations;

// Flips one character of the part with the given index ('$'-separated), keeping it base64.
QString tamperPart(const QString& text, int part) {
    // In a hash text part 2 is the salt and part 3 the hash; in a secret text part 3 is the nonce
    // and part 4 the ciphertext with its tag.
    QStringList parts = text.split(u'$');
    QString& p = parts[part];
    // The middle character carries data for certain, while the last ones of a base64 text may be
    // padding or hold unused bits, and changing those might alter nothing.
    const int i = static_cast<int>(p.size()) / 2;
    // An A becomes B and anything else becomes A, so the result differs from the input in every
    // case.
    p[i] = (p[i] == u'A') ? u'B' : u'A';
    return parts.join(u'$');
}

}  // namespace

// Only letter case is forgiven: a trailing space makes another password, and an empty one does not
// match.
TEST(PasswordHash, VerifiesTheSamePasswordInAnyCaseAndRefusesOthers) {
    const QString stored = hashPassword(QStringLiteral("Secret-1"), kFast);
    EXPECT_TRUE(verifyPassword(QStringLiteral("Secret-1"), stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("SECRET-1"), stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("secret-1"), stored));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Secret-2"), stored));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Secret-1 "), stored));
    EXPECT_FALSE(verifyPassword(QString(), stored));
}

TEST(PasswordHash, UpperCasesCyrillicLikeTheLogin) {
    // Upper-casing has to cover letters outside ASCII, since hash and check both depend on it.
    EXPECT_EQ(normalizeLoginPassword(QStringLiteral("пароль ёж")), QStringLiteral("ПАРОЛЬ ЁЖ"));
    const QString stored = hashPassword(QStringLiteral("Пароль-ёж"), kFast);
    EXPECT_TRUE(verifyPassword(QStringLiteral("ПАРОЛЬ-ЁЖ"), stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("пароль-ёж"), stored));
    // Е and Ё are different letters.
    EXPECT_FALSE(verifyPassword(QStringLiteral("пароль-еж"), stored));
}

TEST(PasswordHash, SaltsDifferAndTheTextFitsItsColumn) {
    const QString a = hashPassword(QStringLiteral("same"), kFast);
    const QString b = hashPassword(QStringLiteral("same"), kFast);
    EXPECT_NE(a, b);
    // Equal passwords get different salts, hence different texts; a hash can be checked only with
    // verifyPassword, not by hashing again and comparing.
    EXPECT_NE(a.split(u'$')[2], b.split(u'$')[2]);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    // The hash has a fixed size, so even 500 letters give a text that fits the column.
    const QString longest = hashPassword(QString(500, QChar(u'Ж')), kFast);
    EXPECT_LE(longest.size(), kUserPasswordColumnLength);
}

TEST(PasswordHash, DefaultIterationsRoundTrip) {
    const QString stored = hashPassword(QStringLiteral("demo-operator"));
    // The round count is written into the text, so hashes made with another count stay readable
    // after the default changes.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kDefaultIterations)));
    EXPECT_TRUE(verifyPassword(QStringLiteral("DEMO-OPERATOR"), stored));
}

TEST(PasswordHash, MalformedOrTamperedTextsNeverMatch) {
    const QString good = hashPassword(QStringLiteral("pw"), kFast);
    // The replacements look for $1000$, the value of kFast. With another value they would return
    // the good text unchanged, and the loop below would report a match.
    const QStringList bad = {
        QString(),
        QStringLiteral("pw"),  // a password stored as entered is not a hash
        QStringLiteral("PW"),
        tamperPart(good, 2),  // salt
        tamperPart(good, 3),  // hash
        QString(good).replace(QStringLiteral("$1000$"), QStringLiteral("$1001$")),
        QString(good).replace(QStringLiteral("$1000$"), QStringLiteral("$999999999$")),  // absurd count
        QString(good).replace(QStringLiteral("$1000$"), QStringLiteral("$0$")),
        QString(good).replace(QStringLiteral("pbkdf2-sha256"), QStringLiteral("pbkdf2-sha1")),
        good + QStringLiteral("$x"),
        good.left(good.size() - 4),
    };
    // Malformed text must give false and not an exception; a throw would fail the test as well.
    for (const QString& s : bad)
        EXPECT_FALSE(verifyPassword(QStringLiteral("pw"), s)) << s.toStdString();
}

TEST(PasswordHash, RefusesIterationCountsOutOfRange) {
    // Each call lies one step outside the range, one below the minimum and one above the maximum.
    EXPECT_THROW(hashPassword(QStringLiteral("pw"), kMinIterations - 1), CryptoError);
    EXPECT_THROW(encryptSecret(QStringLiteral("s"), QStringLiteral("pw"), kMaxIterations + 1), CryptoError);
}

TEST(SecretCipher, RoundTripsUnderTheLoginPasswordInAnyCase) {
    // The secret is encrypted under password and opened with passwordTyped, which differs in case
    // in all but the empty-secret case.
    struct Case { QString secret; QString password; QString passwordTyped; };
    const Case cases[] = {
        {QStringLiteral("masterkey"), QStringLiteral("Operator-1"), QStringLiteral("OPERATOR-1")},
        {QStringLiteral("Пароль БД №5 ёЁ"), QStringLiteral("вход"), QStringLiteral("ВХОД")},
        {QString(), QStringLiteral("pw"), QStringLiteral("pw")},
        {QString(300, QChar(u'Ж')), QStringLiteral("pw"), QStringLiteral("Pw")},
    };
    for (const Case& c : cases) {
        const QString enc = encryptSecret(c.secret, c.password, kFast);
        EXPECT_LE(enc.size(), kDbPasswordColumnLength);
        // Every string contains the empty string, so for the empty secret the check looks for a
        // control character that the encoded text cannot hold.
        EXPECT_FALSE(enc.contains(c.secret.isEmpty() ? QStringLiteral("\x01") : c.secret));
        EXPECT_EQ(decryptSecret(enc, c.passwordTyped), c.secret);
    }
}

TEST(SecretCipher, SameSecretEncryptsDifferentlyEachTime) {
    const QString a = encryptSecret(QStringLiteral("db"), QStringLiteral("pw"), kFast);
    const QString b = encryptSecret(QStringLiteral("db"), QStringLiteral("pw"), kFast);
    // A fresh salt and nonce make the texts differ although both open to the same secret.
    EXPECT_NE(a, b);
    EXPECT_EQ(decryptSecret(a, QStringLiteral("pw")), decryptSecret(b, QStringLiteral("pw")));
}

TEST(SecretCipher, WrongPasswordThrows) {
    const QString enc = encryptSecret(QStringLiteral("db-secret"), QStringLiteral("right"), kFast);
    // A wrong password gives a key under which the authentication tag does not match, so the call
    // throws and never returns garbage.
    EXPECT_THROW(decryptSecret(enc, QStringLiteral("wrong")), CryptoError);
    EXPECT_THROW(decryptSecret(enc, QString()), CryptoError);
}

TEST(SecretCipher, TamperedOrMalformedTextIsRefused) {
    const QString enc = encryptSecret(QStringLiteral("db-secret"), QStringLiteral("pw"), kFast);
    // Shows first that the unchanged text opens; without this, a decryptSecret that threw on
    // everything would pass the loop.
    ASSERT_EQ(decryptSecret(enc, QStringLiteral("pw")), QStringLiteral("db-secret"));
    const QStringList bad = {
        tamperPart(enc, 2),  // salt: another key
        tamperPart(enc, 3),  // nonce
        tamperPart(enc, 4),  // ciphertext or tag
        QString(enc).replace(QStringLiteral("$1000$"), QStringLiteral("$1001$")),  // header is authenticated
        enc.left(enc.size() - 4),
        QStringLiteral("db-secret"),  // a password stored in the clear
        QString(),
        QString(enc).replace(QStringLiteral("aes256gcm"), QStringLiteral("aes128gcm")),
    };
    for (const QString& s : bad)
        EXPECT_THROW(decryptSecret(s, QStringLiteral("pw")), CryptoError) << s.toStdString();
}

TEST(SecretCipher, RefusesASecretTooLongForItsColumn) {
    // A secret whose text would not fit is refused at encryption, since a cut text could never be
    // opened again. 300 Cyrillic letters still fit, as shown above.
    EXPECT_THROW(encryptSecret(QString(1000, QChar(u'x')), QStringLiteral("pw"), kFast), CryptoError);
}

// The pair of one derivation: both texts share salt and rounds, and neither holds the key of
// the other.
TEST(PairedCredentials, OneDerivationChecksAndOpensBoth) {
    // Derives once and returns both texts, to be stored side by side. The hash carries the scheme
    // name pbkdf2-sha256-kdf, which sets it apart from a hash made by hashPassword.
    const StoredCredentials c = sealCredentials(QStringLiteral("Login-pw"), QStringLiteral("db-secret"), kFast);
    EXPECT_TRUE(c.hash.startsWith(QStringLiteral("pbkdf2-sha256-kdf$1000$")));
    EXPECT_EQ(c.hash.section(u'$', 2, 2), c.secret.section(u'$', 2, 2));  // the salt
    EXPECT_LE(c.hash.size(), kUserPasswordColumnLength);
    EXPECT_FALSE(c.secret.contains(c.hash.section(u'$', 3, 3)));  // the verifier is no key part
    // An empty opened means the login is refused; cost is the number of derivations the call may
    // use.
    struct Case { const char* typed; std::optional<QString> opened; quint64 cost; };
    const Case cases[] = {
        {"Login-pw", QStringLiteral("db-secret"), 1},
        {"LOGIN-PW", QStringLiteral("db-secret"), 1},  // the login compares upper case
        {"login-px", std::nullopt, 1},
        {"", std::nullopt, 1},
    };
    for (const Case& k : cases) {
        // The counter runs on across calls, so only the difference belongs to this one.
        const quint64 before = derivationCount();
        EXPECT_EQ(openCredentials(QString::fromUtf8(k.typed), c.hash, c.secret), k.opened) << k.typed;
        EXPECT_EQ(derivationCount() - before, k.cost) << k.typed;
    }
    // Each half still reads on its own.
    EXPECT_TRUE(verifyPassword(QStringLiteral("login-pw"), c.hash));
    // The functions for single texts accept the paired form too, and refuse a wrong password in
    // their own way: false here, an exception from decryptSecret.
    EXPECT_FALSE(verifyPassword(QStringLiteral("login-px"), c.hash));
    EXPECT_EQ(decryptSecret(c.secret, QStringLiteral("login-pw")), QStringLiteral("db-secret"));
    EXPECT_THROW(decryptSecret(c.secret, QStringLiteral("login-px")), CryptoError);
}

// Rows of the separate form open too (a second derivation once the password matched); a wrong
// password, a damaged row and an unknown login cost one.
TEST(PairedCredentials, SeparateFormsDamageAndUnknownLogins) {
    const QString hash = hashPassword(QStringLiteral("pw"), kFast);
    const QString secret = encryptSecret(QStringLiteral("db"), QStringLiteral("pw"), kFast);
    const StoredCredentials paired = sealCredentials(QStringLiteral("pw"), QStringLiteral("db"), kFast);
    // Same password but its own salt, so its secret cannot be opened with the key derived for the
    // first pair.
    const StoredCredentials other = sealCredentials(QStringLiteral("pw"), QStringLiteral("db2"), kFast);
    struct Case { const char* what; QString hash, secret; const char* typed; std::optional<QString> opened; quint64 cost; };
    // The cost depends on whether the secret's salt and rounds equal those of the hash. If they
    // do, one derivation serves both, even where a changed ciphertext then fails its tag. If they
    // differ, as with 1001 against 1000, the secret needs a second one once the password has
    // matched. A malformed or empty hash still costs one.
    const Case cases[] = {
        {"separate, right", hash, secret, "pw", QStringLiteral("db"), 2},
        {"separate, wrong", hash, secret, "px", std::nullopt, 1},
        {"paired hash, separate secret", paired.hash, secret, "pw", QStringLiteral("db"), 2},
        {"secret of another salt", paired.hash, other.secret, "pw", QStringLiteral("db2"), 2},
        {"changed secret", paired.hash, tamperPart(paired.secret, 4), "pw", std::nullopt, 1},
        {"rounds changed in the secret", paired.hash, QString(paired.secret).replace(QStringLiteral("$1000$"), QStringLiteral("$1001$")), "pw", std::nullopt, 2},
        {"malformed hash", QStringLiteral("pbkdf2-sha256-kdf$x"), paired.secret, "pw", std::nullopt, 1},
        {"empty row", QString(), QString(), "pw", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        const quint64 before = derivationCount();
        EXPECT_EQ(openCredentials(QString::fromUtf8(c.typed), c.hash, c.secret), c.opened) << c.what;
        EXPECT_EQ(derivationCount() - before, c.cost) << c.what;
    }
    const quint64 before = derivationCount();
    // No row exists to check against, yet the work equals that of a wrong password: one
    // derivation.
    deriveForUnknownLogin(QStringLiteral("anything"));
    EXPECT_EQ(derivationCount() - before, 1u);
}

TEST(PairedCredentials, WipeEmptiesTheTextAndSparesASharedCopy) {
    QString mine = QStringLiteral("server-password");
    const QString copy = mine;  // shares the storage until the wipe detaches it
    // Copies of a QString share one buffer, so wiping has to detach first; overwriting in place
    // would destroy the text in copy as well.
    wipe(mine);
    EXPECT_TRUE(mine.isEmpty());
    EXPECT_EQ(copy, QStringLiteral("server-password"));
}

// The login's proof: what the server hands out before any proof is the stored hash without its
// last part; the typed password turns it into the whole stored text, or into another text, and
// the same derivation opens the secret that comes back.
TEST(LoginProof, TheRightPasswordRebuildsTheStoredHashAndOpensTheSecret) {
    const StoredCredentials paired = sealCredentials(QStringLiteral("Login-pw"), QStringLiteral("db"), kFast);
    const QString separateHash = hashPassword(QStringLiteral("Login-pw"), kFast);
    const QString separateSecret = encryptSecret(QStringLiteral("db"), QStringLiteral("Login-pw"), kFast);
    // Here proves tells whether the rebuilt text equals the stored hash; cost covers derive and,
    // where the proof holds, openSecret too.
    struct Case { const char* what; QString hash, secret; const char* typed; bool proves; quint64 cost; };
    const Case cases[] = {
        {"paired, right", paired.hash, paired.secret, "Login-pw", true, 1},
        {"paired, other case", paired.hash, paired.secret, "LOGIN-PW", true, 1},
        {"paired, wrong", paired.hash, paired.secret, "Login-px", false, 1},
        {"separate, right", separateHash, separateSecret, "login-pw", true, 2},
        {"separate, wrong", separateHash, separateSecret, "login-px", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cuts at the last '$': scheme$1000$salt$hash becomes scheme$1000$salt, enough to derive
        // from but without the verifier.
        const QString salt = c.hash.left(c.hash.lastIndexOf(u'$'));
        const quint64 before = derivationCount();
        const std::optional<LoginDerivation> d = LoginDerivation::derive(QString::fromUtf8(c.typed), salt);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->proof() == c.hash, c.proves);
        // Holds for a wrong password as well: proofs under one salt differ only in their last
        // part.
        EXPECT_TRUE(d->proof().startsWith(salt + u'$'));
        if (c.proves) {
            // The typed password is passed again because a separate secret has its own salt and
            // needs a second derivation, giving a cost of 2. A paired secret opens with the key
            // already at hand and stays at 1.
            EXPECT_EQ(d->openSecret(QString::fromUtf8(c.typed), c.secret), std::optional<QString>(QStringLiteral("db")));
        }
        EXPECT_EQ(derivationCount() - before, c.cost);
    }
    // A salt of no known form costs nothing and proves nothing.
    for (const QString& salt : {QString(), QStringLiteral("pbkdf2-sha256-kdf$1000"), QStringLiteral("md5$1000$AAAA"),
                                QStringLiteral("pbkdf2-sha256-kdf$99$") + paired.hash.section(u'$', 2, 2)}) {
        // The inputs are an empty text, one without its salt field, an unknown scheme and a count
        // of 99, below the minimum of 1000. Each is turned down before any derivation starts.
        const quint64 before = derivationCount();
        EXPECT_FALSE(LoginDerivation::derive(QStringLiteral("Login-pw"), salt).has_value()) << salt.toStdString();
        EXPECT_EQ(derivationCount(), before);
    }
    // A secret of another row does not open under this row's derivation.
    const StoredCredentials other = sealCredentials(QStringLiteral("Other-pw"), QStringLiteral("db2"), kFast);
    const auto d = LoginDerivation::derive(QStringLiteral("Login-pw"), paired.hash.left(paired.hash.lastIndexOf(u'$')));
    // The other row was sealed under another password and salt, so the key made from Login-pw
    // fails and the result is empty, not an exception.
    EXPECT_EQ(d->openSecret(QStringLiteral("Login-pw"), other.secret), std::nullopt);
}
