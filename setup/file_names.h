// The names SETUP gives the board's files it writes: in lower case, as its progress
// and error lines show them ("Runtime error 5 at create C:\BBS\DATA\users.dat"), each
// checked against the catalogue of board files as SETUP is compiled.
#pragma once

#include <string_view>

#include "records/board_files.h"

namespace morvane::setup::file_names {

using records::SpelledName;

inline constexpr std::string_view kMainConfig =
    SpelledName<records::MainConfigRecord>("morvane.dat");
inline constexpr std::string_view kConferenceNames =
    SpelledName<records::ConferenceNamesRecord>("confname.dat");
inline constexpr std::string_view kComm = SpelledName<records::CommRecord>("comm.dat");
inline constexpr std::string_view kNetwork = SpelledName<records::NetworkRecord>("network.dat");
inline constexpr std::string_view kUsers = SpelledName<records::UserRecord>("users.dat");
inline constexpr std::string_view kUserIndex = SpelledName<records::UserIndexRecord>("users.idx");
inline constexpr std::string_view kAutoMail = SpelledName<records::AutoMailRecord>("automail.dat");
inline constexpr std::string_view kMessageBoards =
    SpelledName<records::MessageBoardRecord>("mboards.dat");
inline constexpr std::string_view kFileBoards =
    SpelledName<records::FileBoardRecord>("fboards.dat");
inline constexpr std::string_view kActivity = SpelledName<records::ActivityRecord>("zlog.dat");
inline constexpr std::string_view kEvents = SpelledName<records::EventsRecord>("events.dat");
inline constexpr std::string_view kLastOn = SpelledName<records::LastOnRecord>("laston.dat");
// The extended descriptions and directory files of the two file areas SETUP makes.
inline constexpr std::string_view kMiscExt = SpelledName<records::ExtDescriptionRecord>("misc.ext");
inline constexpr std::string_view kSysopExt =
    SpelledName<records::ExtDescriptionRecord>("sysop.ext");
inline constexpr std::string_view kMiscDir = SpelledName<records::FileDirectoryRecord>("misc.dir");
inline constexpr std::string_view kSysopDir =
    SpelledName<records::FileDirectoryRecord>("sysop.dir");

}  // namespace morvane::setup::file_names
