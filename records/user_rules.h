// The rules of an account that more than one program applies: the password and the
// name the board can use, the numbering the index allows, and the rule that ties an
// index entry to its user record, in one place for every program that writes or judges
// the index (the installer's first entries, the converter's index, the board tool's
// account commands, its rebuild and its check).
//
// Entry k stands for user record k and repeats three things of it: the name (the whole
// stored field, the bytes behind the text included), the record's number and the
// status flag. Entry 0 belongs to the reserved record 0: where that record is the
// reserved copy of account 1 (the same name, as the installer writes it) the entry
// stands for record 1, otherwise for record 0 itself (as the converter numbers it).
// The other bytes of an entry are the board's own; the rule leaves them as they are,
// and an entry made anew has them as the installer or the converter writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/user.h"

namespace morvane::records {

// A password the board can compare: at most 20 printable ASCII characters, which it
// compares in upper case (so they are stored that way). Why one cannot be stored, or
// nothing; the answer never repeats the password.
inline constexpr std::size_t kPasswordLength = 20;
inline std::optional<std::string> PasswordProblem(std::string_view password) {
  if (password.size() > kPasswordLength) {
    return "a password of " + std::to_string(password.size()) + " characters is over the " +
           std::to_string(kPasswordLength) + " the board keeps";
  }
  for (const char c : password) {
    if (c < ' ' || c > '~') return "a password holds only printable ASCII characters";
  }
  return std::nullopt;
}

// An account name the board can show and match: 1 to 36 characters (CP437 bytes), no
// control character, no blank at either end. Why one cannot be stored, or nothing.
inline constexpr std::size_t kUserNameLength = 36;
inline std::optional<std::string> UserNameProblem(std::string_view name) {
  if (name.empty()) return "an account needs a name";
  if (name.size() > kUserNameLength) {
    return "a name of " + std::to_string(name.size()) + " characters is over the " +
           std::to_string(kUserNameLength) + " the user record holds";
  }
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return "a name holds no control character";
  }
  if (name.front() == ' ' || name.back() == ' ') return "a name starts and ends with no blank";
  return std::nullopt;
}

// A name or a password with nothing in it to type: empty, or only blanks, zero bytes and
// 255 (the PC's blank that is no space), as a record left empty or wiped with 0 or FFh
// bytes holds. No account can have one: nobody could log on by that name, or anybody
// by that password.
inline bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(std::string_view(" \0\xFF", 3)) == std::string_view::npos;
}

// UserNumber is a 16-bit signed integer: records 0 to 32767 can be numbered.
inline constexpr std::uint64_t kMaxUserRecords = 32768;

// The user record number entry k stands for; `record0` and `record1` are the user
// file's first two records (`record1` null when the file has none).
inline std::int16_t IndexedUserNumber(std::uint64_t k, const UserRecord& record0,
                                      const UserRecord* record1) {
  if (k == 0) return record1 && record1->UserName.Get() == record0.UserName.Get() ? 1 : 0;
  return static_cast<std::int16_t>(k);
}

// Sets the entry's fields that follow the user record; every other byte stays.
inline void FillIndexEntry(const UserRecord& user, std::int16_t number, UserIndexRecord& entry) {
  entry.UserName = user.UserName;
  entry.UserNumber.Set(number);
  entry.StatusFlag = user.StatusFlag;
}

// Entry k made where the index holds none: zero but for what FillIndexEntry sets and,
// in a user file the installer made (record 0 the reserved copy of account 1), the 1
// the installer writes at offsets 39 and 41 of its two entries, 0 and 1.
inline UserIndexRecord NewIndexEntry(std::uint64_t k, const UserRecord& user,
                                     const UserRecord& record0, const UserRecord* record1) {
  UserIndexRecord entry{};
  FillIndexEntry(user, IndexedUserNumber(k, record0, record1), entry);
  if (k <= 1 && IndexedUserNumber(0, record0, record1) == 1) {
    entry.Value39.Set(1);
    entry.Value41.Set(1);
  }
  return entry;
}

// True when the entry holds what FillIndexEntry would put there, the bytes behind the
// name aside (the board reads only the text).
inline bool IndexEntryAgrees(const UserRecord& user, std::int16_t number,
                             const UserIndexRecord& entry) {
  return entry.UserName.Get() == user.UserName.Get() && entry.UserNumber.Get() == number &&
         entry.StatusFlag.value == user.StatusFlag.value;
}

}  // namespace morvane::records
