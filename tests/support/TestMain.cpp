#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test program runs inside a QCoreApplication, as the code under test expects one.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Burrow"));
    return RUN_ALL_TESTS();
}
