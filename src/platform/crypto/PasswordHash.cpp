/*
 * Turns a login password into a stored hash text and uses the same password to encrypt and reopen
 * a second secret. Key derivation runs through pbkdf2, which normalizes the password, counts the
 * call and fills a buffer that wipes itself. In the separate schemes the derived bytes are the
 * hash or the AES key themselves; in the paired schemes subkey splits them into a verifier and a
 * key. Stored texts are '$'-separated fields, and parseHash or parseCipher must accept one before
 * its salt and rounds are used. seal and unseal authenticate everything before the last '$' along
 * with the ciphertext.
 */
#include "platform/crypto/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <atomic>
#include <memory>

namespace land::crypto {
namespace {

// The tag at the head of a stored text decides how the derived bytes are used. Changing one of
// these four strings makes the texts already stored under it fail to parse.
constexpr char kHashScheme[] = "pbkdf2-sha256";
constexpr char kCipherScheme[] = "aes256gcm";
constexpr char kPairedHashScheme[] = "pbkdf2-sha256-kdf";
constexpr char kPairedCipherScheme[] = "aes256gcm-kdf";
// Any fixed bytes do: no row is derived against them, only the cost counts.
constexpr char kUnknownLoginSalt[] = "land-no-such-usr";
// Atomic, so derivations running on several threads at once are all counted.
std::atomic<quint64> derivations{0};
// parseCipher demands exactly this salt length, so a new value here would refuse existing
// encrypted texts.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Key material is wiped when it goes out of scope.
class SecretBytes {
public:
    // Size 0 is used when the buffer is about to be replaced through bytes(), as pbkdf2 and seal
    // do with UTF-8 text.
    explicit SecretBytes(int size) : bytes_(size, '\0') {}
    // The array must not be shared with another QByteArray: data() would then detach, and the wipe
    // would reach the new copy while the old bytes stay in memory.
    ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), static_cast<size_t>(bytes_.size())); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.constData()); }
    int size() const { return static_cast<int>(bytes_.size()); }
    QByteArray& bytes() { return bytes_; }

private:
    QByteArray bytes_;
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx newCipherCtx() {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptoError("EVP_CIPHER_CTX_new failed");
    return ctx;
}

const unsigned char* bytesOf(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // Anything but 1 means the buffer was not filled, and a salt or nonce of zeros must not be
    // used in its place.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw CryptoError("RAND_bytes failed");
    return out;
}

// Callers that take a count from outside run this before drawing random bytes; counts from stored
// texts have passed the same limits in parseIterations.
void checkIterations(int iterations) {
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw CryptoError("PBKDF2 iteration count out of range");
}

void pbkdf2(const QString& password, const QByteArray& salt, int iterations, SecretBytes& out) {
    // Counted before the library call, so a derivation that fails is included.
    ++derivations;
    SecretBytes pw(0);
    // Normalizing here, at the one place that derives, makes "Secret" and "SECRET" give the same
    // bytes for hashing, checking, sealing and opening. The UTF-8 copy is wiped with pw.
    pw.bytes() = normalizeLoginPassword(password).toUtf8();
    if (PKCS5_PBKDF2_HMAC(pw.bytes().constData(), pw.size(), bytesOf(salt), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), out.size(), out.data()) != 1)
        throw CryptoError("PKCS5_PBKDF2_HMAC failed");
}

// Strict base64: a stored text with anything else in it is not ours.
bool decodeBase64(const QByteArray& text, QByteArray& out) {
    // Empty text would decode without error to an empty array, so a missing field such as the one
    // in "a$$b" has to be refused here.
    if (text.isEmpty())
        return false;
    // Without the abort flag Qt skips characters outside the alphabet, and several different texts
    // would decode to the same bytes.
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    out = *r;
    return true;
}

bool parseIterations(const QByteArray& text, int& iterations) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // With the present limits 999 is refused and 1000 passes. The caller's variable is left
    // untouched on refusal.
    if (!ok || n < kMinIterations || n > kMaxIterations)
        return false;
    iterations = n;
    return true;
}


