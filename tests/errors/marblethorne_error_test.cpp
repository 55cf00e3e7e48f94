// The core error's descriptions, which the error pane shows unchanged for some cases.
#include "errors/MarblethorneError.h"

#include <gtest/gtest.h>

namespace {

using mt::MarblethorneError;

TEST(MarblethorneError, DescribesEachCase)
{
    struct Row {
        MarblethorneError error;
        const char *description;
    };
    // Names and details go into the sentence as they are: a null name leaves an empty pair of
    // quotes, and broken JSON is quoted without repair.
    const Row rows[] = {
        {MarblethorneError::remoteNotConfigured(QStringLiteral("gdrive")), "Account \"gdrive\" is not set up yet."},
        {MarblethorneError::remoteNotConfigured(QString()), "Account \"\" is not set up yet."},
        {MarblethorneError::scanFailed(QStringLiteral("photos"), QStringLiteral("exit 3")),
         "Could not read \"photos\": exit 3"},
        {MarblethorneError::parseError(QStringLiteral("{\"Path\":")),
         "Could not read cloud listing data: {\"Path\":"},
        {MarblethorneError::rcloneNotInstalled(),
         "The cloud sync tool is not installed. Install it (for example: sudo apt install rclone) and try again."},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.error.errorDescription().toStdString(), row.description);
        // The exception text must be the same sentence as the description; the contents are
        // compared, not the pointers.
        EXPECT_STREQ(row.error.what(), row.description);
    }
}

TEST(MarblethorneError, WhatSurvivesCopiesAndCarriesUtf8)
{
    // Both arguments hold characters outside ASCII, so the comparison below succeeds only if
    // what() delivers UTF-8.
    const auto original = MarblethorneError::scanFailed(QStringLiteral("Fotos \u00e4"), QStringLiteral("\u2026"));
    const MarblethorneError copy = original;
    EXPECT_EQ(QString::fromUtf8(copy.what()), original.errorDescription());
    EXPECT_EQ(copy, original);
    // The remote and the detail stay readable on their own, apart from the sentence built from
    // them, and a copy carries them too.
    EXPECT_EQ(copy.remote(), QStringLiteral("Fotos \u00e4"));
    EXPECT_EQ(copy.detail(), QStringLiteral("\u2026"));
}

} // namespace
