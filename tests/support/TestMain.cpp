// main() of every test binary: a QCoreApplication for event-loop and coroutine
// tests, a fixed locale so collation and number formatting do not depend on the
// machine, and GoogleTest/GoogleMock.
#include <QCoreApplication>
#include <QLocale>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/Logging.h"

int main(int argc, char **argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);  // exists on every Debian system; children inherit it
    std::setlocale(LC_ALL, "C.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication app(argc, argv);
    mt::installLogHandler();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