// HKDF-Expand (RFC 5869) of one block: a key of its own for each use of the derived bytes.
void subkey(const SecretBytes& master, const char* info, SecretBytes& out) {
    // The expanded block is HMAC(master, info followed by the byte 1). SHA-256 gives 32 bytes, so
    // out must already hold 32: HMAC writes the whole digest before the length is compared.
    QByteArray message(info);
    message.append('\x01');
    unsigned int len = 0;
    if (HMAC(EVP_sha256(), master.data(), master.size(), bytesOf(message), static_cast<size_t>(message.size()),
             out.data(), &len) == nullptr ||
        static_cast<int>(len) != out.size())
        throw CryptoError("HMAC-SHA256 failed");
}
// The two labels must differ, because the verifier is stored in plain view and must not equal the
// encryption key. They must also stay as they are: another kVerifyInfo stops paired hashes from
// matching, another kSecretInfo stops paired secrets from opening.
constexpr char kVerifyInfo[] = "land/login-verifier";
constexpr char kSecretInfo[] = "land/db-password-key";

// Binary fields are held decoded, while header keeps the raw characters because those are what was
// authenticated.
struct CipherText {
    QByteArray scheme, header, salt, nonce, sealed;
    int iterations = 0;
};

// Fields are filled as the checks go along, so c is meaningful only when the result is true.
bool parseCipher(const QString& encrypted, CipherText& c) {
    const QByteArray text = encrypted.toLatin1();
    const QByteArrayList parts = text.split('$');
    // Five parts are scheme, rounds, salt, nonce and sealed bytes. A sealed part of exactly 16
    // bytes is accepted: it is the tag of an empty secret.
    if (parts.size() != 5 || !parseIterations(parts[1], c.iterations) || !decodeBase64(parts[2], c.salt) ||
        c.salt.size() != kSaltBytes || !decodeBase64(parts[3], c.nonce) || c.nonce.size() != kNonceBytes ||
        !decodeBase64(parts[4], c.sealed) || c.sealed.size() < kTagBytes)
        return false;
    c.scheme = parts[0];
    // Cut from the original text rather than rebuilt from the decoded parts, so it is byte for
    // byte the header that seal was given.
    c.header = text.left(text.lastIndexOf('$'));
    return c.scheme == kCipherScheme || c.scheme == kPairedCipherScheme;
}

// The key and nonce pair must never repeat under GCM. Both callers meet this by drawing a fresh
// salt, and so a fresh key, as well as a fresh nonce for each text.
QByteArray seal(const QByteArray& header, const QByteArray& nonce, const SecretBytes& key, const QString& secret) {
    SecretBytes plain(0);
    plain.bytes() = secret.toUtf8();
    CipherCtx ctx = newCipherCtx();
    // GCM output is as long as its input, so a 20-byte secret takes 36 bytes with the tag and 48
    // characters in base64.
    QByteArray sealed(plain.size() + kTagBytes, '\0');
    auto* outp = reinterpret_cast<unsigned char*>(sealed.data());
    int len = 0, total = 0;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is loaded. The update with a null output feeds the header in as
    // authenticated data and must come before the plaintext.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(header), static_cast<int>(header.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), outp, &len, plain.data(), plain.size()) != 1)
        throw CryptoError("AES-256-GCM encryption failed");
    // len holds the count of the last update. The header pass stored its own length there earlier,
    // and that must not enter the total.
    total = len;
    // Finishing computes the tag, so it has to come before the tag is read.
    if (EVP_EncryptFinal_ex(ctx.get(), outp + total, &len) != 1)
        throw CryptoError("AES-256-GCM encryption failed");
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, outp + total) != 1)
        throw CryptoError("AES-256-GCM tag failed");
    sealed.resize(total + kTagBytes);
    const QByteArray text = header + '$' + sealed.toBase64();
    // With 600000 rounds the paired header and its '$' take 63 characters. That leaves room for
    // 936 of base64, which is 702 bytes, or a secret of 686 UTF-8 bytes.
    if (text.size() > kDbPasswordColumnLength)
        throw CryptoError("encrypted text longer than T_USER.DB_PASSWORD");
    return text;
}

