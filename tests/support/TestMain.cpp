#include "platform/Translations.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test program runs inside a QCoreApplication with Burrow's translations, as the code under
// test expects.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Burrow"));
    // As the programs do: counted texts take their plural forms from the translations.
    burrow::installTranslations(app);
    return RUN_ALL_TESTS();
}
