/*
 * Keeps one process-wide table from names to conversion functions, guarded by a mutex.
 * registerDefaults fills it with Burrow's thirteen conversions, and transform reads it.
 * registerTransformer, isRegistered and transform all lock the same mutex, so registering and
 * looking up can happen on different threads. An unknown name gives an invalid QVariant.
 * defaultNames reads a separate fixed array, kNames, not the table, so that array and
 * registerDefaults must be kept listing the same names.
 */
#include "DisplayTransformers.h"

#include "ThemedIcon.h"

#include "model/KHTunnel.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QMutex>

namespace burrow {

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, DisplayTransformers::Transformer> transformers;
};

Registry& registry()
{
    // A function-local static is built on first use, and C++ makes that thread-safe, so the
    // registry exists before the first registration whenever that happens.
    static Registry r;
    return r;
}

bool isCount(const QVariant& v, const std::function<bool(qsizetype)>& test)
{
    // A value that is not a list counts as zero. An empty value makes EQ1, GT1 and GE1 all false.
    // A two-item list makes EQ1 false and both GT1 and GE1 true.
    return test(v.canConvert<QVariantList>() ? v.toList().size() : 0);
}

QVariant imageIfAtLeastOne(const QVariant& v, const char* path)
{
    // A non-number converts to 0 and gets no icon. Any count of 1 or more gets the icon drawn in
    // the text colour.
    if (v.toLongLong() >= 1)
        return ThemedIcon::inTextColour(QLatin1StringView(path));
    return {};
}

const char* const kNames[] = {
    "KHTunnelStatusImage",
    "KHTunnelStatusBrief",
    "KHForwardingTypeIsDynamic",
    "KHSSHAuthMethodPassword",
    "KHSSHAuthMethodPublicKey",
    "KHSSHAuthMethodNotPassword",
    "KHSSHAuthMethodNotPublicKey",
    "KHIsCountEQ1",
    "KHIsCountGT1",
    "KHIsCountGE1",
    "KHSSHPrivateKeyEncryptedStatusImage",
    "KHSSHPrivateKeyKeychainStatusImage",
    "KHMainWindowTitle",
};

} // namespace

void DisplayTransformers::registerTransformer(const QString& name, Transformer transformer)
{
    QMutexLocker lock(&registry().mutex);
    // QHash::insert replaces any transformer already held under the same name, so registering a
    // name again overrides it.
    registry().transformers.insert(name, std::move(transformer));
}

bool DisplayTransformers::isRegistered(const QString& name)
{
    QMutexLocker lock(&registry().mutex);
    return registry().transformers.contains(name);
}

QVariant DisplayTransformers::transform(const QString& name, const QVariant& value)
{
    Transformer transformer;
    {
        QMutexLocker lock(&registry().mutex);
        // An unknown name yields an empty std::function. The copy is taken under the lock and
        // called only after unlocking, so a transformer that itself calls transform does not block
        // on the non-recursive mutex.
        transformer = registry().transformers.value(name);
    }
    return transformer ? transformer(value) : QVariant();
}

QStringList DisplayTransformers::defaultNames()
{
    QStringList names;
    for (const char* n : kNames)
        names << QLatin1StringView(n);
    return names;
}

QString DisplayTransformers::statusImagePath(TunnelState status)
{
    // Any status not listed here, including a number cast from unexpected input, falls to the
    // default image.
    switch (status) {
    case TunnelState::NotConnected:
        return QStringLiteral(":/icons/status-unavailable.svg");
    case TunnelState::Waiting:
    case TunnelState::Connecting:
    case TunnelState::Reload:
        return QStringLiteral(":/icons/status-partially.svg");
    case TunnelState::Connected:
        return QStringLiteral(":/icons/status-available.svg");
    case TunnelState::ErrorStop:
    case TunnelState::ErrorRetry:
        return QStringLiteral(":/icons/status-caution.svg");
    default:
        return QStringLiteral(":/icons/status-none.svg");
    }
}

void DisplayTransformers::registerDefaults()
{
    // The stored method is an integer. The two positive tests match 0 and 1. Any other number
    // makes both "Not" transformers true and both positive ones false.
    const auto method = [](const QVariant& v) { return v.toLongLong(); };
    registerTransformer(QStringLiteral("KHTunnelStatusImage"), [](const QVariant& v) {
        // The stored integer is cast straight to TunnelState, so out-of-range numbers reach
        // statusImagePath's default branch.
        return QVariant(QIcon(statusImagePath(TunnelState(v.toLongLong()))));
    });
    registerTransformer(QStringLiteral("KHTunnelStatusBrief"), [](const QVariant& v) {
        return QVariant(KHTunnel::briefTextForStatus(TunnelState(v.toLongLong())));
    });
    registerTransformer(QStringLiteral("KHForwardingTypeIsDynamic"),
                        [](const QVariant& v) { return QVariant(v.toLongLong() == KHPortForwarding::Dynamic); });
    registerTransformer(QStringLiteral("KHSSHAuthMethodPassword"),
                        [method](const QVariant& v) { return QVariant(method(v) == 0); });
    registerTransformer(QStringLiteral("KHSSHAuthMethodPublicKey"),
                        [method](const QVariant& v) { return QVariant(method(v) == 1); });
    registerTransformer(QStringLiteral("KHSSHAuthMethodNotPassword"),
                        [method](const QVariant& v) { return QVariant(method(v) != 0); });
    registerTransformer(QStringLiteral("KHSSHAuthMethodNotPublicKey"),
                        [method](const QVariant& v) { return QVariant(method(v) != 1); });
    registerTransformer(QStringLiteral("KHIsCountEQ1"),
                        [](const QVariant& v) { return QVariant(isCount(v, [](qsizetype n) { return n == 1; })); });
    registerTransformer(QStringLiteral("KHIsCountGT1"),
                        [](const QVariant& v) { return QVariant(isCount(v, [](qsizetype n) { return n > 1; })); });
    registerTransformer(QStringLiteral("KHIsCountGE1"),
                        [](const QVariant& v) { return QVariant(isCount(v, [](qsizetype n) { return n >= 1; })); });
    registerTransformer(QStringLiteral("KHSSHPrivateKeyEncryptedStatusImage"),
                        [](const QVariant& v) { return imageIfAtLeastOne(v, ":/icons/padlock.svg"); });
    registerTransformer(QStringLiteral("KHSSHPrivateKeyKeychainStatusImage"),
                        [](const QVariant& v) { return imageIfAtLeastOne(v, ":/icons/checkmark.svg"); });
    registerTransformer(QStringLiteral("KHMainWindowTitle"), [](const QVariant& v) {
        // The "DisplayTransformers" context is what translators see for this title pattern, and %1
        // takes the value as text.
        return QVariant(QCoreApplication::translate("DisplayTransformers", "Burrow — %1").arg(v.toString()));
    });
}

} // namespace burrow