QString unseal(const CipherText& c, const SecretBytes& key) {
    // Not negative, because parseCipher has refused sealed parts shorter than the tag.
    const int cipherLen = static_cast<int>(c.sealed.size()) - kTagBytes;
    QByteArray tag = c.sealed.right(kTagBytes);
    SecretBytes plain(cipherLen);
    CipherCtx ctx = newCipherCtx();
    int len = 0, total = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(c.nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(c.header), static_cast<int>(c.header.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, bytesOf(c.sealed), cipherLen) != 1)
        throw CryptoError("AES-256-GCM decryption failed");
    total = len;
    // The expected tag must be in place before the final call, which compares it. Until then plain
    // holds unauthenticated bytes and must not be returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        throw CryptoError("AES-256-GCM decryption failed");
    // A wrong password gives a wrong key, which fails here exactly like a changed text.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1)
        throw CryptoError("wrong password or damaged encrypted text");
    total += len;
    // The returned string is an ordinary QString outside SecretBytes; the caller has to wipe it
    // when done.
    return QString::fromUtf8(plain.bytes().constData(), total);
}

struct HashText {
    QByteArray scheme, salt, expected;
    int iterations = 0;
};

bool parseHash(const QString& stored, HashText& h) {
    const QByteArrayList parts = stored.toLatin1().split('$');
    // Four parts are scheme, rounds, salt and hash. The salt may have any length above zero here,
    // unlike in parseCipher.
    if (parts.size() != 4 || (parts[0] != kHashScheme && parts[0] != kPairedHashScheme))
        return false;
    h.scheme = parts[0];
    return parseIterations(parts[1], h.iterations) && decodeBase64(parts[2], h.salt) &&
           decodeBase64(parts[3], h.expected) && h.expected.size() == kHashBytes;
}

// The hash's comparison value for a derived key: the key itself in the separate form, its
// verifier subkey in the paired one.
bool matches(const HashText& h, const SecretBytes& derived) {
    // The comparison reads 32 bytes from both sides without checking lengths; parseHash has made
    // sure that expected holds that many.
    if (h.scheme == kHashScheme)
        return CRYPTO_memcmp(derived.data(), bytesOf(h.expected), kHashBytes) == 0;
    SecretBytes verifier(kHashBytes);
    subkey(derived, kVerifyInfo, verifier);
    return CRYPTO_memcmp(verifier.data(), bytesOf(h.expected), kHashBytes) == 0;
}

}  // namespace

// One derivation feeds both texts. Each repeats the salt and rounds, which is how openCredentials
// later recognizes the two as a pair.
StoredCredentials sealCredentials(const QString& password, const QString& secret, int iterations) {
    checkIterations(iterations);
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray nonce = randomBytes(kNonceBytes);
    SecretBytes master(kHashBytes);
    pbkdf2(password, salt, iterations, master);
    SecretBytes verifier(kHashBytes), key(kKeyBytes);
    subkey(master, kVerifyInfo, verifier);
    subkey(master, kSecretInfo, key);
    const QByteArray rounds = QByteArray::number(iterations);
    StoredCredentials out;
    // With 600000 rounds this comes to 17 + 1 + 6 + 1 + 24 + 1 + 44 = 94 characters, within the
    // 200 of the column.
    out.hash = QString::fromLatin1(QByteArray(kPairedHashScheme) + '$' + rounds + '$' + salt.toBase64() + '$' +
                                   verifier.bytes().toBase64());
    const QByteArray header = QByteArray(kPairedCipherScheme) + '$' + rounds + '$' + salt.toBase64() + '$' + nonce.toBase64();
    out.secret = QString::fromLatin1(seal(header, nonce, key, secret));
    return out;
}

