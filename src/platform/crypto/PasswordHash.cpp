#include "platform/crypto/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QByteArrayList>

#include <memory>

namespace land::crypto {
namespace {

constexpr char kHashScheme[] = "pbkdf2-sha256";
constexpr char kCipherScheme[] = "aes256gcm";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Key material is wiped when it goes out of scope.
class SecretBytes {
public:
    explicit SecretBytes(int size) : bytes_(size, '\0') {}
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
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw CryptoError("RAND_bytes failed");
    return out;
}

void checkIterations(int iterations) {
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw CryptoError("PBKDF2 iteration count out of range");
}

void pbkdf2(const QString& password, const QByteArray& salt, int iterations, SecretBytes& out) {
    SecretBytes pw(0);
    pw.bytes() = normalizeLoginPassword(password).toUtf8();
    if (PKCS5_PBKDF2_HMAC(pw.bytes().constData(), pw.size(), bytesOf(salt), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), out.size(), out.data()) != 1)
        throw CryptoError("PKCS5_PBKDF2_HMAC failed");
}

// Strict base64: a stored text with anything else in it is not ours.
bool decodeBase64(const QByteArray& text, QByteArray& out) {
    if (text.isEmpty())
        return false;
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    out = *r;
    return true;
}

bool parseIterations(const QByteArray& text, int& iterations) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < kMinIterations || n > kMaxIterations)
        return false;
    iterations = n;
    return true;
}

}  // namespace

QString normalizeLoginPassword(const QString& password) {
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
    const QByteArrayList parts = stored.toLatin1().split('$');
    if (parts.size() != 4 || parts[0] != kHashScheme)
        return false;
    int iterations = 0;
    QByteArray salt, expected;
    if (!parseIterations(parts[1], iterations) || !decodeBase64(parts[2], salt) ||
        !decodeBase64(parts[3], expected) || expected.size() != kHashBytes)
        return false;
    SecretBytes actual(kHashBytes);
    pbkdf2(password, salt, iterations, actual);
    return CRYPTO_memcmp(actual.data(), bytesOf(expected), kHashBytes) == 0;
}

QString encryptSecret(const QString& secret, const QString& password, int iterations) {
    checkIterations(iterations);
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray nonce = randomBytes(kNonceBytes);
    SecretBytes key(kKeyBytes);
    pbkdf2(password, salt, iterations, key);

    // The header is authenticated too, so no part of the text can be changed unnoticed.
    const QByteArray header = QByteArray(kCipherScheme) + '$' + QByteArray::number(iterations) + '$' +
                              salt.toBase64() + '$' + nonce.toBase64();
    SecretBytes plain(0);
    plain.bytes() = secret.toUtf8();

    CipherCtx ctx = newCipherCtx();
    QByteArray sealed(plain.size() + kTagBytes, '\0');
    auto* outp = reinterpret_cast<unsigned char*>(sealed.data());
    int len = 0, total = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(header), static_cast<int>(header.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), outp, &len, plain.data(), plain.size()) != 1)
        throw CryptoError("AES-256-GCM encryption failed");
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), outp + total, &len) != 1)
        throw CryptoError("AES-256-GCM encryption failed");
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, outp + total) != 1)
        throw CryptoError("AES-256-GCM tag failed");
    sealed.resize(total + kTagBytes);

    const QByteArray text = header + '$' + sealed.toBase64();
    if (text.size() > kDbPasswordColumnLength)
        throw CryptoError("encrypted text longer than T_USER.DB_PASSWORD");
    return QString::fromLatin1(text);
}

QString decryptSecret(const QString& encrypted, const QString& password) {
    const QByteArray text = encrypted.toLatin1();
    const qsizetype lastSep = text.lastIndexOf('$');
    const QByteArrayList parts = text.split('$');
    int iterations = 0;
    QByteArray salt, nonce, sealed;
    if (parts.size() != 5 || parts[0] != kCipherScheme || !parseIterations(parts[1], iterations) ||
        !decodeBase64(parts[2], salt) || salt.size() != kSaltBytes || !decodeBase64(parts[3], nonce) ||
        nonce.size() != kNonceBytes || !decodeBase64(parts[4], sealed) || sealed.size() < kTagBytes)
        throw CryptoError("not an encrypted database password");
    const QByteArray header = text.left(lastSep);

    SecretBytes key(kKeyBytes);
    pbkdf2(password, salt, iterations, key);

    const int cipherLen = static_cast<int>(sealed.size()) - kTagBytes;
    QByteArray tag = sealed.right(kTagBytes);
    SecretBytes plain(cipherLen);
    CipherCtx ctx = newCipherCtx();
    int len = 0, total = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(header), static_cast<int>(header.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, bytesOf(sealed), cipherLen) != 1)
        throw CryptoError("AES-256-GCM decryption failed");
    total = len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        throw CryptoError("AES-256-GCM decryption failed");
    // A wrong password gives a wrong key, which fails here exactly like a changed text.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1)
        throw CryptoError("wrong password or damaged encrypted text");
    total += len;
    return QString::fromUtf8(plain.bytes().constData(), total);
}

}  // namespace land::crypto
