#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// Password storage of T_USER: the login password as a salted PBKDF2-HMAC-SHA256 hash, the
// database password encrypted with AES-256-GCM under a key derived from the login password.
// Both take the login password as the login compares it, upper case, so a user who types it
// in another case still logs in and still decrypts the database password.
namespace land::crypto {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Widths of T_USER.USER_PASSWORD and T_USER.DB_PASSWORD; what these functions return fits.
inline constexpr int kUserPasswordColumnLength = 200;
inline constexpr int kDbPasswordColumnLength = 1000;

// PBKDF2 rounds for new hashes and keys. Stored texts carry their own count, so this can grow
// without invalidating what is stored.
inline constexpr int kDefaultIterations = 600000;
// Stored counts outside this range are refused, so a damaged row cannot stall the login.
inline constexpr int kMinIterations = 1000;
inline constexpr int kMaxIterations = 10000000;

// The form the login compares: upper case (Unicode rules, not the locale's).
QString normalizeLoginPassword(const QString& password);

// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" of the normalized password, with a
// fresh random salt. Throws CryptoError when the library fails or iterations is out of range.
QString hashPassword(const QString& password, int iterations = kDefaultIterations);

// Whether password (normalized here) matches a text made by hashPassword. The comparison takes
// the same time wherever the hashes differ. A malformed or empty text never matches.
bool verifyPassword(const QString& password, const QString& stored);

// "aes256gcm$<iterations>$<salt>$<nonce>$<ciphertext and tag>" (base64 parts) of secret,
// under a key derived from the normalized password with a salt of its own. Throws CryptoError
// when the result would not fit T_USER.DB_PASSWORD.
QString encryptSecret(const QString& secret, const QString& password, int iterations = kDefaultIterations);

// The secret of a text made by encryptSecret. Throws CryptoError for a wrong password, a
// changed text or a malformed one.
QString decryptSecret(const QString& encrypted, const QString& password);

// The stored pair of a user row made from one derivation: the hash and the encrypted secret
// share salt and rounds, and each takes its own key from the derived one (HKDF-Expand with
// HMAC-SHA256), so a login checks the password and opens the secret at the cost of one.
//   "pbkdf2-sha256-kdf$<iterations>$<salt>$<verifier>"
//   "aes256gcm-kdf$<iterations>$<salt>$<nonce>$<ciphertext and tag>"
struct StoredCredentials {
    QString hash;
    QString secret;
};
StoredCredentials sealCredentials(const QString& password, const QString& secret, int iterations = kDefaultIterations);

// The secret of a row when password matches its hash, else nullopt (also for a secret that does
// not open, or a malformed hash). Takes either form: the pair above with one derivation, the
// separate texts of hashPassword/encryptSecret with one more once the password matched. A wrong
// password costs exactly one derivation whatever the row holds.
std::optional<QString> openCredentials(const QString& password, const QString& hash, const QString& secret);

// For a row still in the separate form (two derivations per login), the pair sealCredentials
// makes of the same password and secret with the hash's own rounds, for the login to store in
// its place; nullopt for a pair already sealed together or a hash that does not parse.
std::optional<StoredCredentials> resealedCredentials(const QString& password, const QString& hash,
                                                     const QString& secret, const QString& openedSecret);

// What a login derives once from the typed password and a row's salt text (the stored hash
// without its last part, as the server hands it out before any proof): the proof, which is the
// whole stored hash text this password gives and which the server compares, and the key that
// opens the secret the server returns for it. The derived key is wiped with the object.
class LoginDerivation {
public:
    // nullopt for a salt text of no known form (no derivation is made then).
    static std::optional<LoginDerivation> derive(const QString& password, const QString& saltText);
    LoginDerivation(LoginDerivation&& other) noexcept;
    LoginDerivation& operator=(LoginDerivation&&) = delete;
    LoginDerivation(const LoginDerivation&) = delete;
    ~LoginDerivation();

    const QString& proof() const { return proof_; }
    // The secret of the row the proof found, else nullopt. A secret sealed with the hash costs
    // nothing more; one of the separate form one more derivation.
    std::optional<QString> openSecret(const QString& password, const QString& secret) const;

private:
    LoginDerivation() = default;
    QByteArray scheme_, salt_, master_;
    int iterations_ = 0;
    QString proof_;
};

// What a login with no row costs: one derivation against a fixed salt, so the time a refusal
// takes does not tell whether the login exists.
void deriveForUnknownLogin(const QString& password);

// How many key derivations this process has made; tests compare costs by it rather than by time.
quint64 derivationCount();

// Overwrites a password's storage before it is released (a QString shared with another copy is
// detached first, which leaves that copy to its owner).
void wipe(QString& secret);

}  // namespace land::crypto
