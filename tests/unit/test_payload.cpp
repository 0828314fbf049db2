/*
 * Tests the encrypted askpass payload, the form encoding inside it, and UUID strings. Server or
 * key fields are form-encoded, encrypted with AES-256-CBC under keys derived from a shared pass
 * phrase, and authenticated with HMAC-SHA256 over the header and the ciphertext, then
 * Base64-encoded. Decryption returns an empty map for any input that fails a check. The hand-built
 * container below shows the layout: a version byte, an options byte, two 8-byte salts, a 16-byte
 * IV, the ciphertext and a 32-byte MAC.
 */
#include "credentials/AskpassPayload.h"
#include "credentials/FormEncoding.h"
#include "model/Identifiers.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <QSet>

#include <QMessageAuthenticationCode>

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace burrow;

TEST(Payload, ServerInfoRoundTripsAwkwardText)
{
    // Spaces, "&", "=", "+", "%" and a non-ASCII letter would each break a naive key=value split,
    // so they test the escaping in both directions.
    const QString host = QStringLiteral("host with space&x=y+z%20.ü");
    const QString user = QStringLiteral("üser=name&+%");
    const QString payload = AskpassPayload::encryptServerInfo(host, 2222, user);
    ASSERT_FALSE(payload.isEmpty());
    const auto fields = AskpassPayload::decryptServerInfo(payload);
    EXPECT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.value(QStringLiteral("ssh_host")), host);
    EXPECT_EQ(fields.value(QStringLiteral("ssh_port")), QStringLiteral("2222"));
    EXPECT_EQ(fields.value(QStringLiteral("ssh_user")), user);
}

TEST(Payload, PrivateKeyInfoRoundTripsAndNeedsAllThreeValues)
{
    const QString path = QStringLiteral("/home/me/.ssh/identities/my key (1)");
    const auto fields = AskpassPayload::decryptPrivateKeyInfo(
        AskpassPayload::encryptPrivateKeyInfo(path, QStringLiteral("my key (1)"), QStringLiteral("3f2a")));
    EXPECT_EQ(fields.value(QStringLiteral("key_path")), path);
    EXPECT_EQ(fields.value(QStringLiteral("key_name")), QStringLiteral("my key (1)"));
    EXPECT_EQ(fields.value(QStringLiteral("key_id")), QStringLiteral("3f2a"));

    // An empty key name still produces a payload. Only decryption, which needs all three values,
    // refuses it.
    const QString empty = AskpassPayload::encryptPrivateKeyInfo(path, QString(), QStringLiteral("3f2a"));
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_TRUE(AskpassPayload::decryptPrivateKeyInfo(empty).isEmpty());
}

TEST(Payload, SizeAndFreshness)
{
    // "ssh_host=&ssh_port=1&ssh_user=" is 30 bytes: two blocks of ciphertext.
    const QString a = AskpassPayload::encryptServerInfo({}, 1, {});
    const QString b = AskpassPayload::encryptServerInfo({}, 1, {});
    // Each call picks new salts and a new IV, so equal inputs encrypt to different texts that
    // still decrypt to the same fields.
    EXPECT_NE(a, b);
    EXPECT_EQ(AskpassPayload::decryptServerInfo(a), AskpassPayload::decryptServerInfo(b));
    // 34 header bytes, plus 32 bytes of ciphertext for 30 bytes of padded plaintext, plus the
    // 32-byte MAC, make 98.
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1()).size(), 98);
    // Up to 15 bytes of plaintext: 82 bytes, 112 characters.
    const QString shortest = AskpassPayload::encryptPrivateKeyInfo({}, {}, {});
    EXPECT_EQ(QByteArray::fromBase64(shortest.toLatin1()).size(), 82);
    // Base64 of 82 bytes takes 28 groups of four characters, which is 112.
    EXPECT_EQ(shortest.size(), 112);
    const QByteArray container = QByteArray::fromBase64(shortest.toLatin1());
    EXPECT_EQ(container.at(0), 3);
    EXPECT_EQ(container.at(1), 1);
}

TEST(Payload, EveryChangedByteGivesNothing)
{
    const QString payload = AskpassPayload::encryptServerInfo(QStringLiteral("h"), 22, QStringLiteral("u"));
    const QByteArray container = QByteArray::fromBase64(payload.toLatin1());
    ASSERT_FALSE(AskpassPayload::decryptServerInfo(payload).isEmpty());
    // Flipping the low bit of each byte in turn (header, salts, IV, ciphertext and MAC alike) must
    // make some check fail.
    for (qsizetype i = 0; i < container.size(); ++i) {
        QByteArray changed = container;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_TRUE(AskpassPayload::decryptServerInfo(QString::fromLatin1(changed.toBase64())).isEmpty())
            << "byte " << i;
    }
}