std::optional<QString> openCredentials(const QString& password, const QString& hash, const QString& secret) {
    HashText h;
    if (!parseHash(hash, h)) {
        // A row with an unreadable hash is made to cost a derivation too, so it answers no faster
        // than a wrong password.
        deriveForUnknownLogin(password);
        return std::nullopt;
    }
    SecretBytes derived(kHashBytes);
    pbkdf2(password, h.salt, h.iterations, derived);
    if (!matches(h, derived))
        return std::nullopt;
    CipherText c;
    if (!parseCipher(secret, c))
        return std::nullopt;
    try {
        // The derived bytes fit the secret only when salt and rounds agree as well as the schemes.
        // A secret sealed at another time has its own salt and takes the route below.
        if (c.scheme == kPairedCipherScheme && h.scheme == kPairedHashScheme && c.salt == h.salt &&
            c.iterations == h.iterations) {
            SecretBytes key(kKeyBytes);
            subkey(derived, kSecretInfo, key);
            return unseal(c, key);
        }
        // Derives again with the secret's own salt and rounds; this is the second derivation of
        // the separate form.
        return decryptSecret(secret, password);
    } catch (const CryptoError&) {
        // A secret that does not open gives the same answer as a wrong password. A failure in the
        // first derivation, above the try, still reaches the caller as CryptoError.
        return std::nullopt;
    }
}

// Neither the password nor openedSecret is checked here, so call it only with a password that
// matched and the secret that openCredentials returned for it.
std::optional<StoredCredentials> resealedCredentials(const QString& password, const QString& hash,
                                                     const QString& secret, const QString& openedSecret) {
    HashText h;
    if (!parseHash(hash, h))
        return std::nullopt;
    CipherText c;
    if (h.scheme == kPairedHashScheme && parseCipher(secret, c) && c.scheme == kPairedCipherScheme &&
        c.salt == h.salt && c.iterations == h.iterations)
        return std::nullopt;
    // The count has passed parseHash, so it is in the range sealCredentials accepts.
    return sealCredentials(password, openedSecret, h.iterations);
}

// Takes the first three parts of a hash text, such as "pbkdf2-sha256$600000$" and the salt, and
// completes them to four so that parseHash can apply its usual checks.
std::optional<LoginDerivation> LoginDerivation::derive(const QString& password, const QString& saltText) {
    HashText h;
    // A salt text with a placeholder hash parses exactly as a stored text would.
    if (!parseHash(saltText + QStringLiteral("$") + QString::fromLatin1(QByteArray(kHashBytes, '\0').toBase64()), h))
        return std::nullopt;
    LoginDerivation d;
    d.scheme_ = h.scheme;
    d.salt_ = h.salt;
    d.iterations_ = h.iterations;
    SecretBytes derived(kHashBytes);
    pbkdf2(password, h.salt, h.iterations, derived);
    QByteArray value;
    if (h.scheme == kHashScheme) {
        value = derived.bytes().toBase64();
    } else {
        SecretBytes verifier(kHashBytes);
        subkey(derived, kVerifyInfo, verifier);
        value = verifier.bytes().toBase64();
    }
    // Copied through a raw pointer so that master_ owns a separate buffer, untouched when derived
    // is wiped.
    d.master_ = QByteArray(reinterpret_cast<const char*>(derived.data()), derived.size());
    // The salt text is carried over character for character, so with the right password the proof
    // equals the stored hash text.
    d.proof_ = saltText + QLatin1Char('$') + QString::fromLatin1(value);
    return d;
}

// Moving master_ hands over its buffer and leaves the source empty, so the key exists once and the
// surviving object's destructor wipes it.
LoginDerivation::LoginDerivation(LoginDerivation&& other) noexcept
    : scheme_(std::move(other.scheme_)), salt_(std::move(other.salt_)), master_(std::move(other.master_)),
      iterations_(other.iterations_), proof_(std::move(other.proof_)) {}

LoginDerivation::~LoginDerivation() {
    if (!master_.isEmpty())
        OPENSSL_cleanse(master_.data(), static_cast<size_t>(master_.size()));
}

