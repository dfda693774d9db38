/*
 * Builds the exceptions that carry a failure to its report, and turns host errno values into DOS
 * error numbers, which the two predicates sort into path errors and plain absence.
 */
#include "host/failure.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "host/dos_path.h"

namespace morvane::host {

// The base class is built before the members, so the message reads `place` before it is moved
// from.
RunTimeError::RunTimeError(int code, std::string place, std::string dosPath)
    : std::runtime_error("Runtime error " + std::to_string(code) + " at " + place),
      code_(code),
      place_(std::move(place)),
      dosPath_(std::move(dosPath)) {}

bool IsPathError(int code) {
  return code == dos_error::kFileNotFound || code == dos_error::kPathNotFound ||
         code == dos_error::kAccessDenied || code == dos_error::kInvalidDrive;
}

// Access denied is left out: EACCES maps to 5, so a file that is there but refused does not count
// as absent.
bool IsNotThere(int code) {
  return code == dos_error::kFileNotFound || code == dos_error::kPathNotFound ||
         code == dos_error::kInvalidDrive;
}

std::string HostPathNote(std::string_view dosPath) {
  try {
    return DosNames::Current().DescribeHostPath(dosPath);
  } catch (const std::exception& e) {
    // A path that cannot be resolved still gives a note, with the reason in it.
    return std::string("The host path of ") + std::string(dosPath) + " cannot be told: " + e.what();
  }
}

InputEnded::InputEnded() : std::runtime_error("Input ended while waiting for a key or a line.") {}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENOMEM:
      return dos_error::kInsufficientMemory;
    case EXDEV:
      return dos_error::kNotSameDevice;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return dos_error::kDiskWrite;
    case EIO:
      return dos_error::kDiskRead;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    // An unlisted errno, even 0, gives 5: IsPathError accepts it, IsNotThere does not.
    default:
      return dos_error::kAccessDenied;
  }
}

}  // namespace morvane::host
