#pragma once

#include "model/TunnelStatus.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace burrow {

// Named one-way conversions from a stored value to what windows and menus show, registered once
// at start-up and looked up by name.
class DisplayTransformers final
{
public:
    using Transformer = std::function<QVariant(const QVariant&)>;

    static void registerTransformer(const QString& name, Transformer transformer);
    static bool isRegistered(const QString& name);
    // An invalid QVariant for an unknown name.
    static QVariant transform(const QString& name, const QVariant& value);

    // The thirteen transformers Burrow uses, in their order.
    static void registerDefaults();
    static QStringList defaultNames();

    // The bundled image for a tunnel status (":/icons/status-....svg").
    static QString statusImagePath(TunnelState status);
};

} // namespace burrow
