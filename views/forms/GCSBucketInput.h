// The bucket typed into the Google Cloud Storage form, as a bucket name: a
// "gs://" address (any case) gives the name between the prefix and the first
// "/"; a plain name is only trimmed and keeps any "/" it holds.
//
//   mt::normalizeGCSBucketInput("gs://media/photos/2024");   // "media"
//   mt::normalizeGCSBucketInput("  GS://media ");            // "media"
//   mt::normalizeGCSBucketInput(" media/photos ");           // "media/photos"
//   mt::normalizeGCSBucketInput("gs://");                    // ""
#pragma once

#include <QString>

namespace mt {

QString normalizeGCSBucketInput(const QString &input);

} // namespace mt
