// The board's files, what each holds beyond its layout: the start of the catalogue of
// board files, said once beside the layouts. Today it says which files hold passwords;
// every program that makes, replaces or rewrites one of them takes its secrecy from
// here (a file of passwords gets no rights for other users of the host).
#pragma once

#include <string_view>

#include "host/dos_file.h"
#include "host/dos_text.h"
#include "records/main_config.h"
#include "records/renegade.h"
#include "records/user.h"

namespace morvane::records {

// The file names the programs give the two files of passwords.
inline constexpr std::string_view kMainConfigFileName = "MORVANE.DAT";
inline constexpr std::string_view kUserFileName = "USERS.DAT";

// True for the records that hold passwords: the main configuration (the sysop's and
// the system's), the user records (every account's) and Renegade's user records.
template <class R>
inline constexpr bool kHoldsPasswords = false;
template <>
inline constexpr bool kHoldsPasswords<MainConfigRecord> = true;
template <>
inline constexpr bool kHoldsPasswords<UserRecord> = true;
template <>
inline constexpr bool kHoldsPasswords<RenegadeUserRecord> = true;

// How a file of records R is made and written.
template <class R>
inline constexpr host::Secrecy kSecrecyOf =
    kHoldsPasswords<R> ? host::Secrecy::kSecret : host::Secrecy::kPlain;

// The same for one of the board's own files known by its name alone (as SETUP moves
// them into place), without regard to case: MORVANE.DAT and USERS.DAT hold passwords.
inline host::Secrecy SecrecyOfBoardFile(std::string_view fileName) {
  const std::string name = host::DosUpper(fileName);
  return name == kMainConfigFileName || name == kUserFileName ? host::Secrecy::kSecret
                                                              : host::Secrecy::kPlain;
}

}  // namespace morvane::records
