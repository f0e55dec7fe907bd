// Dates and times as the windows show them.
//
// Thread-safety: uses the default QLocale, which the GUI thread owns.
#pragma once

#include <string>

namespace vexa {

// A date and time the programs wrote (an index setting such as "Indexing_finished", the
// start of a run in its log) for a label: in the user's locale (QLocale()), short date
// with a four-digit year and the time with seconds. A text that reads as no date is
// shown as it is.
std::string DisplayDateTime(const std::string& stored);

}  // namespace vexa
