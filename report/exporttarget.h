#pragma once

#include <QString>

#include <optional>

// Whether a file chosen for an export may be written.
namespace ExportTarget {

// The reason, translated, why `target` must not be written by an export of the report in
// `reportFile`; none when it may. An export never replaces the open report or one of its side
// files (its journal, log or log index), whichever name or link reaches them, and never replaces
// something that is not a regular file (a device, a pipe, a socket) by one. The side files are
// refused by name as well, before they exist: beside `reportFile` and beside the file its links
// point to, `canonicalReportFile` as resolved when the report was opened (resolved now when
// empty).
std::optional<QString> refusal(const QString &target, const QString &reportFile,
                               const QString &canonicalReportFile = QString());

} // namespace ExportTarget
