// What a failed load, scan or account flow shows the user: a short message and
// whether reconnecting the account is worth offering. Raw failures never reach
// the screen; they pass through here, which drops the helper program's name,
// usage dumps and log time stamps, replaces known problems by fixed sentences
// and caps the length.
//
//   catch (const std::exception &e) {
//       pane = ScanErrorInfo::from(e, *provider);            // error pane
//   }
//   form.setError(ScanErrorInfo::addAccountFlowMessage(std::current_exception()));
//
// The messages may quote text printed by rclone: show them as plain text only.
// Cancellation is not an error to show; callers catch CancellationError first.
#pragma once

#include <QString>

#include <exception>

namespace mt {

class CloudStorageProvider;

struct ScanErrorInfo {
    QString message;
    bool canReconnect = false;

    bool operator==(const ScanErrorInfo &) const = default;

    // The error pane of a failed load or scan of `provider`'s account (also the
    // failures of removal, connect and reconnect). A MarblethorneError gives its
    // case's text; any other exception its what() as UTF-8; a null pointer or a
    // non-standard exception the generic sentence. Offering to reconnect needs a
    // provider of the rclone class family.
    static ScanErrorInfo from(const std::exception &error, const CloudStorageProvider &provider);
    static ScanErrorInfo from(std::exception_ptr error, const CloudStorageProvider &provider);

    // The message of a failure while adding, connecting or configuring an
    // account, worded for the sign-in steps.
    static QString addAccountFlowMessage(const std::exception &error);
    static QString addAccountFlowMessage(std::exception_ptr error);
};

} // namespace mt