// The password is used only when the secret needs a derivation of its own; for a matching pair the
// kept key is enough.
std::optional<QString> LoginDerivation::openSecret(const QString& password, const QString& secret) const {
    CipherText c;
    if (!parseCipher(secret, c))
        return std::nullopt;
    try {
        if (c.scheme == kPairedCipherScheme && scheme_ == kPairedHashScheme && c.salt == salt_ &&
            c.iterations == iterations_) {
            SecretBytes master(kHashBytes), key(kKeyBytes);
            // master_ holds the 32 bytes that derive stored, exactly the size of the target
            // buffer.
            std::copy(master_.cbegin(), master_.cend(), master.bytes().begin());
            subkey(master, kSecretInfo, key);
            return unseal(c, key);
        }
        return decryptSecret(secret, password);
    } catch (const CryptoError&) {
        return std::nullopt;
    }
}

void deriveForUnknownLogin(const QString& password) {
    SecretBytes unused(kHashBytes);
    // The literal has exactly 16 characters besides its terminator, so a larger kSaltBytes needs a
    // longer literal.
    pbkdf2(password, QByteArray(kUnknownLoginSalt, kSaltBytes), kDefaultIterations, unused);
}

quint64 derivationCount() {
    return derivations.load();
}

void wipe(QString& secret) {
    if (!secret.isEmpty()) {
        QChar* data = secret.data();
        // size() counts UTF-16 units of two bytes, hence the factor.
        OPENSSL_cleanse(data, static_cast<size_t>(secret.size()) * sizeof(QChar));
    }
    secret.clear();
}

QString normalizeLoginPassword(const QString& password) {
    // The length may change: "ß" becomes "SS". Any change to this rule would invalidate stored
    // hashes and keys, since they were derived from its result.
    return password.toUpper();
}

QString hashPassword(const QString& password, int iterations) {
    checkIterations(iterations);
    const QByteArray salt = randomBytes(kSaltBytes);
    SecretBytes hash(kHashBytes);
    pbkdf2(password, salt, iterations, hash);
    const QByteArray text = QByteArray(kHashScheme) + '$' + QByteArray::number(iterations) + '$' +
                            salt.toBase64() + '$' + hash.bytes().toBase64();
    return QString::fromLatin1(text);
}

bool verifyPassword(const QString& password, const QString& stored) {
    // A text that does not parse returns false without a derivation, so derivationCount stays as
    // it was.
    HashText h;
    if (!parseHash(stored, h))
        return false;
    SecretBytes derived(kHashBytes);
    pbkdf2(password, h.salt, h.iterations, derived);
    return matches(h, derived);
}

QString encryptSecret(const QString& secret, const QString& password, int iterations) {
    checkIterations(iterations);
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray nonce = randomBytes(kNonceBytes);
    SecretBytes key(kKeyBytes);
    // The derived bytes serve directly as the AES key, and the scheme tag in the header tells
    // decryptSecret to skip subkey.
    pbkdf2(password, salt, iterations, key);
    // The header is authenticated too, so no part of the text can be changed unnoticed.
    const QByteArray header = QByteArray(kCipherScheme) + '$' + QByteArray::number(iterations) + '$' +
                              salt.toBase64() + '$' + nonce.toBase64();
    return QString::fromLatin1(seal(header, nonce, key, secret));
}

// Opens both schemes from the password alone, so a paired secret can also be read without its
// hash, at the cost of one derivation.
QString decryptSecret(const QString& encrypted, const QString& password) {
    CipherText c;
    if (!parseCipher(encrypted, c))
        throw CryptoError("not an encrypted database password");
    SecretBytes derived(kKeyBytes);
    pbkdf2(password, c.salt, c.iterations, derived);
    if (c.scheme == kCipherScheme)
        return unseal(c, derived);
    SecretBytes key(kKeyBytes);
    subkey(derived, kSecretInfo, key);
    return unseal(c, key);
}

}  // namespace land::crypto