TEST(Payload, BrokenTextsGiveNothing)
{
    const QString payload = AskpassPayload::encryptServerInfo(QStringLiteral("h"), 22, QStringLiteral("u"));
    const QByteArray container = QByteArray::fromBase64(payload.toLatin1());
    const auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
    QByteArray version2 = container;
    version2[0] = 2; // read like 3, but the HMAC covers the header
    QByteArray noOptions = container;
    noOptions[1] = 0;
    // The cases are an empty text, non-Base64 characters, a too-short block, a truncated and an
    // extended payload, 81 bytes (one under the smallest container), a wrong version, options
    // cleared, a missing last MAC byte, and a non-ASCII character.
    for (const QString& text : {QString(), QStringLiteral("!!!!"), QStringLiteral("AAAA"), payload.left(100),
                                payload + QStringLiteral("AAAA"), b64(container.left(81)), b64(version2),
                                b64(noOptions), b64(container.left(container.size() - 1)), QStringLiteral("é")}) {
        EXPECT_TRUE(AskpassPayload::decryptServerInfo(text).isEmpty()) << text.toStdString();
    }
}

// A container made by hand with the shared pass phrase: an intact payload whose plaintext is not
// UTF-8 gives no fields at all, not the pairs that happen to decode.
TEST(Payload, PlaintextThatIsNotUtf8GivesNothing)
{
    const auto container = [](const QByteArray& plaintext) {
        // The header is 34 bytes: version 3, options 1, then fixed bytes that serve as the two
        // salts and the IV.
        QByteArray header(34, '\0');
        header[0] = 3;
        header[1] = 1;
        for (int i = 2; i < 34; ++i)
            header[i] = static_cast<char>(i * 7);
        // Derives a 32-byte key by PBKDF2-HMAC-SHA1 with 10000 rounds over the 8 header bytes
        // starting at `at`: offset 2 for encryption, offset 10 for the MAC.
        const auto key = [&](int at) {
            QByteArray out(32, '\0');
            const char phrase[] = "LAMP WAGONS PIXEL FJORD";
            PKCS5_PBKDF2_HMAC(phrase, sizeof phrase - 1,
                              reinterpret_cast<const unsigned char*>(header.constData() + at), 8, 10000, EVP_sha1(), 32,
                              reinterpret_cast<unsigned char*>(out.data()));
            return out;
        };
        const QByteArray encryption = key(2);
        const QByteArray mac = key(10);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        QByteArray cipher(plaintext.size() + 16, '\0');
        int n = 0;
        int last = 0;
        // The IV is header bytes 18 to 33. The cipher buffer has one spare block for the padding
        // that EncryptFinal adds.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(encryption.constData()),
                           reinterpret_cast<const unsigned char*>(header.constData() + 18));
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                          reinterpret_cast<const unsigned char*>(plaintext.constData()),
                          static_cast<int>(plaintext.size()));
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n, &last);
        EVP_CIPHER_CTX_free(ctx);
        const QByteArray body = header + cipher.left(n + last);
        return QString::fromLatin1(
            (body + QMessageAuthenticationCode::hash(body, mac, QCryptographicHash::Sha256)).toBase64());
    };
    // This plaintext has no ssh_port, yet the other fields still come back. So the empty result
    // below is caused only by the bytes 0xFF 0xFE.
    EXPECT_EQ(AskpassPayload::decryptServerInfo(container("ssh_host=h&ssh_user=u")).value(QStringLiteral("ssh_user")),
              QStringLiteral("u"));
    EXPECT_TRUE(AskpassPayload::decryptServerInfo(container("ssh_host=h&ssh_user=u&x=\xff\xfe")).isEmpty());
}

TEST(FormEncoding, EscapesExactlyTheReservedBytes)
{
    // Letters, digits and "-._~" stay as they are, a space becomes "+", and every other byte of
    // the UTF-8 form is escaped in upper-case hex: "ü" becomes %C3%BC.
    EXPECT_EQ(FormEncoding::encode({{QStringLiteral("a b"), QStringLiteral("-._~&=+%ü")}}),
              QByteArray("a+b=-._~%26%3D%2B%25%C3%BC"));
}

TEST(FormEncoding, DecodingRules)
{
    // A piece without "=" keeps its name with an empty value, and empty pieces are skipped. A
    // repeated name keeps its last value, and "+" reads as a space. A pair whose escape is
    // malformed, cut short or not UTF-8 is dropped, which leaves bare, name, x and plus.
    const auto fields = FormEncoding::decode("bare&&name=first&x=1&name=second&plus=a+b%2B&bad=%G1&cut=%4&raw=%FF");
    // The "missing" default shows that "bare" is present with an empty value rather than absent.
    EXPECT_EQ(fields.value(QStringLiteral("bare"), QStringLiteral("missing")), QString());
    EXPECT_EQ(fields.value(QStringLiteral("name")), QStringLiteral("second"));
    EXPECT_EQ(fields.value(QStringLiteral("plus")), QStringLiteral("a b+"));
    EXPECT_EQ(fields.value(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_FALSE(fields.contains(QStringLiteral("bad")));
    EXPECT_FALSE(fields.contains(QStringLiteral("cut")));
    EXPECT_FALSE(fields.contains(QStringLiteral("raw")));
    EXPECT_FALSE(fields.contains(QString()));
    EXPECT_EQ(fields.size(), 4);
    // Only the first "=" splits the name from the value.
    EXPECT_EQ(FormEncoding::decode("k=a=b").value(QStringLiteral("k")), QStringLiteral("a=b"));
}

TEST(Identifiers, UuidsAreUpperCaseAndUnique)
{
    // The pattern is 8-4-4-4-12 upper-case hex digits. A thousand distinct results show no repeats
    // within one run.
    const QRegularExpression shape(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newUUIDString();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}
