#include "forms/GCSBucketInput.h"

namespace mt {

QString normalizeGCSBucketInput(const QString &input)
{
    const QString text = input.trimmed();
    const QLatin1String scheme("gs://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return text;
    QString rest = text.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest.truncate(slash);
    return rest.trimmed();
}

} // namespace mt
