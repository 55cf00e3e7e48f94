// Anchors the views library until its first view lands here.
namespace mt::views {
int libraryVersion() { return 1; }
} // namespace mt::views
