// How a guided set-up of a remote ended when it did not fail.
#pragma once

namespace mt {

enum class RcloneGuidedSetupOutcome {
    // rclone asked nothing more and the remote holds a token (or its type needs none).
    completed,
    // A question has no automatic answer, or the remote ended without a token:
    // the remote is to be finished in rclone's web configuration page.
    needsInteractiveWebConfig,
};

} // namespace mt
