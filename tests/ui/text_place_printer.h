#pragma once

// The editor's places as test data, and as QtTest prints them when a comparison fails.

#include "memo.h"

#include <QMetaType>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(sarvik::TextPlace)

namespace QTest {
// A place as {line, column}.
template <>
inline char* toString(const sarvik::TextPlace& place) {
    return qstrdup(qPrintable(QStringLiteral("{%1, %2}").arg(place.line).arg(place.column)));
}
// A place that may be missing: "nothing" where it is.
template <>
inline char* toString(const std::optional<sarvik::TextPlace>& place) {
    return place ? toString(*place) : qstrdup("nothing");
}
}  // namespace QTest
