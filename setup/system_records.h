// The installer's own files, as it names their records; the declarations live with the
// other shared layouts in records/system_files.h.
#pragma once

#include "records/system_files.h"

namespace morvane::setup {

using records::Le16;
using records::Le32;
using records::ShortText;

using records::AutoMailRecord;
using records::CommRecord;
using records::ConferenceNamesRecord;
using records::EventEntry;
using records::EventsRecord;
using records::ExtDescriptionRecord;
using records::LastOnRecord;
using records::NetworkRecord;

}  // namespace morvane::setup
