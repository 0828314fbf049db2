#include "AskpassPayload.h"

#include "FormEncoding.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <optional>

namespace burrow::AskpassPayload {

namespace {

// Both programs carry this pass phrase; it keeps host, user and key path from standing readable in
// the process environment, nothing more.
constexpr char kPassPhrase[] = "LAMP WAGONS PIXEL FJORD";
constexpr int kIterations = 10000;
constexpr unsigned char kVersion = 3;
constexpr unsigned char kOptionPassword = 1;
constexpr int kSaltSize = 8;
constexpr int kIvSize = 16;
constexpr int kHeaderSize = 2 + kSaltSize + kSaltSize + kIvSize; // 34
constexpr int kKeySize = 32;
constexpr int kHmacSize = 32;
constexpr int kBlockSize = 16;

using Key = std::array<unsigned char, kKeySize>;

// Called before anything else of OpenSSL's. It frees each thread's state as the thread ends, and
// all of its state in an exit handler. A worker thread may still be ending while the exit handlers
// run (a thread pool's wait returns once the thread's work is done, before the thread's own
// destructors have run), and both would free the same block: OpenSSL's memory is left to the
// system at exit instead.
bool cryptoReady()
{
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return ready;
}

std::optional<Key> deriveKey(const unsigned char* salt)
{
    Key key{};
    if (PKCS5_PBKDF2_HMAC(kPassPhrase, sizeof kPassPhrase - 1, salt, kSaltSize, kIterations, EVP_sha1(), kKeySize,
                          key.data()) != 1)
        return std::nullopt;
    return key;
}

std::optional<std::array<unsigned char, kHmacSize>> hmac(const Key& key, const QByteArray& data)
{
    std::array<unsigned char, kHmacSize> mac{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), kKeySize, reinterpret_cast<const unsigned char*>(data.constData()),
              static_cast<size_t>(data.size()), mac.data(), &length) ||
        length != kHmacSize)
        return std::nullopt;
    return mac;
}

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

std::optional<QByteArray> aes(bool encrypt, const Key& key, const unsigned char* iv, const QByteArray& input)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray output(input.size() + kBlockSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1)
        return std::nullopt;
    output.truncate(written + last);
    return output;
}

// The salts and the keys derived from them, chosen once per process. Every payload still gets an IV
// of its own; deriving two keys of 10,000 rounds for every payload would hold up each ssh launch on
// the main thread by about 9 ms.
struct EncryptionKeys
{
    std::array<unsigned char, 2 * kSaltSize> salts{};
    Key encryption{};
    Key hmac{};
    bool valid = false;
};

EncryptionKeys makeEncryptionKeys()
{
    EncryptionKeys keys;
    if (!cryptoReady() || RAND_bytes(keys.salts.data(), static_cast<int>(keys.salts.size())) != 1)
        return keys;
    const auto encryption = deriveKey(keys.salts.data());
    const auto mac = deriveKey(keys.salts.data() + kSaltSize);
    if (!encryption || !mac)
        return keys;
    keys.encryption = *encryption;
    keys.hmac = *mac;
    keys.valid = true;
    return keys;
}

const EncryptionKeys& encryptionKeys()
{
    static const EncryptionKeys keys = makeEncryptionKeys();
    return keys;
}

QString encrypt(const QByteArray& plaintext)
{
    const EncryptionKeys& keys = encryptionKeys();
    if (!keys.valid)
        return {};
    QByteArray container(kHeaderSize, Qt::Uninitialized);
    auto* header = reinterpret_cast<unsigned char*>(container.data());
    header[0] = kVersion;
    header[1] = kOptionPassword;
    std::copy(keys.salts.cbegin(), keys.salts.cend(), header + 2);
    if (RAND_bytes(header + 2 + 2 * kSaltSize, kIvSize) != 1)
        return {};
    const auto ciphertext = aes(true, keys.encryption, header + 2 + 2 * kSaltSize, plaintext);
    if (!ciphertext)
        return {};
    container.append(*ciphertext);
    const auto mac = hmac(keys.hmac, container);
    if (!mac)
        return {};
    container.append(reinterpret_cast<const char*>(mac->data()), kHmacSize);
    return QString::fromLatin1(container.toBase64());
}

QHash<QString, QString> decrypt(const QString& payload)
{
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !cryptoReady())
        return {};
    const QByteArray& container = *decoded;
    const qsizetype cipherSize = container.size() - kHeaderSize - kHmacSize;
    if (cipherSize < kBlockSize || cipherSize % kBlockSize != 0)
        return {};
    const auto* header = reinterpret_cast<const unsigned char*>(container.constData());
    // Version 2 differs only for non-ASCII pass phrases, which this one is not.
    if ((header[0] != 3 && header[0] != 2) || (header[1] & kOptionPassword) == 0)
        return {};

    // Two derivations of 10,000 rounds: side by side, as two cores allow.
    auto hmacKeyLater = std::async(std::launch::async, [header] { return deriveKey(header + 2 + kSaltSize); });
    const auto encryptionKey = deriveKey(header + 2);
    const auto hmacKey = hmacKeyLater.get();
    if (!encryptionKey || !hmacKey)
        return {};
    const auto mac = hmac(*hmacKey, container.first(kHeaderSize + cipherSize));
    if (!mac || CRYPTO_memcmp(mac->data(), header + kHeaderSize + cipherSize, kHmacSize) != 0)
        return {};

    const auto plaintext =
        aes(false, *encryptionKey, header + 2 + 2 * kSaltSize, container.sliced(kHeaderSize, cipherSize));
    if (!plaintext)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*plaintext);
    if (utf8.hasError())
        return {};
    return FormEncoding::decode(*plaintext);
}

} // namespace

void prepare()
{
    encryptionKeys();
}

QString encryptServerInfo(const QString& host, qint64 port, const QString& user, bool askAgain)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("ssh_host"), host},
                                          {QStringLiteral("ssh_port"), QString::number(port)},
                                          {QStringLiteral("ssh_user"), user}};
    if (askAgain)
        fields.append({QLatin1StringView(askAgainField), QStringLiteral("1")});
    return encrypt(FormEncoding::encode(fields));
}

QString encryptPrivateKeyInfo(const QString& keyPath, const QString& keyName, const QString& keyId, bool askAgain)
{
    if (keyPath.isNull() || keyName.isNull() || keyId.isNull())
        return encrypt(QByteArray());
    QList<QPair<QString, QString>> fields{{QStringLiteral("key_path"), keyPath},
                                          {QStringLiteral("key_name"), keyName},
                                          {QStringLiteral("key_id"), keyId}};
    if (askAgain)
        fields.append({QLatin1StringView(askAgainField), QStringLiteral("1")});
    return encrypt(FormEncoding::encode(fields));
}

QString encryptKeyTestInfo(const QString& passphrase)
{
    return encrypt(FormEncoding::encode({{QStringLiteral("passphrase"), passphrase}}));
}

QHash<QString, QString> decryptKeyTestInfo(const QString& payload)
{
    return decrypt(payload);
}

QHash<QString, QString> decryptServerInfo(const QString& payload)
{
    return decrypt(payload);
}

QHash<QString, QString> decryptPrivateKeyInfo(const QString& payload)
{
    return decrypt(payload);
}

} // namespace burrow::AskpassPayload
