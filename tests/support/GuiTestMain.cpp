// main() of every widget test binary: a QApplication (offscreen under CTest),
// the same fixed locales as the core's tests, and a fixed font so that text
// widths do not depend on the desktop's settings.
#include <QApplication>
#include <QFont>
#include <QLocale>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/Logging.h"

int main(int argc, char **argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    mt::installLogHandler();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
