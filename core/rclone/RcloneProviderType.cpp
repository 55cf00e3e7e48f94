#include "rclone/RcloneProviderType.h"

namespace mt::RcloneProviderType {

QString canonical(const QString &fromConfigType)
{
    // QString::trimmed removes Unicode white space, line feeds, carriage
    // returns, tabs, vertical tabs, form feeds, U+0085 and U+2028/U+2029.
    return fromConfigType.trimmed();
}

} // namespace mt::RcloneProviderType
