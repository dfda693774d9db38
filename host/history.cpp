#include "host/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "host/board_lock.h"
#include "host/board_owner.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/interrupt.h"
#include "host/link_walk.h"
#include "host/system_calls.h"
#include "host/tool_io.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifestName = "MANIFEST.TXT";
constexpr std::string_view kRangesName = "RANGES.DAT";
constexpr std::string_view kRecordHashesName = "RECHASH.DAT";
constexpr std::uint64_t kManifestRoom = 64 * 1024;
constexpr std::uint64_t kMinimumBudget = 64ull * 1024 * 1024;
// Ranges waiting for a sync at most, before the next one is written.
constexpr std::uint64_t kRangesSyncEvery = 8ull * 1024 * 1024;
// Changed bytes closer than this are kept as one range.
constexpr std::size_t kCoalesceGap = 16;
constexpr std::size_t kBlock = 1 << 20;

// ---- the hash of a file's bytes: four lanes of 64-bit multiply rounds ----

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;

std::uint64_t Rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

class Hasher {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    total_ += bytes.size();
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    if (tailLength_ > 0) {
      const std::size_t take = std::min(n, sizeof tail_ - tailLength_);
      std::memcpy(tail_ + tailLength_, p, take);
      tailLength_ += take;
      p += take;
      n -= take;
      if (tailLength_ < sizeof tail_) return;
      Stripe(tail_);
      tailLength_ = 0;
    }
    while (n >= 32) {
      Stripe(p);
      p += 32;
      n -= 32;
    }
    std::memcpy(tail_, p, n);
    tailLength_ = n;
  }

  std::uint64_t Value() const {
    std::uint64_t h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) +
                      Rotl(lanes_[3], 18) + total_ * kP3;
    for (std::size_t i = 0; i < tailLength_; ++i) h = Rotl(h ^ (tail_[i] * kP3), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
  }

 private:
  void Stripe(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
      lanes_[i] = Rotl(lanes_[i] + Load64(p + 8 * i) * kP2, 31) * kP1;
    }
  }

  std::uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  std::uint8_t tail_[32] = {};
  std::size_t tailLength_ = 0;
  std::uint64_t total_ = 0;
};

// ---- small helpers ----

std::string Hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Host paths and names go into the manifest one per line: line ends, other control
// characters and "%" are written as %XX.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      out += static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string EntryName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "H%07d", number);
  return name;
}

std::string KeptName(int n, std::string_view original) {
  char name[16];
  std::snprintf(name, sizeof name, "K%07d", n);
  std::string result = name;
  const std::size_t dot = original.rfind('.');
  const std::size_t sep = original.find_last_of("\\/");
  if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) {
    std::string ext(original.substr(dot + 1, 3));
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!ext.empty()) result += "." + ext;
  }
  return result;
}

std::optional<int> EntryNumberOf(std::string_view name) {
  if (name.size() != 8 || (name[0] != 'H' && name[0] != 'h')) return std::nullopt;
  int n = 0;
  for (std::size_t i = 1; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::string Kilobytes(std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

[[noreturn]] void Fail(int err, std::string_view op, const std::string& dosName) {
  throw RunTimeError(err == EIO || err == ENOSPC ? dos_error::kDiskWrite : DosErrorFromErrno(err),
                     std::string(op) + " " + dosName, dosName);
}

int WriteWhole(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = Sys().write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

ssize_t ReadAt(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        Sys().pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Syncs a file; 0 or errno.
int SyncFd(int fd) {
  int rc;
  do {
    rc = Sys().fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// Syncs an open folder: a file system that cannot sync folders says so (EINVAL), which
// is no failure. 0 or errno.
int SyncFolderFd(int fd) {
  const int err = SyncFd(fd);
  return err == EINVAL ? 0 : err;
}

// Syncs a folder through a descriptor of its own (the walk's may only pass through it);
// a folder this process may not read cannot be synced, which is no failure. 0 or errno.
int SyncFolder(int folder) {
  // The walk's own handle, where it was opened to be read.
  if (const int err = SyncFd(folder); err == 0 || err == EINVAL) {
    return 0;
  } else if (err != EBADF) {
    return err;
  }
  HostFd dir(Sys().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir.IsOpen()) return errno == EACCES ? 0 : errno;
  return SyncFolderFd(dir.Get());
}

// ---- the states of files: size, hash and time ----

// A file's hash is made in chunks: each 8 MB of it hashed on its own (by a few threads at
// once on a large file), and the file's hash is the hash of its size and its chunks'
// hashes in order. After a run only the chunks that its writes touched are hashed again.
// The manifest names it "hash2"; entries of earlier builds hold "hash", of the bytes in
// one pass, and are checked with that.
constexpr std::uint64_t kChunk = 8ull << 20;
constexpr std::size_t kHashRead = 64 * 1024;
// Each thread takes memory of its own (its buffer, its stack): more than a few would
// make a run's peak grow with the board's size well beyond what hashing gains.
constexpr unsigned kMostHashThreads = 4;

enum class HashKind { kWhole, kChunked };
constexpr std::string_view kWholeHashName = "hash";
constexpr std::string_view kChunkedHashName = "hash2";

std::uint64_t ChunkCount(std::uint64_t size) { return (size + kChunk - 1) / kChunk; }

std::uint64_t ChunkLength(std::uint64_t size, std::uint64_t chunk) {
  const std::uint64_t from = chunk * kChunk;
  return from >= size ? 0 : std::min(kChunk, size - from);
}

// The hashes of a file's chunks, and the file's hash made of them.
struct ChunkHashes {
  std::uint64_t size = 0;
  std::vector<std::uint64_t> chunks;

  std::uint64_t Value() const {
    Hasher h;
    const auto add = [&h](std::uint64_t v) {
      std::uint8_t word[8];
      for (int i = 0; i < 8; ++i) word[i] = static_cast<std::uint8_t>(v >> (8 * i));
      h.Add(word);
    };
    add(size);
    for (const std::uint64_t c : chunks) add(c);
    return h.Value();
  }
};

// The chunk hashes of bytes given in order, in pieces of any length.
class ChunkedHasher {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const auto take =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - size_ % kChunk, bytes.size()));
      chunk_.Add(bytes.first(take));
      size_ += take;
      bytes = bytes.subspan(take);
      if (size_ % kChunk == 0) {
        chunks_.push_back(chunk_.Value());
        chunk_ = Hasher{};
      }
    }
  }
  ChunkHashes Done() const {
    ChunkHashes done{size_, chunks_};
    if (size_ % kChunk != 0) done.chunks.push_back(chunk_.Value());
    return done;
  }

 private:
  Hasher chunk_;
  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> chunks_;
};

// Runs `work` (which takes pieces of the work until none is left) in the calling thread
// and, where there are more than two `pieces`, in a few helper threads beside it, each
// with a buffer of `bufferSize` bytes of its own; returns when all are done.
void RunOnThreads(std::uint64_t pieces, std::size_t bufferSize,
                  const std::function<void(std::uint8_t*)>& work) {
  std::size_t threads = 1;
  if (pieces > 2) {
    threads = static_cast<std::size_t>(std::min<std::uint64_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMostHashThreads, pieces}));
  }
  std::vector<std::uint8_t> buffers(threads * bufferSize);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    std::uint8_t* buffer = buffers.data() + t * bufferSize;
    std::thread helper = StartThreadWithoutSignals([&work, buffer] { work(buffer); });
    if (!helper.joinable()) break;  // no more threads to be had: those there are do the work
    helpers.push_back(std::move(helper));
  }
  work(buffers.data());
  for (std::thread& t : helpers) t.join();
}

// Hashes the chunks `which` of an open file of `size` bytes into `hashes` (sized for
// all its chunks): several at once, each thread with a buffer of its own, where there
// are more than two; false with errno when a read fails or finds the file shorter.
bool HashChunks(int fd, std::uint64_t size, const std::vector<std::uint64_t>& which,
                std::vector<std::uint64_t>& hashes) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failure{0};
  const auto work = [&](std::uint8_t* buffer) {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= which.size() || failure.load() != 0) return;
      const std::uint64_t from = which[k] * kChunk;
      const std::uint64_t to = from + ChunkLength(size, which[k]);
      Hasher h;
      for (std::uint64_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashRead, to - at));
        const ssize_t n = ReadAt(fd, buffer, want, at);
        if (n <= 0) {
          failure.store(n < 0 ? errno : EIO);
          return;
        }
        h.Add(std::span(buffer, static_cast<std::size_t>(n)));
        at += static_cast<std::uint64_t>(n);
      }
      hashes[which[k]] = h.Value();
    }
  };
  RunOnThreads(which.size(), kHashRead, work);
  if (const int err = failure.load(); err != 0) {
    errno = err;
    return false;
  }
  return true;
}

// Hashes, in a thread of its own, the chunks of a large file changed in place that the
// run's writes have gone past, while the run goes on: the state after the run then
// hashes only those it wrote again since, or last. Each chunk's hash holds for the
// writes to it counted when it was taken; a write counts before its bytes go in, so a
// hash of a chunk written while it was read is never used.
class ChunkFollower {
 public:
  // Reads through its own handle `fd` (closed by it).
  explicit ChunkFollower(int fd) : fd_(fd) {
    // Without a thread to be had, the state after hashes every chunk written.
    thread_ = StartThreadWithoutSignals([this] { Work(); });
  }
  ~ChunkFollower() {
    Stop();
    (void)Sys().close(fd_);
  }
  ChunkFollower(const ChunkFollower&) = delete;
  ChunkFollower& operator=(const ChunkFollower&) = delete;

  // Before a write to chunks `first` to `last`: the chunks below `first` that were
  // written, and that no write has reached again since, are hashed.
  void Touching(std::uint64_t first, std::uint64_t last) {
    bool queued = false;
    {
      const std::lock_guard lock(mutex_);
      for (std::uint64_t c = first; c <= last; ++c) ++writes_[c];
      for (auto it = writes_.lower_bound(front_); it != writes_.end() && it->first < first; ++it) {
        queue_.emplace_back(it->first, it->second);
        queued = true;
      }
      front_ = std::max(front_, first);
    }
    if (queued) wake_.notify_one();
  }
  // Stops the thread (after the chunk it is hashing).
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // The hash of chunk `c`, when it was taken after the last write to it and the chunk
  // is `length` bytes long; only once stopped.
  std::optional<std::uint64_t> Hashed(std::uint64_t c, std::uint64_t length) const {
    const auto it = done_.find(c);
    const auto w = writes_.find(c);
    if (it == done_.end() || w == writes_.end() || it->second.writes != w->second ||
        it->second.length != length) {
      return std::nullopt;
    }
    return it->second.hash;
  }

 private:
  struct Done {
    std::uint64_t writes;
    std::uint64_t length;
    std::uint64_t hash;
  };

  void Work() {
    std::vector<std::uint8_t> buffer(kHashRead);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      const auto [c, writes] = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Hasher h;
      std::uint64_t length = 0;
      bool read = true;
      while (length < kChunk) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kHashRead, kChunk - length));
        const ssize_t n = ReadAt(fd_, buffer.data(), want, c * kChunk + length);
        if (n < 0) read = false;
        if (n <= 0) break;
        h.Add(std::span(buffer.data(), static_cast<std::size_t>(n)));
        length += static_cast<std::uint64_t>(n);
      }
      lock.lock();
      if (read) done_[c] = Done{writes, length, h.Value()};
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, std::uint64_t> writes_;  // writes to each chunk written, counted
  std::deque<std::pair<std::uint64_t, std::uint64_t>> queue_;  // chunk, its writes then
  std::map<std::uint64_t, Done> done_;
  std::uint64_t front_ = 0;  // the chunks below it were written and gone past
  bool stop_ = false;
  std::thread thread_;
};

// Hashes an open file from its start in one pass, as earlier builds did; false with
// errno when a read fails.
bool WholeHashFd(int fd, std::uint64_t& size, std::uint64_t& hash) {
  std::vector<std::uint8_t> buffer(kHashRead);
  Hasher h;
  std::uint64_t at = 0;
  for (;;) {
    const ssize_t n = ReadAt(fd, buffer.data(), buffer.size(), at);
    if (n < 0) return false;
    if (n == 0) break;
    h.Add(std::span(buffer.data(), static_cast<std::size_t>(n)));
    at += static_cast<std::uint64_t>(n);
  }
  size = at;
  hash = h.Value();
  return true;
}

// What a file holds at a moment.
struct FileState {
  bool exists = false;
  bool folder = false;
  std::uint64_t size = 0;
  HashKind kind = HashKind::kChunked;
  std::uint64_t hash = 0;
  timespec mtime{};
};

bool SameBytes(const FileState& a, const FileState& b) {
  if (a.exists != b.exists) return false;
  if (!a.exists || a.folder || b.folder) return a.folder == b.folder;
  return a.size == b.size && a.kind == b.kind && a.hash == b.hash;
}

std::string StateText(const FileState& s) {
  if (!s.exists) return "none";
  if (s.folder) return "folder";
  return std::to_string(s.size) + " bytes, " +
         std::string(s.kind == HashKind::kWhole ? kWholeHashName : kChunkedHashName) + " " +
         Hex(s.hash) + ", time " + std::to_string(static_cast<long long>(s.mtime.tv_sec)) + "." +
         std::to_string(static_cast<long long>(s.mtime.tv_nsec));
}

// Reads a state that StateText wrote; false for a line that is not whole (cut short by a
// write that failed, or run on by the next one).
bool ReadState(std::string_view text, FileState& s) {
  s = FileState{};
  if (text == "none") return true;
  if (text.empty()) return false;
  s.exists = true;
  if (text == "folder") {
    s.folder = true;
    return true;
  }
  const std::string t(text);
  unsigned long long size = 0;
  char name[8] = {};
  char hash[17] = {};
  long long sec = 0;
  long long nsec = 0;
  int used = 0;
  const int got = std::sscanf(t.c_str(), "%llu bytes, %7[a-z0-9] %16[0-9a-f], time %lld.%lld%n",
                              &size, name, hash, &sec, &nsec, &used);
  if (got >= 3) {
    s.size = size;
    s.kind = name == kWholeHashName ? HashKind::kWhole : HashKind::kChunked;
    s.hash = std::strtoull(hash, nullptr, 16);
  }
  if (got == 5) {
    s.mtime.tv_sec = static_cast<time_t>(sec);
    s.mtime.tv_nsec = static_cast<long>(nsec);
  }
  return got == 5 && used == static_cast<int>(t.size()) && std::strlen(hash) == 16 &&
         (name == kWholeHashName || name == kChunkedHashName);
}

// The state of an open file (hashes already made this run are taken again while the
// file is unchanged: same inode, size and change time).
struct HashKey {
  dev_t dev;
  ino_t ino;
  off_t size;
  long long ctimeSec;
  long ctimeNsec;
  HashKind kind;
  auto operator<=>(const HashKey&) const = default;
};

HashKey KeyOf(const struct stat& st, HashKind kind) {
  return {st.st_dev,          st.st_ino, st.st_size, static_cast<long long>(st.st_ctim.tv_sec),
          st.st_ctim.tv_nsec, kind};
}

// The hashes made this run: the file's, and its chunks' where it was hashed in chunks.
struct CachedHash {
  std::uint64_t hash = 0;
  ChunkHashes chunks;
};

std::map<HashKey, CachedHash>& HashCache() {
  static std::map<HashKey, CachedHash> cache;
  return cache;
}

// The chunk hashes of an open file, from the cache or made now; false with errno.
bool ChunkHashesOf(int fd, const struct stat& st, ChunkHashes& out) {
  const HashKey key = KeyOf(st, HashKind::kChunked);
  if (const auto it = HashCache().find(key); it != HashCache().end()) {
    out = it->second.chunks;
    return true;
  }
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.chunks.assign(ChunkCount(out.size), 0);
  std::vector<std::uint64_t> all(out.chunks.size());
  for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
  if (!HashChunks(fd, out.size, all, out.chunks)) return false;
  HashCache()[key] = CachedHash{out.Value(), out};
  return true;
}

bool ChangedInPlaceState(int fd, const struct stat& st, FileState& state);

bool StateOfFd(int fd, FileState& state, HashKind kind = HashKind::kChunked) {
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) return false;
  state.exists = true;
  state.mtime = st.st_mtim;
  state.kind = kind;
  if (S_ISDIR(st.st_mode)) {
    state.folder = true;
    return true;
  }
  state.size = static_cast<std::uint64_t>(st.st_size);
  if (kind == HashKind::kChunked) {
    // A file the run changed in place: the chunks it touched are hashed again.
    if (ChangedInPlaceState(fd, st, state)) return true;
    ChunkHashes chunks;
    if (!ChunkHashesOf(fd, st, chunks)) return false;
    state.hash = HashCache()[KeyOf(st, kind)].hash;
    return true;
  }
  const HashKey key = KeyOf(st, kind);
  if (const auto it = HashCache().find(key); it != HashCache().end()) {
    state.hash = it->second.hash;
    return true;
  }
  if (!WholeHashFd(fd, state.size, state.hash)) return false;
  if (state.size == static_cast<std::uint64_t>(st.st_size)) HashCache()[key].hash = state.hash;
  return true;
}

// The state of a host path under the link rule, its hash of the kind given; false with
// errno when it cannot be looked at (a file not there is a state).
bool StateOfPath(const fs::path& host, FileState& state, HashKind kind = HashKind::kChunked) {
  state = FileState{};
  HostFd fd;
  const HostWalk walk = OpenHostFile(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0, fd);
  if (!walk.Ok()) {
    if (walk.err == ENOENT || (walk.err == ENOTDIR && walk.inFolders)) return true;
    errno = walk.err;
    return false;
  }
  return StateOfFd(fd.Get(), state, kind);
}

// ---- the folders of the history: MVHIST under the home, its entries ----

// The owner a folder or file made in the history gets: run as root on another user's
// board, that of MVHIST (or the home), so that the board's account can prune it.
void Adopt(int fd, int parent) {
  if (::geteuid() != 0) return;
  struct stat st {};
  if (Sys().fstat(parent, &st) != 0 || st.st_uid == 0) return;
  (void)Sys().fchown(fd, st.st_uid, st.st_gid);
}

// A folder of the history as opened by its name, there before or made just now: one the
// rule does not trust (another user's, put in the place of the one made) is run-time
// error 5 naming it, before anything is written in it or it is given to the board's owner.
void RequireTrusted(const HostFd& folder, const fs::path& host, const std::string& dosName) {
  struct stat st {};
  if (Sys().fstat(folder.Get(), &st) != 0) Fail(errno, "open", dosName);
  if (std::string why = FolderDistrust(st, host.string()); !why.empty()) {
    NoteFileRefusal(host.string(), std::move(why));
    Fail(EACCES, "open", dosName);
  }
}

// MVHIST of the home; made when `create`. Gives no descriptor when there is none.
HostFd OpenHistory(const fs::path& homeHost, const std::string& dosName, bool create) {
  HostWalk walk = WalkHostPath(homeHost / std::string(kHistoryFolder), LastLink::kFollow);
  if (!walk.Ok()) {
    if (walk.err == ENOENT && !create) return HostFd();
    Fail(walk.err, "open", dosName);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostFd fd(Sys().openat(walk.folder.Get(), walk.name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd.IsOpen()) {
      RequireTrusted(fd, homeHost / std::string(kHistoryFolder), dosName);
      return fd;
    }
    if (errno == ELOOP || errno == ENOTDIR) Fail(EACCES, "open", dosName);
    if (errno != ENOENT) Fail(errno, "open", dosName);
    if (!create) return HostFd();
    if (Sys().mkdirat(walk.folder.Get(), walk.name.c_str(), 0777) != 0 && errno != EEXIST) {
      Fail(errno, "mkdir", dosName);
    }
    HostFd made(Sys().openat(walk.folder.Get(), walk.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (made.IsOpen()) {
      RequireTrusted(made, homeHost / std::string(kHistoryFolder), dosName);
      Adopt(made.Get(), walk.folder.Get());
      if (const int err = SyncFolder(walk.folder.Get()); err != 0) Fail(err, "write", dosName);
    }
  }
  Fail(EACCES, "open", dosName);
}

// The names in an open folder (not "." and ".."); false with errno.
bool ListFolder(int folder, std::vector<std::string>& names) {
  const int copy = Sys().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* d = Sys().fdopendir(copy);
  if (d == nullptr) {
    const int err = errno;
    (void)Sys().close(copy);
    errno = err;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* e = Sys().readdir(d);
    if (e == nullptr) {
      const int err = errno;
      ::closedir(d);
      errno = err;
      return err == 0;
    }
    try {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    } catch (...) {
      ::closedir(d);
      throw;
    }
  }
}

std::vector<int> EntryNumbers(int history, const std::string& dosName) {
  std::vector<std::string> names;
  if (!ListFolder(history, names)) Fail(errno, "find", dosName);
  std::vector<int> numbers;
  for (const std::string& name : names) {
    const auto n = EntryNumberOf(name);
    // A folder without its manifest is an entry a killed run never made.
    struct stat st {};
    const std::string manifest = name + "/" + std::string(kManifestName);
    if (n && Sys().fstatat(history, manifest.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      numbers.push_back(*n);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// A file inside an entry: never through a link (anything a program did not make there
// is refused).
HostFd OpenInEntry(int entry, std::string_view name, int flags, const std::string& dosName) {
  HostFd fd(Sys().openat(entry, std::string(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0660));
  if (!fd.IsOpen() && errno != ENOENT) Fail(errno == ELOOP ? EACCES : errno, "open", dosName);
  if (fd.IsOpen()) {
    struct stat st {};
    if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(EACCES, "open", dosName);
  }
  return fd;
}

bool ReadWhole(int fd, std::string& text) {
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t at = 0;
  for (;;) {
    const ssize_t n = ReadAt(fd, buffer.data(), buffer.size(), at);
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
}

// Copies an open file into a new file of the entry; the hash of what was copied.
int CopyInto(int from, int entry, const std::string& keptName, mode_t mode, FileState& state) {
  HostFd to(Sys().openat(entry, keptName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!to.IsOpen()) return errno;
  Adopt(to.Get(), entry);
  std::vector<std::uint8_t> buffer(kBlock);
  ChunkedHasher h;
  std::uint64_t at = 0;
  for (;;) {
    const ssize_t n = ReadAt(from, buffer.data(), buffer.size(), at);
    if (n < 0) return errno;
    if (n == 0) break;
    const auto bytes = std::span(buffer.data(), static_cast<std::size_t>(n));
    if (const int err = WriteWhole(to.Get(), bytes); err != 0) return err;
    h.Add(bytes);
    at += static_cast<std::uint64_t>(n);
  }
  struct stat st {};
  if (Sys().fstat(from, &st) == 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    (void)::futimens(to.Get(), times);
    state.mtime = st.st_mtim;
  }
  state.exists = true;
  state.size = at;
  state.kind = HashKind::kChunked;
  state.hash = h.Done().Value();
  if (SyncFd(to.Get()) != 0) return errno;
  return Sys().close(to.Release()) == 0 ? 0 : errno;
}

// ---- the run's entry ----

bool RemoveEntry(int history, const std::string& name);

enum class Action {
  kChanged,
  kReplaced,
  kCreated,
  kMoved,
  kErased,
  kFolderMade,
  kFolderRemoved,
  kTemporary,
};

constexpr std::pair<Action, std::string_view> kActionWords[] = {
    {Action::kChanged, "changed"},
    {Action::kReplaced, "replaced"},
    {Action::kCreated, "created"},
    {Action::kMoved, "moved"},
    {Action::kErased, "erased"},
    {Action::kFolderMade, "folder made"},
    {Action::kFolderRemoved, "folder removed"},
    {Action::kTemporary, "temporary"}};

// Whether a record names a board file whose state the entry keeps (not a folder, not a
// temporary file of the run).
bool HasFileState(Action a) {
  return a != Action::kFolderMade && a != Action::kFolderRemoved && a != Action::kTemporary;
}

std::string_view ActionWord(Action a) {
  for (const auto& [action, word] : kActionWords) {
    if (action == a) return word;
  }
  return "?";
}

struct Record {
  int index = 0;
  Action action = Action::kChanged;
  std::string dos;
  std::string host;
  std::string toDos;
  std::string toHost;
  FileState before;
  std::string kept;
  FileState after;
  bool afterKnown = false;
  bool beforeWhole = false;  // read back: its Before line is whole
};

// A manifest line that takes a move back out of its entry: its rename failed.
constexpr std::string_view kNotDone = "Not done ";

struct Run {
  bool begun = false;
  HistoryStart start;
  fs::path homeHost;
  std::string homeDos;  // full
  int number = 0;
  HostFd history;
  HostFd entry;
  HostFd manifest;
  HostFd ranges;
  std::vector<Record> records;
  std::set<int> notDone;  // records of moves whose rename failed
  std::set<std::pair<dev_t, ino_t>> own;
  std::map<std::pair<dev_t, ino_t>, int> changed;
  // Each file changed in place, with the hashes of its chunks before the run (or when
  // its state was last taken) and the chunks the run's writes touched since: its state
  // after the run hashes those again, the others keep theirs.
  struct Tracked {
    ChunkHashes chunks;
    std::set<std::uint64_t> touched;
    std::uint64_t touchedFrom = UINT64_MAX;   // every chunk from this one on (a cut)
    std::unique_ptr<ChunkFollower> follower;  // a large file's, until its state after
  };
  std::map<std::pair<dev_t, ino_t>, Tracked> tracked;
  int keptCount = 0;
  std::uint64_t unsynced = 0;
  // RANGES.DAT ends in part of a record that could not be cut off again: nothing more may
  // be put after it (a record run on from that part would be read out of step).
  bool rangesTorn = false;
  std::uint32_t writes = 0;  // the program's writes, counted: each range names its own
  bool sealed = false;       // its end is written (SealHistory)
  // "Undo: morvane undo 12 (C:\BBS\MVHIST\H0000012)", made with the entry: the end of a
  // run that has done all it had to needs no memory for it.
  std::string undoLine;
  std::vector<Record> temporaries;  // made before the entry was
  std::vector<std::string> what;
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> journal;
  // The files the run writes whole that hold records, by inode: their record sizes.
  std::map<std::pair<dev_t, ino_t>, std::uint64_t> recordSizes;
};

Run& TheRun() {
  static Run run;
  return run;
}

bool ChangedInPlaceState(int fd, const struct stat& st, FileState& state) {
  Run& run = TheRun();
  const auto it = run.tracked.find({st.st_dev, st.st_ino});
  if (it == run.tracked.end()) return false;
  Run::Tracked& t = it->second;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  ChunkHashes now{size, std::vector<std::uint64_t>(ChunkCount(size))};
  std::vector<std::uint64_t> again;
  if (t.follower) t.follower->Stop();
  for (std::uint64_t i = 0; i < now.chunks.size(); ++i) {
    const bool same = i < t.chunks.chunks.size() && i < t.touchedFrom && !t.touched.contains(i) &&
                      ChunkLength(t.chunks.size, i) == ChunkLength(size, i);
    std::optional<std::uint64_t> followed;
    if (!same && t.follower && i < t.touchedFrom) {
      followed = t.follower->Hashed(i, ChunkLength(size, i));
    }
    if (same) {
      now.chunks[i] = t.chunks.chunks[i];
    } else if (followed) {
      now.chunks[i] = *followed;
    } else {
      again.push_back(i);
    }
  }
  t.follower.reset();
  if (!HashChunks(fd, size, again, now.chunks)) return false;
  state.hash = now.Value();
  HashCache()[KeyOf(st, HashKind::kChunked)] = CachedHash{state.hash, now};
  t.chunks = std::move(now);
  t.touched.clear();
  t.touchedFrom = UINT64_MAX;
  return true;
}

// The chunks of a file changed in place that a write of `length` bytes at `position`
// touches (with no length: every chunk from there on).
void Touch(Run& run, const struct stat& st, std::uint64_t position, std::uint64_t length,
           bool toTheEnd) {
  const auto it = run.tracked.find({st.st_dev, st.st_ino});
  if (it == run.tracked.end()) return;
  Run::Tracked& t = it->second;
  if (toTheEnd) {
    t.touchedFrom = std::min(t.touchedFrom, position / kChunk);
    return;
  }
  if (length == 0) return;
  const std::uint64_t first = position / kChunk;
  const std::uint64_t last = (position + length - 1) / kChunk;
  if (t.follower) t.follower->Touching(first, last);
  for (std::uint64_t c = first; c <= last; ++c) t.touched.insert(c);
}

std::string HistoryDos(const Run& run) {
  std::string home = run.homeDos;
  if (!home.empty() && home.back() != '\\') home += '\\';
  return home + std::string(kHistoryFolder);
}

std::string EntryDos(const Run& run) { return HistoryDos(run) + "\\" + EntryName(run.number); }

std::string ManifestDos(const Run& run) {
  return EntryDos(run) + "\\" + std::string(kManifestName);
}

void AppendManifest(Run& run, const std::string& text, bool sync) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  struct stat st {};
  const bool sized = Sys().fstat(run.manifest.Get(), &st) == 0;
  if (const int err = WriteWhole(run.manifest.Get(), bytes); err != 0) {
    // A part written is cut off again where that can be done, so that the next lines
    // do not run on from it (a part left is not read back as a whole line).
    if (sized) (void)Sys().ftruncate(run.manifest.Get(), st.st_size);
    Fail(err, "write", ManifestDos(run));
  }
  if (sync && SyncFd(run.manifest.Get()) != 0) Fail(errno, "write", ManifestDos(run));
}

std::string UserName() {
  const uid_t uid = ::geteuid();
  std::string name = std::to_string(uid);
  if (const passwd* pw = ::getpwuid(uid); pw != nullptr && pw->pw_name != nullptr) {
    name = std::string(pw->pw_name) + " (" + name + ")";
  }
  return name;
}

Record& AddRecord(Run& run, Record r, bool sync);
std::string RecordText(const Record& r);

// The manifest of a sealed entry opened again, to be appended to.
void ReopenManifest(Run& run) {
  run.manifest = HostFd(Sys().openat(run.entry.Get(), std::string(kManifestName).c_str(),
                                     O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!run.manifest.IsOpen()) Fail(errno, "open", ManifestDos(run));
}

// Makes the run's entry at its first change: the folder, the manifest's head, on disk.
// A change after the entry was sealed opens it again.
void EnsureEntry(Run& run) {
  if (run.number != 0) {
    if (run.sealed) {
      ReopenManifest(run);
      run.sealed = false;
    }
    return;
  }
  const std::string historyDos = HistoryDos(run);
  run.history = OpenHistory(run.homeHost, historyDos, true);
  const std::vector<int> numbers = EntryNumbers(run.history.Get(), historyDos);
  int number = numbers.empty() ? 1 : numbers.back() + 1;
  for (;; ++number) {
    if (number > 9999999) Fail(ENOSPC, "mkdir", historyDos);
    if (Sys().mkdirat(run.history.Get(), EntryName(number).c_str(), 0770) == 0) break;
    if (errno != EEXIST) Fail(errno, "mkdir", historyDos + "\\" + EntryName(number));
  }
  // The entry counts from when its head is on disk; one that could not be made so far
  // is taken away again.
  run.number = number;
  struct Unmade {
    Run& run;
    bool made = false;
    ~Unmade() {
      if (made) return;
      try {
        if (run.entry.IsOpen()) (void)RemoveEntry(run.history.Get(), EntryName(run.number));
      } catch (...) {
        // Memory ran out: the folder stays, an entry never made (it has no manifest).
      }
      run.number = 0;
      run.entry = HostFd();
      run.manifest = HostFd();
    }
  } unmade{run};
  run.undoLine = "Undo: morvane undo " + std::to_string(number) + " (" + EntryDos(run) + ")";
  run.entry = HostFd(Sys().openat(run.history.Get(), EntryName(number).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!run.entry.IsOpen()) {
    (void)Sys().unlinkat(run.history.Get(), EntryName(number).c_str(), AT_REMOVEDIR);
    Fail(errno, "open", EntryDos(run));
  }
  {
    // Another user's folder in the place of the one made: nothing of hers is taken away.
    HostFd opened = std::move(run.entry);
    RequireTrusted(opened, run.homeHost / std::string(kHistoryFolder) / EntryName(number),
                   EntryDos(run));
    run.entry = std::move(opened);
  }
  Adopt(run.entry.Get(), run.history.Get());
  // The manifest is written under another name and put in place with its head (and the
  // temporary files made so far) whole: an entry folder without one was never made.
  constexpr const char* kNewManifest = "MANIFEST.NEW";
  run.manifest =
      HostFd(Sys().openat(run.entry.Get(), kNewManifest,
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0660));
  if (!run.manifest.IsOpen()) Fail(errno, "create", ManifestDos(run));
  Adopt(run.manifest.Get(), run.entry.Get());
  std::string args;
  for (const std::string& a : run.start.args) {
    if (!args.empty()) args += ' ';
    args += a;
  }
  std::string head = "Morvane history entry " + std::to_string(number) + "\r\n";
  head += "Program: " + Escape(run.start.program) + "\r\n";
  head += "Arguments: " + Escape(args) + "\r\n";
  head += "Started: " + LocalTime(std::time(nullptr)) + "\r\n";
  head += "User: " + Escape(UserName()) + "\r\n";
  head += "Home: " + Escape(run.homeDos) + "\r\n";
  head += "Home host: " + Escape(run.homeHost.string()) + "\r\n";
  std::vector<Record> temporaries = std::move(run.temporaries);
  run.temporaries.clear();
  for (Record& r : temporaries) {
    r.index = static_cast<int>(run.records.size()) + 1;
    head += RecordText(r);
    run.records.push_back(std::move(r));
  }
  AppendManifest(run, head, true);
  if (Sys().renameat(run.entry.Get(), kNewManifest, run.entry.Get(),
                     std::string(kManifestName).c_str()) != 0) {
    Fail(errno, "rename", ManifestDos(run));
  }
  if (const int err = SyncFolderFd(run.entry.Get()); err != 0) Fail(err, "write", EntryDos(run));
  if (const int err = SyncFolderFd(run.history.Get()); err != 0) Fail(err, "write", historyDos);
  unmade.made = true;
}

std::string RecordText(const Record& r) {
  std::string text = "File " + std::to_string(r.index) + ": " + std::string(ActionWord(r.action)) +
                     " " + Escape(r.dos) + "\r\n";
  text += "  Host: " + Escape(r.host) + "\r\n";
  if (r.action == Action::kMoved) {
    text += "  To: " + Escape(r.toDos) + "\r\n";
    text += "  To host: " + Escape(r.toHost) + "\r\n";
  }
  if (r.action != Action::kCreated && r.action != Action::kFolderMade &&
      r.action != Action::kTemporary) {
    text += "  Before: " + StateText(r.before) + "\r\n";
  }
  if (!r.kept.empty()) text += "  Kept: " + r.kept + "\r\n";
  return text;
}

Record& AddRecord(Run& run, Record r, bool sync) {
  EnsureEntry(run);
  r.index = static_cast<int>(run.records.size()) + 1;
  AppendManifest(run, RecordText(r), sync);
  run.records.push_back(std::move(r));
  return run.records.back();
}

std::string FullDos(std::string_view dosName) {
  try {
    return DosNames::Current().Expand(dosName);
  } catch (const std::exception&) {
    return std::string(dosName);
  }
}

fs::path HostOf(std::string_view dosName) { return DosNames::Current().ToHost(dosName); }

std::string NextKept(Run& run, std::string_view original) {
  return KeptName(++run.keptCount, original);
}

void WriteRanges(Run& run) {
  if (run.journal.empty()) return;
  if (run.sealed) {
    ReopenManifest(run);
    run.sealed = false;
  }
  const std::string dos = EntryDos(run) + "\\" + std::string(kRangesName);
  if (!run.ranges.IsOpen()) {
    run.ranges = HostFd(Sys().openat(run.entry.Get(), std::string(kRangesName).c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0660));
    if (!run.ranges.IsOpen()) Fail(errno, "create", dos);
    Adopt(run.ranges.Get(), run.entry.Get());
  }
  if (run.rangesTorn) Fail(EIO, "write", dos);
  struct stat st {};
  const bool sized = Sys().fstat(run.ranges.Get(), &st) == 0;
  if (const int err = WriteWhole(run.ranges.Get(), run.journal); err != 0) {
    // The records not written protect a change that is not made (they are written before
    // it): they go, and a part of them written is cut off again, so that the next
    // records do not run on from it.
    run.journal.clear();
    if (!sized || Sys().ftruncate(run.ranges.Get(), st.st_size) != 0) run.rangesTorn = true;
    Fail(err, "write", dos);
  }
  run.unsynced += run.journal.size();
  run.journal.clear();
  if (run.unsynced >= kRangesSyncEvery) {
    if (SyncFd(run.ranges.Get()) != 0) Fail(errno, "write", dos);
    run.unsynced = 0;
  }
}

// One range record: file, write, old length, new length, offset, old bytes, new bytes.
// The write that a range came from keeps an undo to the program's own pieces: a record
// the program wrote whole goes back whole.
void AddRange(Run& run, int file, std::uint64_t offset, std::span<const std::uint8_t> old,
              std::span<const std::uint8_t> now) {
  std::uint8_t head[24];
  const auto put = [&head](std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      head[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<std::uint32_t>(file), 4);
  put(4, run.writes, 4);
  put(8, static_cast<std::uint32_t>(old.size()), 4);
  put(12, static_cast<std::uint32_t>(now.size()), 4);
  put(16, offset, 8);
  std::vector<std::uint8_t>& out = run.journal;
  const std::size_t at = out.size();
  out.resize(at + sizeof head + old.size() + now.size());
  std::memcpy(out.data() + at, head, sizeof head);
  if (!old.empty()) std::memcpy(out.data() + at + sizeof head, old.data(), old.size());
  if (!now.empty()) std::memcpy(out.data() + at + sizeof head + old.size(), now.data(), now.size());
}

// The changed ranges between old and new bytes (start, end), near ones joined.
void FindDifferences(const std::uint8_t* o, const std::uint8_t* w, std::size_t n,
                     std::vector<std::pair<std::size_t, std::size_t>>& found) {
  found.clear();
  std::size_t i = 0;
  while (i < n) {
    // Most of a rewritten block is as it was: it is passed over 64 bytes at a time.
    while (i + 64 <= n && std::memcmp(o + i, w + i, 64) == 0) i += 64;
    while (i + 8 <= n && std::memcmp(o + i, w + i, 8) == 0) i += 8;
    while (i < n && o[i] == w[i]) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    std::size_t end = i + 1;
    std::size_t equal = 0;
    for (++i; i < n; ++i) {
      if (o[i] != w[i]) {
        end = i + 1;
        equal = 0;
      } else if (++equal >= kCoalesceGap) {
        break;
      }
    }
    found.emplace_back(start, end);
    i = end;
  }
}

// The record of a file changed in place, made at its first change.
int ChangedRecord(Run& run, int fd, const struct stat& st, std::string_view dosName) {
  const std::pair key{st.st_dev, st.st_ino};
  if (const auto it = run.changed.find(key); it != run.changed.end()) return it->second;
  Record r;
  r.action = Action::kChanged;
  r.dos = FullDos(dosName);
  r.host = HostOf(dosName).string();
  // A handle open for writing only cannot read: the file is read by its name.
  if (!StateOfFd(fd, r.before)) {
    if (!StateOfPath(r.host, r.before)) Fail(errno, "read", std::string(dosName));
  }
  const int index = AddRecord(run, std::move(r), true).index;
  run.changed[key] = index;
  // The chunks as they were hashed for the state before, kept to make the one after.
  if (const auto it = HashCache().find(KeyOf(st, HashKind::kChunked)); it != HashCache().end()) {
    Run::Tracked& t = run.tracked[key];
    t.chunks = it->second.chunks;
    // A large file's chunks are hashed as the run goes past them, through a handle of
    // their own (none where this one cannot read).
    if (t.chunks.chunks.size() > 2) {
      if (const int own = Sys().fcntl(fd, F_DUPFD_CLOEXEC, 0); own >= 0) {
        t.follower = std::make_unique<ChunkFollower>(own);
      }
    }
  }
  return index;
}

// Reads `count` bytes at `offset` of the file, through the handle or else by name.
std::span<const std::uint8_t> OldBytes(Run& run, int fd, std::string_view dosName,
                                       std::uint64_t offset, std::size_t count) {
  if (run.buffer.size() < count) run.buffer.resize(count);
  ssize_t n = ReadAt(fd, run.buffer.data(), count, offset);
  if (n < 0 && errno == EBADF) {
    HostFd own;
    const HostWalk walk = OpenHostFile(HostOf(dosName), O_RDONLY | O_CLOEXEC, 0, own);
    if (!walk.Ok()) Fail(walk.err, "read", std::string(dosName));
    n = ReadAt(own.Get(), run.buffer.data(), count, offset);
  }
  if (n < 0) Fail(errno, "read", std::string(dosName));
  return std::span(run.buffer.data(), static_cast<std::size_t>(n));
}

std::optional<std::uint64_t> ParseBudget(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  std::uint64_t scale = 1;
  if (end != nullptr && *end != '\0') {
    switch (std::toupper(static_cast<unsigned char>(*end))) {
      case 'K':
        scale = 1024;
        break;
      case 'M':
        scale = 1024 * 1024;
        break;
      case 'G':
        scale = 1024ull * 1024 * 1024;
        break;
      default:
        return std::nullopt;
    }
  }
  return static_cast<std::uint64_t>(v) * scale;
}

// The bytes of the regular files in an open folder (a link to one counts its file) and,
// down to `depth` 2, in the folders below it (links to folders not followed); a folder
// that cannot be listed counts nothing. The walk goes through the folders' handles, and
// a failed allocation is a std::bad_alloc like any other (the C++ library's recursive
// listing ends the process when one fails in it).
std::uint64_t FolderBytes(int folder, int depth) {
  std::vector<std::string> names;
  (void)ListFolder(folder, names);
  std::uint64_t total = 0;
  for (const std::string& n : names) {
    if (depth == 0 && n == kHistoryFolder) continue;
    struct stat st {};
    if (Sys().fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= 3) continue;
      HostFd below(
          Sys().openat(folder, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
      if (below.IsOpen()) total += FolderBytes(below.Get(), depth + 1);
    } else if (S_ISLNK(st.st_mode) && Sys().fstatat(folder, n.c_str(), &st, 0) != 0) {
      continue;
    }
    if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

std::uint64_t BoardBytes(const fs::path& homeHost) {
  HostFd home(Sys().openat(AT_FDCWD, homeHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  return home.IsOpen() ? FolderBytes(home.Get(), 0) : 0;
}

std::uint64_t EntryBytes(int history, const std::string& name) {
  HostFd entry(
      Sys().openat(history, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!entry.IsOpen()) return 0;
  std::vector<std::string> names;
  (void)ListFolder(entry.Get(), names);
  std::uint64_t total = 0;
  for (const std::string& n : names) {
    struct stat st {};
    if (Sys().fstatat(entry.Get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  return total;
}

bool RemoveEntry(int history, const std::string& name) {
  HostFd entry(
      Sys().openat(history, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!entry.IsOpen()) return false;
  std::vector<std::string> names;
  if (!ListFolder(entry.Get(), names)) return false;
  for (const std::string& n : names) {
    if (Sys().unlinkat(entry.Get(), n.c_str(), 0) != 0 && errno != ENOENT) return false;
  }
  return Sys().unlinkat(history, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

// ---- the run ----

void BeginHistory(const HistoryStart& start) {
  Run& run = TheRun();
  if (run.begun) return;
  const DosNames& names = DosNames::Current();
  const fs::path homeHost = names.ToHost(start.homeDos, "open");
  const std::string homeDos = names.Expand(start.homeDos);
  struct statvfs vfs {};
  if (Sys().statvfs(homeHost.c_str(), &vfs) == 0) {
    const std::uint64_t free =
        static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    const std::uint64_t needed = start.neededBytes + kManifestRoom;
    if (free < needed) {
      throw RunRefused("Not enough room for the board's history in " + homeDos + "\\" +
                           std::string(kHistoryFolder) + ": " + Kilobytes(free) +
                           " free, this run needs " + Kilobytes(needed) +
                           "; nothing was changed. Free some room, or prune the history with "
                           "morvane history prune.",
                       dos_error::kDiskWrite);
    }
  }
  run = Run{};
  run.begun = true;
  run.start = start;
  run.homeHost = homeHost;
  run.homeDos = homeDos;
}

bool HistoryBegun() { return TheRun().begun; }

void DescribeHistory(std::string what) { TheRun().what.push_back(std::move(what)); }

std::string HistoryEntryFolder() {
  const Run& run = TheRun();
  return run.begun && run.number != 0 ? EntryDos(run) : std::string();
}

std::string HistoryFolder() {
  const Run& run = TheRun();
  return run.begun ? HistoryDos(run) : std::string();
}

namespace {

// Records of about a chunk make one piece of the work of HashRecords.
std::uint64_t RecordsPerPiece(std::uint64_t recordSize) {
  return std::max<std::uint64_t>(1, kChunk / recordSize);
}

// The hashes of `count` records of `recordSize` bytes of an open file from record
// `firstRecord` on, appended to `out`: many records by several threads at once, each
// taking pieces of about a chunk, as a file's hash is made; false with errno when a
// read fails or finds the file shorter.
bool HashRecords(int fd, std::uint64_t firstRecord, std::uint64_t count, std::uint64_t recordSize,
                 std::vector<std::uint64_t>& out) {
  const std::uint64_t base = firstRecord * recordSize;
  const std::uint64_t size = base + count * recordSize;
  const std::uint64_t perPiece = RecordsPerPiece(recordSize);
  const std::uint64_t pieces = (count + perPiece - 1) / perPiece;
  const std::uint64_t perRead = std::max<std::uint64_t>(1, kHashRead / recordSize) * recordSize;
  const std::size_t first = out.size();
  out.resize(first + static_cast<std::size_t>(count));
  std::atomic<std::uint64_t> next{0};
  std::atomic<int> failure{0};
  const auto work = [&](std::uint8_t* buffer) {
    for (;;) {
      const std::uint64_t piece = next.fetch_add(1);
      if (piece >= pieces || failure.load() != 0) return;
      const std::uint64_t from = base + piece * perPiece * recordSize;
      const std::uint64_t to = std::min(size, from + perPiece * recordSize);
      for (std::uint64_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min(perRead, to - at));
        const ssize_t n = ReadAt(fd, buffer, want, at);
        if (n != static_cast<ssize_t>(want)) {
          failure.store(n < 0 ? errno : EIO);
          return;
        }
        for (std::size_t r = 0; r < want; r += static_cast<std::size_t>(recordSize)) {
          Hasher h;
          h.Add(std::span(buffer + r, static_cast<std::size_t>(recordSize)));
          out[first + static_cast<std::size_t>((at - base + r) / recordSize)] = h.Value();
        }
        at += want;
      }
    }
  };
  RunOnThreads(pieces,
               static_cast<std::size_t>(std::min(perRead, std::max<std::uint64_t>(size - base, 1))),
               work);
  if (const int err = failure.load(); err != 0) {
    out.resize(first);
    errno = err;
    return false;
  }
  return true;
}

// `bytes` bytes of `v`, least significant first.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// RECHASH.DAT of the entry: for each file of records the run created or replaced, one
// block of the file's record (4 bytes), its record size (4), its size and hash after the
// run (8 each), the count of its records (8) and each record's hash (8 each), all least
// significant byte first. Written under another name as the records are hashed, a few
// pieces at a time (its memory does not grow with the file), and put in place of the
// one of an earlier seal; a failure is the run's, as one of the manifest.
void KeepRecordHashes(Run& run) {
  if (run.recordSizes.empty()) return;
  constexpr const char* kNew = "RECHASH.NEW";
  const std::string dos = EntryDos(run) + "\\" + std::string(kRecordHashesName);
  const int entry = run.entry.Get();
  HostFd side;
  // A failure leaves no RECHASH.NEW behind.
  const auto fail = [&](int err, std::string_view op, const std::string& name) {
    side = HostFd();
    (void)Sys().unlinkat(entry, kNew, 0);
    Fail(err, op, name);
  };
  const auto put = [&](const std::vector<std::uint8_t>& bytes) {
    if (!side.IsOpen()) {
      (void)Sys().unlinkat(entry, kNew, 0);
      side = HostFd(
          Sys().openat(entry, kNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660));
      if (!side.IsOpen()) Fail(errno, "create", dos);
      Adopt(side.Get(), entry);
    }
    if (const int err = WriteWhole(side.Get(), bytes); err != 0) fail(err, "write", dos);
  };
  std::vector<std::uint8_t> out;
  std::vector<std::uint64_t> hashes;
  for (const Record& r : run.records) {
    if (r.action != Action::kCreated && r.action != Action::kReplaced) continue;
    if (!r.after.exists || r.after.folder || r.after.size == 0) continue;
    HostFd fd;
    struct stat st {};
    const HostWalk walk =
        OpenHostFile(r.host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0, fd);
    if (!walk.Ok()) fail(walk.err, "read", r.dos);
    if (Sys().fstat(fd.Get(), &st) != 0) fail(errno, "read", r.dos);
    const auto it = run.recordSizes.find({st.st_dev, st.st_ino});
    if (it == run.recordSizes.end() || it->second == 0 || it->second > UINT32_MAX ||
        static_cast<std::uint64_t>(st.st_size) != r.after.size || r.after.size % it->second != 0) {
      continue;
    }
    const std::uint64_t recordSize = it->second;
    const std::uint64_t count = r.after.size / recordSize;
    out.clear();
    PutLe(out, static_cast<std::uint64_t>(r.index), 4);
    PutLe(out, recordSize, 4);
    PutLe(out, r.after.size, 8);
    PutLe(out, r.after.hash, 8);
    PutLe(out, count, 8);
    put(out);
    const std::uint64_t batch = RecordsPerPiece(recordSize) * kMostHashThreads;
    for (std::uint64_t from = 0; from < count; from += batch) {
      hashes.clear();
      if (!HashRecords(fd.Get(), from, std::min(batch, count - from), recordSize, hashes)) {
        fail(errno, "read", r.dos);
      }
      out.clear();
      for (const std::uint64_t h : hashes) PutLe(out, h, 8);
      put(out);
    }
  }
  if (!side.IsOpen()) return;
  if (SyncFd(side.Get()) != 0) fail(errno, "write", dos);
  if (Sys().close(side.Release()) != 0 && errno != EINTR) fail(errno, "close", dos);
  if (Sys().renameat(entry, kNew, entry, std::string(kRecordHashesName).c_str()) != 0) {
    fail(errno, "rename", dos);
  }
  if (const int err = SyncFolderFd(entry); err != 0) Fail(err, "write", dos);
}

// Writes the end of the entry: each file's state after the run, what the run did and
// how it ended; then the entry's files are on disk and closed.
void WriteEnd(Run& run, std::string_view how) {
  WriteRanges(run);
  std::string text;
  std::map<std::string, FileState> seen;
  const auto stateOf = [&](const Record& r, const std::string& host) {
    if (const auto it = seen.find(host); it != seen.end()) return it->second;
    FileState s;
    if (!StateOfPath(host, s)) Fail(errno, "read", r.action == Action::kMoved ? r.toDos : r.dos);
    seen[host] = s;
    return s;
  };
  for (Record& r : run.records) {
    if (!HasFileState(r.action) || run.notDone.contains(r.index)) continue;
    const std::string& host = r.action == Action::kMoved ? r.toHost : r.host;
    r.after = stateOf(r, host);
    text += "After " + std::to_string(r.index) + ": " + StateText(r.after) + "\r\n";
  }
  KeepRecordHashes(run);
  std::string what;
  for (const std::string& w : run.what) what += (what.empty() ? "" : "; ") + w;
  if (what.empty()) {
    std::map<Action, int> counts;
    for (const Record& r : run.records) {
      if (r.action != Action::kTemporary && !run.notDone.contains(r.index)) ++counts[r.action];
    }
    for (const auto& [action, n] : counts) {
      what +=
          (what.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(ActionWord(action));
    }
    if (counts.size() == 1 && counts.begin()->second == 1) {
      const auto only = std::find_if(run.records.begin(), run.records.end(), [](const Record& r) {
        return r.action != Action::kTemporary;
      });
      what = std::string(ActionWord(only->action)) + " " + only->dos;
    }
  }
  text += "What: " + Escape(what) + "\r\n";
  text += "Ended: " + LocalTime(std::time(nullptr)) + ", " + Escape(how) + "\r\n";
  AppendManifest(run, text, true);
  const std::string rangesDos = EntryDos(run) + "\\" + std::string(kRangesName);
  if (run.ranges.IsOpen()) {
    if (SyncFd(run.ranges.Get()) != 0) Fail(errno, "write", rangesDos);
    if (Sys().close(run.ranges.Release()) != 0 && errno != EINTR) Fail(errno, "close", rangesDos);
    run.unsynced = 0;
  }
  if (Sys().close(run.manifest.Release()) != 0 && errno != EINTR) {
    Fail(errno, "close", ManifestDos(run));
  }
  run.sealed = true;
}

}  // namespace

void SealHistory() {
  Run& run = TheRun();
  if (!run.begun || run.number == 0 || run.sealed) return;
  WriteEnd(run, "done");
}

HistoryEnd FinishHistory(std::string_view how) {
  Run& run = TheRun();
  if (!run.begun) return {};
  HistoryEnd end;
  try {
    if (run.number != 0) {
      end.undoLine = std::move(run.undoLine);
      // A sealed entry that the run did not change again is whole as it stands.
      if (!run.sealed || how != "done") {
        if (run.sealed) {
          run.sealed = false;
          ReopenManifest(run);
        }
        WriteEnd(run, how);
      }
      try {
        (void)PruneHistory(run.homeHost);
      } catch (...) {
        // A history that cannot be pruned now is pruned by the next run.
      }
    }
  } catch (const RunTimeError& e) {
    end.failure = e;
  } catch (const std::bad_alloc&) {
    end.failure = RunTimeError(dos_error::kInsufficientMemory, "allocate memory");
  } catch (const std::exception& e) {
    end.failure =
        RunTimeError(dos_error::kDiskWrite, "write " + ManifestDos(run), ManifestDos(run));
  }
  run = Run{};
  // The hashes made are the run's: another run (or an undo's check, in the same
  // process) hashes the files again.
  HashCache().clear();
  return end;
}

// ---- the hooks of the file service ----

namespace history_hooks {

void BeforeWrite(int fd, std::string_view dosName, std::uint64_t position,
                 std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> old,
                 bool oldKnown) {
  Run& run = TheRun();
  if (!run.begun || bytes.empty()) return;
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) Fail(errno, "write", std::string(dosName));
  if (run.own.contains({st.st_dev, st.st_ino})) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::size_t overlap =
      position >= size
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size - position));
  std::span<const std::uint8_t> before = old;
  if (overlap > 0 && (!oldKnown || before.size() < overlap)) {
    before = OldBytes(run, fd, dosName, position, overlap);
  }
  const std::size_t n = std::min(overlap, before.size());
  static std::vector<std::pair<std::size_t, std::size_t>> found;
  FindDifferences(before.data(), bytes.data(), n, found);
  // Bytes written as they were change nothing; bytes added at the end are cut off again
  // by the file's old size.
  const bool grows = position + bytes.size() > size;
  if (found.empty() && !grows) {
    Touch(run, st, position, bytes.size(), false);
    return;
  }
  const int index = ChangedRecord(run, fd, st, dosName);
  ++run.writes;
  for (const auto& [start, end] : found) {
    AddRange(run, index, position + start, before.subspan(start, end - start),
             bytes.subspan(start, end - start));
  }
  WriteRanges(run);
  Touch(run, st, position, bytes.size(), false);
}

void BeforeTruncate(int fd, std::string_view dosName, std::uint64_t position) {
  Run& run = TheRun();
  if (!run.begun) return;
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) Fail(errno, "truncate", std::string(dosName));
  if (run.own.contains({st.st_dev, st.st_ino})) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (position == size) return;
  const int index = ChangedRecord(run, fd, st, dosName);
  Touch(run, st, std::min(position, size), 0, true);
  ++run.writes;
  for (std::uint64_t at = position; at < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
    const auto old = OldBytes(run, fd, dosName, at, n);
    AddRange(run, index, at, old, {});
    WriteRanges(run);
    at += n;
  }
}

void BeforeCreate(std::string_view dosName, const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return;
  Record r;
  r.action = Action::kCreated;
  r.dos = FullDos(dosName);
  r.host = host.string();
  AddRecord(run, std::move(r), false);
}

void OwnFile(int fd) {
  Run& run = TheRun();
  if (!run.begun) return;
  struct stat st {};
  if (Sys().fstat(fd, &st) == 0) run.own.insert({st.st_dev, st.st_ino});
}

void BeforeEmpty(int fd, std::string_view dosName, const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return;
  struct stat st {};
  if (Sys().fstat(fd, &st) != 0) Fail(errno, "create", std::string(dosName));
  if (run.own.contains({st.st_dev, st.st_ino})) return;
  EnsureEntry(run);
  Record r;
  r.action = Action::kReplaced;
  r.dos = FullDos(dosName);
  r.host = host.string();
  r.kept = NextKept(run, dosName);
  if (const int err = CopyInto(fd, run.entry.Get(), r.kept, st.st_mode & 0770, r.before);
      err != 0) {
    Fail(err, "write", EntryDos(run) + "\\" + r.kept);
  }
  AddRecord(run, std::move(r), true);
  run.own.insert({st.st_dev, st.st_ino});
}

void BeforeReplace(int folder, const std::string& name, std::string_view dosName,
                   const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return;
  struct stat st {};
  if (Sys().fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) Fail(errno, "rename", std::string(dosName));
    BeforeCreate(dosName, host);
    return;
  }
  if (!S_ISREG(st.st_mode) || run.own.contains({st.st_dev, st.st_ino})) return;
  EnsureEntry(run);
  Record r;
  r.action = Action::kReplaced;
  r.dos = FullDos(dosName);
  r.host = host.string();
  r.kept = NextKept(run, dosName);
  HostFd old(Sys().openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0));
  if (!old.IsOpen()) Fail(errno, "read", std::string(dosName));
  const std::string keptDos = EntryDos(run) + "\\" + r.kept;
  // The replace detaches the old inode from its name: a second name keeps it whole.
  if (Sys().linkat(folder, name.c_str(), run.entry.Get(), r.kept.c_str(), 0) == 0) {
    if (!StateOfFd(old.Get(), r.before)) Fail(errno, "read", std::string(dosName));
    if (const int err = SyncFolderFd(run.entry.Get()); err != 0) Fail(err, "write", keptDos);
  } else {
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) {
      Fail(errno, "write", keptDos);
    }
    if (const int err = CopyInto(old.Get(), run.entry.Get(), r.kept, st.st_mode & 0770, r.before);
        err != 0) {
      Fail(err, "write", keptDos);
    }
  }
  AddRecord(run, std::move(r), true);
}

void MoveNotDone() {
  Run& run = TheRun();
  if (!run.begun || run.records.empty() || run.records.back().action != Action::kMoved) return;
  if (run.sealed) {
    ReopenManifest(run);
    run.sealed = false;
  }
  const int index = run.records.back().index;
  AppendManifest(run, std::string(kNotDone) + std::to_string(index) + "\r\n", true);
  run.notDone.insert(index);
}

void BeforeMove(std::string_view fromDos, const fs::path& fromHost, std::string_view toDos,
                const fs::path& toHost) {
  Run& run = TheRun();
  if (!run.begun) return;
  Record r;
  r.action = Action::kMoved;
  r.dos = FullDos(fromDos);
  r.host = fromHost.string();
  r.toDos = FullDos(toDos);
  r.toHost = toHost.string();
  if (!StateOfPath(fromHost, r.before)) Fail(errno, "rename", std::string(fromDos));
  AddRecord(run, std::move(r), true);
}

bool EraseInto(int folder, const std::string& name, std::string_view dosName,
               const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return false;
  struct stat st {};
  if (Sys().fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  EnsureEntry(run);
  Record r;
  r.action = Action::kErased;
  r.dos = FullDos(dosName);
  r.host = host.string();
  r.kept = NextKept(run, dosName);
  const std::string keptDos = EntryDos(run) + "\\" + r.kept;
  {
    HostFd old(
        Sys().openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0));
    if (!old.IsOpen() || !StateOfFd(old.Get(), r.before))
      Fail(errno, "erase", std::string(dosName));
  }
  const std::string kept = r.kept;
  AddRecord(run, std::move(r), true);
  if (Sys().renameat(folder, name.c_str(), run.entry.Get(), kept.c_str()) == 0) {
    if (const int err = SyncFolderFd(run.entry.Get()); err != 0) Fail(err, "write", keptDos);
    return true;
  }
  if (errno != EXDEV) Fail(errno, "erase", std::string(dosName));
  HostFd old(Sys().openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0));
  FileState copied;
  if (!old.IsOpen()) Fail(errno, "erase", std::string(dosName));
  if (const int err = CopyInto(old.Get(), run.entry.Get(), kept, st.st_mode & 0770, copied);
      err != 0) {
    Fail(err, "write", keptDos);
  }
  if (Sys().unlinkat(folder, name.c_str(), 0) != 0) Fail(errno, "erase", std::string(dosName));
  return true;
}

void BeforeTemporary(std::string_view dosName, const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return;
  Record r;
  r.action = Action::kTemporary;
  r.dos = FullDos(dosName);
  r.host = host.string();
  // A temporary file alone is no change of the board: it waits for the entry.
  if (run.number == 0) {
    run.temporaries.push_back(std::move(r));
  } else {
    AddRecord(run, std::move(r), false);
  }
}

void BeforeFolderMade(std::string_view dosName, const fs::path& host) {
  Run& run = TheRun();
  if (!run.begun) return;
  // A folder that is there already, or whose parent is not, is not made (the make
  // fails): nothing to take back. One that cannot be looked at is not made unrecorded.
  const HostWalk walk = WalkHostPath(host, LastLink::kKeep);
  if (!walk.Ok()) {
    if (walk.err == ENOENT || walk.err == ENOTDIR) return;
    Fail(walk.err, "mkdir", std::string(dosName));
  }
  struct stat st {};
  if (Sys().fstatat(walk.folder.Get(), walk.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
  if (errno != ENOENT) Fail(errno, "mkdir", std::string(dosName));
  Record r;
  r.action = Action::kFolderMade;
  r.dos = FullDos(dosName);
  r.host = host.string();
  AddRecord(run, std::move(r), false);
}

void BeforeSync() {
  Run& run = TheRun();
  if (!run.begun || run.number == 0) return;
  WriteRanges(run);
  if (run.ranges.IsOpen() && run.unsynced > 0) {
    if (SyncFd(run.ranges.Get()) != 0) Fail(errno, "write", EntryDos(run) + "\\RANGES.DAT");
    run.unsynced = 0;
  }
  if (run.manifest.IsOpen() && SyncFd(run.manifest.Get()) != 0) {
    Fail(errno, "write", ManifestDos(run));
  }
}

void RecordSize(int fd, std::uint64_t recordSize) {
  Run& run = TheRun();
  struct stat st {};
  if (!run.begun || recordSize == 0 || Sys().fstat(fd, &st) != 0) return;
  run.recordSizes[{st.st_dev, st.st_ino}] = recordSize;
}

}  // namespace history_hooks

// ---- reading the history ----

namespace {

struct ParsedEntry {
  int number = 0;
  std::map<std::string, std::string> head;
  std::vector<Record> records;
  bool ended = false;
  std::string how;
  std::string what;
};

ParsedEntry ParseManifest(int number, const std::string& text) {
  ParsedEntry e;
  e.number = number;
  std::size_t start = 0;
  Record* current = nullptr;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("  ") && current != nullptr) {
      const std::string body = line.substr(2);
      const std::size_t colon = body.find(": ");
      if (colon == std::string::npos) continue;
      const std::string key = body.substr(0, colon);
      const std::string value = body.substr(colon + 2);
      if (key == "Host") current->host = Unescape(value);
      if (key == "To") current->toDos = Unescape(value);
      if (key == "To host") current->toHost = Unescape(value);
      if (key == "Before") {
        current->beforeWhole = ReadState(value, current->before);
      }
      if (key == "Kept") current->kept = value;
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (line.starts_with("File ") && colon != std::string::npos) {
      Record r;
      r.index = std::atoi(line.c_str() + 5);
      std::string rest = line.substr(colon + 2);
      for (const auto& [action, word] : kActionWords) {
        if (rest.starts_with(std::string(word) + " ")) {
          r.action = action;
          r.dos = Unescape(rest.substr(word.size() + 1));
          break;
        }
      }
      e.records.push_back(std::move(r));
      current = &e.records.back();
      continue;
    }
    current = nullptr;
    if (line.starts_with(kNotDone)) {
      const int index = std::atoi(line.c_str() + kNotDone.size());
      std::erase_if(e.records, [index](const Record& r) { return r.index == index; });
      continue;
    }
    if (line.starts_with("After ") && colon != std::string::npos) {
      const int index = std::atoi(line.c_str() + 6);
      for (Record& r : e.records) {
        if (r.index == index) {
          (void)ReadState(line.substr(colon + 2), r.after);
          r.afterKnown = true;
        }
      }
      continue;
    }
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const std::string value = Unescape(line.substr(colon + 2));
    if (key == "Ended") {
      e.ended = true;
      const std::size_t comma = value.find(", ");
      e.how = comma == std::string::npos ? value : value.substr(comma + 2);
    } else if (key == "What") {
      e.what = value;
    }
    e.head[key] = value;
  }
  // A record whose append failed part way is not whole: it was written before its
  // change, and the failure stopped the run before that change was made.
  std::erase_if(e.records, [](const Record& r) {
    const bool hasBefore = r.action != Action::kCreated && r.action != Action::kFolderMade &&
                           r.action != Action::kTemporary;
    return r.host.empty() || (hasBefore && !r.beforeWhole);
  });
  return e;
}

struct OpenedHistory {
  HostFd history;
  std::string dos;
};

OpenedHistory OpenForReading(const fs::path& homeHost) {
  OpenedHistory h;
  h.dos = DosNameOfHostPath((homeHost / std::string(kHistoryFolder)).string());
  h.history = OpenHistory(homeHost, h.dos, false);
  return h;
}

std::optional<ParsedEntry> ReadEntry(int history, const std::string& historyDos, int number,
                                     std::string* rawText = nullptr) {
  const std::string name = EntryName(number);
  HostFd entry(
      Sys().openat(history, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!entry.IsOpen()) {
    if (errno == ENOENT) return std::nullopt;
    Fail(errno == ELOOP || errno == ENOTDIR ? EACCES : errno, "open", historyDos + "\\" + name);
  }
  const std::string manifestDos = historyDos + "\\" + name + "\\" + std::string(kManifestName);
  HostFd manifest = OpenInEntry(entry.Get(), kManifestName, O_RDONLY, manifestDos);
  if (!manifest.IsOpen()) return std::nullopt;
  std::string text;
  if (!ReadWhole(manifest.Get(), text)) Fail(errno, "read", manifestDos);
  if (rawText != nullptr) *rawText = text;
  return ParseManifest(number, text);
}

}  // namespace

std::vector<HistoryEntryInfo> ListHistory(const fs::path& homeHost) {
  OpenedHistory h = OpenForReading(homeHost);
  std::vector<HistoryEntryInfo> list;
  if (!h.history.IsOpen()) return list;
  std::vector<int> numbers = EntryNumbers(h.history.Get(), h.dos);
  std::reverse(numbers.begin(), numbers.end());
  for (const int n : numbers) {
    const auto e = ReadEntry(h.history.Get(), h.dos, n);
    HistoryEntryInfo info;
    info.number = n;
    info.keptBytes = EntryBytes(h.history.Get(), EntryName(n));
    if (e) {
      info.started = e->head.count("Started") ? e->head.at("Started") : "";
      info.program = e->head.count("Program") ? e->head.at("Program") : "";
      info.what = e->what;
      info.ended = e->ended;
      info.how = e->how;
      if (!e->ended && info.what.empty()) {
        info.what = std::to_string(e->records.size()) + " file(s) touched before the run ended";
      }
    }
    list.push_back(std::move(info));
  }
  return list;
}

std::optional<std::string> HistoryManifest(const fs::path& homeHost, int number) {
  OpenedHistory h = OpenForReading(homeHost);
  if (!h.history.IsOpen()) return std::nullopt;
  std::string text;
  if (!ReadEntry(h.history.Get(), h.dos, number, &text)) return std::nullopt;
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

std::vector<int> PruneHistory(const fs::path& homeHost, std::optional<int> keep) {
  OpenedHistory h = OpenForReading(homeHost);
  std::vector<int> removed;
  if (!h.history.IsOpen()) return removed;
  const std::vector<int> numbers = EntryNumbers(h.history.Get(), h.dos);
  if (numbers.size() <= 1) return removed;
  std::uint64_t budget = 0;
  if (!keep) {
    if (const auto set = ParseBudget(std::getenv("MORVANE_HISTORY_BUDGET"))) {
      budget = *set;
    } else {
      budget = std::max(kMinimumBudget, 2 * BoardBytes(homeHost));
    }
  }
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const int n : numbers) {
    sizes.push_back(EntryBytes(h.history.Get(), EntryName(n)));
    total += sizes.back();
  }
  std::size_t left = numbers.size();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    const bool over = keep ? left > static_cast<std::size_t>(std::max(*keep, 1)) : total > budget;
    if (!over) break;
    if (!RemoveEntry(h.history.Get(), EntryName(numbers[i]))) {
      Fail(errno, "erase", h.dos + "\\" + EntryName(numbers[i]));
    }
    removed.push_back(numbers[i]);
    total -= sizes[i];
    --left;
  }
  if (!removed.empty()) (void)SyncFolderFd(h.history.Get());
  return removed;
}

// ---- undo ----

namespace {

// A changed range of RANGES.DAT; its bytes are those of the entry's copy of the file.
struct Range {
  std::uint64_t writeKey = 0;  // the entry's number and the write's, as one
  std::uint64_t sequence = 0;  // the entry's number and the range's place in it
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> old;
  std::span<const std::uint8_t> now;
};

// Reads RANGES.DAT of an entry whole into `text`, and gives its ranges by file record.
std::map<int, std::vector<Range>> ReadRanges(int entry, int number, const std::string& dos,
                                             std::vector<std::uint8_t>& text) {
  std::map<int, std::vector<Range>> ranges;
  HostFd fd = OpenInEntry(entry, kRangesName, O_RDONLY, dos);
  if (!fd.IsOpen()) return ranges;
  struct stat st {};
  if (Sys().fstat(fd.Get(), &st) != 0) Fail(errno, "read", dos);
  text.resize(static_cast<std::size_t>(st.st_size));
  const ssize_t got = ReadAt(fd.Get(), text.data(), text.size(), 0);
  if (got < 0) Fail(errno, "read", dos);
  text.resize(static_cast<std::size_t>(got));
  const std::uint8_t* p = text.data();
  std::size_t at = 0;
  std::uint32_t order = 0;
  const auto get = [&](int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(p[at + static_cast<std::size_t>(i)]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  };
  while (at + 24 <= text.size()) {
    const auto file = static_cast<int>(get(4));
    const auto write = static_cast<std::uint32_t>(get(4));
    const auto oldLength = static_cast<std::size_t>(get(4));
    const auto newLength = static_cast<std::size_t>(get(4));
    Range r;
    r.writeKey = (static_cast<std::uint64_t>(number) << 32) | write;
    r.offset = get(8);
    // A record cut by a kill before its write is complete protects nothing yet.
    if (at + oldLength + newLength > text.size()) break;
    r.old = std::span(p + at, oldLength);
    at += oldLength;
    r.now = std::span(p + at, newLength);
    at += newLength;
    r.sequence = (static_cast<std::uint64_t>(number) << 32) | order++;
    ranges[file].push_back(std::move(r));
  }
  return ranges;
}

struct LoadedEntry {
  ParsedEntry parsed;
  HostFd folder;
  std::string dos;
  std::vector<std::uint8_t> rangesText;  // what the ranges' bytes are kept in
  std::map<int, std::vector<Range>> ranges;
};

std::string DosOfHost(const std::string& host, const std::string& recorded) {
  try {
    return DosNameOfHostPath(host);
  } catch (const std::exception&) {
    return recorded;
  }
}

std::vector<LoadedEntry> LoadEntries(const fs::path& homeHost, const std::vector<int>& numbers) {
  OpenedHistory h = OpenForReading(homeHost);
  std::vector<LoadedEntry> loaded;
  for (const int n : numbers) {
    LoadedEntry e;
    e.dos = h.dos + "\\" + EntryName(n);
    e.folder = HostFd(Sys().openat(h.history.Get(), EntryName(n).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!e.folder.IsOpen())
      Fail(errno == ELOOP || errno == ENOTDIR ? EACCES : errno, "open", e.dos);
    auto parsed = ReadEntry(h.history.Get(), h.dos, n);
    if (!parsed) Fail(ENOENT, "open", e.dos + "\\" + std::string(kManifestName));
    e.parsed = std::move(*parsed);
    // A board copied or moved elsewhere (or seen through another drive mapping) is the
    // same board: its files are found from its home as it is now, or else by their DOS
    // names.
    const std::string recordedHome =
        e.parsed.head.count("Home host") ? e.parsed.head.at("Home host") : std::string();
    const auto locate = [&](std::string& host, const std::string& dos) {
      if (!recordedHome.empty() && host.starts_with(recordedHome + "/")) {
        host = (homeHost / host.substr(recordedHome.size() + 1)).string();
      } else if (!dos.empty()) {
        try {
          host = DosNames::Current().ToHost(dos).string();
        } catch (const RunTimeError&) {
          // An unmapped drive: the host path as recorded.
        }
      }
    };
    for (Record& r : e.parsed.records) {
      if (r.action == Action::kTemporary) {
        // Named by the file it stood in for: its own name in that file's folder.
        const std::string name = fs::path(r.host).filename().string();
        std::string beside = r.host;
        locate(beside, r.dos);
        r.host = (fs::path(beside).parent_path() / name).string();
        continue;
      }
      locate(r.host, r.dos);
      if (r.action == Action::kMoved) locate(r.toHost, r.toDos);
    }
    e.ranges = ReadRanges(e.folder.Get(), n, e.dos + "\\" + std::string(kRangesName), e.rangesText);
    loaded.push_back(std::move(e));
  }
  return loaded;
}

std::string StepText(const LoadedEntry& e, const Record& r) {
  const std::string head = "entry " + std::to_string(e.parsed.number) + ": ";
  switch (r.action) {
    case Action::kChanged: {
      const auto it = e.ranges.find(r.index);
      const std::size_t n = it == e.ranges.end() ? 0 : it->second.size();
      return head + r.dos + ": " + std::to_string(n) + " changed range(s) put back, " +
             std::to_string(r.before.size) + " bytes";
    }
    case Action::kReplaced:
      return head + r.dos + ": put back as it was (" + r.kept + ", " +
             std::to_string(r.before.size) + " bytes)";
    case Action::kCreated:
      return head + r.dos + ": taken away (made by the run; kept in the undo's entry)";
    case Action::kMoved:
      return head + r.toDos + ": moved back to " + r.dos;
    case Action::kErased:
      return head + r.dos + ": put back (erased by the run, " + r.kept + ")";
    case Action::kFolderMade:
      return head + "folder " + r.dos + ": taken away when empty";
    case Action::kFolderRemoved:
      return head + "folder " + r.dos + ": made again";
    case Action::kTemporary:
      return head + r.host + ": taken away if the run left it";
  }
  return head;
}

// Old bytes put back over a file changed in place (by one entry or several), a window
// of about a block at a time. A window holds whole writes of the programs (every range
// of each write it touches, and of each write that overlaps those), so that what a
// program wrote as one piece (a whole record) goes back as one; within a window the
// ranges go back newest first, so the oldest bytes stay.
void PutRangesBack(DosFile& file, std::vector<Range> ranges) {
  if (ranges.empty()) return;
  // The span of each write, and the clusters of overlapping spans.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> spans;
  for (const Range& r : ranges) {
    const std::uint64_t end = r.offset + std::max<std::uint64_t>(r.old.size(), 1);
    auto [it, fresh] = spans.try_emplace(r.writeKey, r.offset, end);
    if (!fresh) {
      it->second.first = std::min(it->second.first, r.offset);
      it->second.second = std::max(it->second.second, end);
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> clusters;
  for (const auto& [key, span] : spans) clusters.push_back(span);
  std::sort(clusters.begin(), clusters.end());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
  for (const auto& [from, to] : clusters) {
    if (!windows.empty() &&
        (from < windows.back().second || windows.back().second - windows.back().first < kBlock)) {
      windows.back().second = std::max(windows.back().second, to);
    } else {
      windows.emplace_back(from, to);
    }
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& a, const Range& b) { return a.offset < b.offset; });
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> old;
  std::size_t i = 0;
  for (const auto& [from, to] : windows) {
    std::vector<const Range*> in;
    std::uint64_t last = to;
    for (; i < ranges.size() && ranges[i].offset < to; ++i) {
      in.push_back(&ranges[i]);
      last = std::max(last, ranges[i].offset + ranges[i].old.size());
    }
    if (in.empty()) continue;
    // The window as the file holds it is the write's copy for its own undo, and what
    // the run's entry compares the bytes put back with: it is read once.
    old.resize(static_cast<std::size_t>(last - from));
    file.Seek(from);
    old.resize(file.ReadSome(old));
    bytes.assign(static_cast<std::size_t>(last - from), 0);
    std::copy(old.begin(), old.end(), bytes.begin());
    std::sort(in.begin(), in.end(),
              [](const Range* a, const Range* b) { return a->sequence > b->sequence; });
    for (const Range* r : in) {
      std::copy(r->old.begin(), r->old.end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(r->offset - from));
    }
    file.Seek(from);
    file.WriteOver(bytes, old);
  }
}

// The block of RECHASH.DAT of an entry for the file of its record `index`.
struct RecordBlock {
  std::uint64_t recordSize = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t fileHash = 0;
  std::vector<std::uint64_t> hashes;
};

std::uint64_t LeAt(const std::string& text, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<std::uint64_t>(
             static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]))
         << (8 * i);
  }
  return v;
}

// Nothing where the entry has no RECHASH.DAT, or no whole block for the file.
std::optional<RecordBlock> ReadRecordBlock(const LoadedEntry& e, int index) {
  const std::string dos = e.dos + "\\" + std::string(kRecordHashesName);
  HostFd side = OpenInEntry(e.folder.Get(), kRecordHashesName, O_RDONLY, dos);
  std::string text;
  if (!side.IsOpen() || !ReadWhole(side.Get(), text)) return std::nullopt;
  for (std::size_t at = 0; at + 32 <= text.size();) {
    const std::uint64_t n = LeAt(text, at + 24, 8);
    if (n > (text.size() - at - 32) / 8) return std::nullopt;  // cut short
    if (LeAt(text, at, 4) == static_cast<std::uint64_t>(index)) {
      RecordBlock block{LeAt(text, at + 4, 4), LeAt(text, at + 8, 8), LeAt(text, at + 16, 8), {}};
      if (block.recordSize == 0 || n * block.recordSize != block.fileSize) return std::nullopt;
      block.hashes.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t k = 0; k < n; ++k) {
        block.hashes.push_back(LeAt(text, at + 32 + static_cast<std::size_t>(k) * 8, 8));
      }
      return block;
    }
    at += 32 + static_cast<std::size_t>(n) * 8;
  }
  return std::nullopt;
}

// Makes the file of record `r` anew at its own host name from a kept file: written
// under a temporary name beside it, synced, renamed into place; the run's entry (the
// undo's) records it as made.
void RestoreNew(int kept, const struct stat& st, const Record& r, const std::string& dos,
                const std::string& keptDos, Secrecy secrecy, std::uint64_t recordSize) {
  HostWalk walk = WalkHostPath(r.host, LastLink::kKeep);
  if (!walk.Ok()) Fail(walk.err, "create", dos);
  history_hooks::BeforeCreate(dos, r.host);
  const std::string temp = "." + walk.name + ".undo.part";
  (void)Sys().unlinkat(walk.folder.Get(), temp.c_str(), 0);
  HostFd to(Sys().openat(walk.folder.Get(), temp.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to.IsOpen()) Fail(errno, "create", dos);
  const auto fail = [&](int err, std::string_view op, const std::string& name) {
    (void)Sys().unlinkat(walk.folder.Get(), temp.c_str(), 0);
    Fail(err, op, name);
  };
  Adopt(to.Get(), walk.folder.Get());
  history_hooks::OwnFile(to.Get());
  history_hooks::RecordSize(to.Get(), recordSize);
  std::vector<std::uint8_t> buffer(kBlock);
  for (std::uint64_t at = 0;;) {
    const ssize_t n = ReadAt(kept, buffer.data(), buffer.size(), at);
    if (n < 0) fail(errno, "read", keptDos);
    if (n == 0) break;
    if (const int err = WriteWhole(to.Get(), std::span(buffer.data(), static_cast<std::size_t>(n)));
        err != 0) {
      fail(err, "write", dos);
    }
    at += static_cast<std::uint64_t>(n);
  }
  const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  mode_t mode = st.st_mode & 07777;
  if (secrecy == Secrecy::kSecret) mode &= ~static_cast<mode_t>(S_IRWXO);
  if (Sys().fchmod(to.Get(), mode) != 0) fail(errno, "write", dos);
  (void)::futimens(to.Get(), times);
  if (SyncFd(to.Get()) != 0) fail(errno, "write", dos);
  if (Sys().close(to.Release()) != 0 && errno != EINTR) fail(errno, "close", dos);
  if (Sys().renameat(walk.folder.Get(), temp.c_str(), walk.folder.Get(), walk.name.c_str()) != 0) {
    fail(errno, "rename", dos);
  }
  DosNames::Current().ForgetAll();
  if (const int err = SyncFolder(walk.folder.Get()); err != 0) Fail(err, "write", dos);
}

// Copies a kept file of an entry into place at `dos` (replacing what is there). A file
// of records the entry's run wrote whole holds records of that size before it too: the
// undo's entry keeps the hashes of the records it puts back.
void PutKeptBack(const LoadedEntry& e, const Record& r, const std::string& dos, Secrecy secrecy) {
  const std::string keptDos = e.dos + "\\" + r.kept;
  const auto block = ReadRecordBlock(e, r.index);
  const std::uint64_t recordSize = block ? block->recordSize : 0;
  HostFd kept = OpenInEntry(e.folder.Get(), r.kept, O_RDONLY, keptDos);
  if (!kept.IsOpen()) Fail(ENOENT, "open", keptDos);
  struct stat st {};
  if (Sys().fstat(kept.Get(), &st) != 0) Fail(errno, "read", keptDos);
  FileState now;
  if (!StateOfPath(r.host, now)) Fail(errno, "open", dos);
  // A file that is not there comes back under its own name, letter case and all (a
  // DOS name would make a new one upper case).
  if (!now.exists) {
    RestoreNew(kept.Get(), st, r, dos, keptDos, secrecy, recordSize);
    return;
  }
  auto pending =
      PendingFile::TryCreate(dos, secrecy, static_cast<std::uint32_t>(st.st_mode & 07777));
  if (!pending) throw RunTimeError(pending.error(), "create " + dos, dos);
  if (recordSize != 0) pending->File().SetRecordSize(recordSize);
  std::vector<std::uint8_t> buffer(kBlock);
  std::uint64_t at = 0;
  for (;;) {
    const ssize_t n = ReadAt(kept.Get(), buffer.data(), buffer.size(), at);
    if (n < 0) Fail(errno, "read", keptDos);
    if (n == 0) break;
    pending->File().WriteAll(std::span(buffer.data(), static_cast<std::size_t>(n)));
    at += static_cast<std::uint64_t>(n);
  }
  FileTime time;
  time.stamp = st.st_mtim;
  pending->File().SetTime(time);
  pending->Commit();
}

// A moved file or folder renamed back to its own host name, letter case and all (a DOS
// name that is not there would be upper case); the run's entry records the move. On
// another file system the file service's rename says why it cannot.
void MoveBack(const Record& r, const std::string& toDos, const std::string& dos) {
  const HostWalk from = WalkHostPath(r.toHost, LastLink::kKeep);
  const HostWalk to = WalkHostPath(r.host, LastLink::kKeep);
  if (!from.Ok()) Fail(from.err, "rename", toDos);
  if (!to.Ok()) Fail(to.err, "rename", dos);
  struct stat there {};
  if (Sys().fstatat(to.folder.Get(), to.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    Fail(EEXIST, "rename", dos);  // never over a file that is there
  }
  history_hooks::BeforeMove(toDos, r.toHost, dos, r.host);
  if (Sys().renameat(from.folder.Get(), from.name.c_str(), to.folder.Get(), to.name.c_str()) != 0) {
    const int err = errno;
    if (err != EXDEV) Fail(err, "rename", toDos);
    if (const Status moved = RenameFile(toDos, dos); !moved) {
      throw RunTimeError(moved.error(), "rename " + toDos, toDos);
    }
  }
  DosNames::Current().ForgetAll();
  if (const int err = SyncFolder(to.folder.Get()); err != 0) Fail(err, "write", dos);
  if (const int err = SyncFolder(from.folder.Get()); err != 0) Fail(err, "write", toDos);
}

void RemoveFolderIfEmpty(const Record& r, std::vector<std::string>& left) {
  HostWalk walk = WalkHostPath(r.host, LastLink::kKeep);
  if (!walk.Ok()) return;
  Run& run = TheRun();
  if (run.begun) {
    Record removed;
    removed.action = Action::kFolderRemoved;
    removed.dos = r.dos;
    removed.host = r.host;
    removed.before.exists = true;
    removed.before.folder = true;
    AddRecord(run, std::move(removed), false);
  }
  // A data folder the run made holds the board lock's file too, which no run keeps:
  // it goes with the folder.
  if (HostFd folder(Sys().openat(walk.folder.Get(), walk.name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
      folder.IsOpen()) {
    std::vector<std::string> names;
    if (ListFolder(folder.Get(), names) && names.size() == 1 &&
        names.front() == std::string(kLockFileName)) {
      (void)Sys().unlinkat(folder.Get(), names.front().c_str(), 0);
    }
  }
  if (Sys().unlinkat(walk.folder.Get(), walk.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    left.push_back(r.dos + ": folder left in place (" + std::strerror(errno) + ")");
  }
  DosNames::Current().ForgetAll();
}

// The records of the file at `path` that differ from those the entry's run left in it,
// as byte ranges (a record that is there only now, or only then, differs too), and the
// size of its records; nothing where the entry keeps no hash of its records (an entry of
// an earlier build, a file of no records, one the run did not write whole) or keeps them
// for another state of the file than the one its manifest gives.
std::vector<std::pair<std::uint64_t, std::uint64_t>> DifferingRecords(const LoadedEntry& e,
                                                                      const Record& r,
                                                                      const std::string& path,
                                                                      const FileState& then,
                                                                      std::uint64_t& recordSize) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> differ;
  // The block of the file, as the manifest's state after the run gives it.
  const auto block = ReadRecordBlock(e, r.index);
  if (!block || block->fileSize != then.size || block->fileHash != then.hash ||
      then.kind != HashKind::kChunked) {
    return differ;
  }
  recordSize = block->recordSize;
  const std::uint64_t count = block->hashes.size();
  HostFd fd;
  std::vector<std::uint64_t> now;
  struct stat st {};
  if (!OpenHostFile(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0, fd).Ok() ||
      Sys().fstat(fd.Get(), &st) != 0) {
    recordSize = 0;
    return differ;
  }
  const auto nowSize = static_cast<std::uint64_t>(st.st_size);
  if (!HashRecords(fd.Get(), 0, nowSize / recordSize, recordSize, now)) {
    recordSize = 0;
    return differ;
  }
  // A part of a record at the end is a record that differs.
  const std::uint64_t records =
      std::max<std::uint64_t>(count, (nowSize + recordSize - 1) / recordSize);
  for (std::uint64_t k = 0; k < records; ++k) {
    const bool same =
        k < count && k < now.size() &&
        now[static_cast<std::size_t>(k)] == block->hashes[static_cast<std::size_t>(k)];
    if (!same) differ.emplace_back(k * recordSize, recordSize);
  }
  return differ;
}

}  // namespace

UndoPlan PlanUndo(const fs::path& homeHost, int number) {
  OpenedHistory h = OpenForReading(homeHost);
  UndoPlan plan;
  std::vector<int> numbers;
  if (h.history.IsOpen()) numbers = EntryNumbers(h.history.Get(), h.dos);
  if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
    std::string kept = numbers.empty() ? "the board has no history"
                                       : "entries " + std::to_string(numbers.front()) + " to " +
                                             std::to_string(numbers.back()) + " are kept";
    throw RunRefused(
        "morvane: history entry " + std::to_string(number) + " is not kept (" + kept + ")", 1);
  }
  for (auto it = numbers.rbegin(); it != numbers.rend() && *it >= number; ++it)
    plan.entries.push_back(*it);
  std::vector<LoadedEntry> loaded = LoadEntries(homeHost, plan.entries);
  // Each file as the newest entry that touched it left it.
  std::set<std::string> checked;
  for (const LoadedEntry& e : loaded) {
    for (auto r = e.parsed.records.rbegin(); r != e.parsed.records.rend(); ++r) {
      plan.steps.push_back(StepText(e, *r));
      if (!HasFileState(r->action)) continue;
      std::vector<std::pair<std::string, FileState>> expect;
      const std::string& host = r->action == Action::kMoved ? r->toHost : r->host;
      expect.emplace_back(host, r->after);
      if (r->action == Action::kMoved) expect.emplace_back(r->host, FileState{});
      for (const auto& [path, state] : expect) {
        if (!checked.insert(path).second) continue;
        if (!r->afterKnown) continue;  // a run killed before its end: nothing to check
        FileState now;
        if (!StateOfPath(path, now, state.kind)) Fail(errno, "read", DosOfHost(path, r->dos));
        if (SameBytes(now, state)) continue;
        UndoConflict c;
        c.dosName = path == r->host ? r->dos : r->toDos;
        const std::string since = " since entry " + std::to_string(e.parsed.number);
        if (!now.exists) {
          c.what = "gone" + since;
        } else if (!state.exists) {
          c.what = "made again" + since;
        } else {
          c.what = "changed" + since + ": " + std::to_string(now.size) + " bytes now, " +
                   std::to_string(state.size) + " then";
        }
        if (r->action == Action::kChanged && now.exists) {
          const auto it = e.ranges.find(r->index);
          HostFd fd;
          if (it != e.ranges.end() &&
              OpenHostFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd).Ok()) {
            std::vector<std::uint8_t> bytes;
            for (const Range& range : it->second) {
              bytes.resize(range.now.size());
              const ssize_t n = ReadAt(fd.Get(), bytes.data(), bytes.size(), range.offset);
              if (n != static_cast<ssize_t>(bytes.size()) ||
                  !std::equal(bytes.begin(), bytes.end(), range.now.begin())) {
                c.changedRanges.emplace_back(range.offset, range.now.size());
              }
            }
          }
        }
        if (r->action != Action::kChanged && now.exists && state.exists) {
          c.changedRanges = DifferingRecords(e, *r, path, state, c.recordSize);
        }
        plan.conflicts.push_back(std::move(c));
      }
    }
  }
  return plan;
}

std::vector<std::string> CarryOutUndo(const fs::path& homeHost, const UndoPlan& plan,
                                      SecrecyOfFile secrecyOf) {
  std::vector<LoadedEntry> loaded = LoadEntries(homeHost, plan.entries);
  std::vector<std::string> left;
  // A file that the entries only changed in place goes back in one pass over it, from
  // its bytes now straight to those before the oldest entry: every record on the way
  // is one or the other, never one of an entry in between.
  std::map<std::string, bool> onlyChanged;
  for (const LoadedEntry& e : loaded) {
    for (const Record& r : e.parsed.records) {
      auto [it, fresh] = onlyChanged.try_emplace(r.host, r.action == Action::kChanged);
      if (!fresh) it->second = it->second && r.action == Action::kChanged;
      if (r.action == Action::kMoved) onlyChanged[r.toHost] = false;
    }
  }
  std::set<std::string> putBack;
  for (const LoadedEntry& e : loaded) {
    for (auto r = e.parsed.records.rbegin(); r != e.parsed.records.rend(); ++r) {
      const std::string dos = DosOfHost(r->host, r->dos);
      const Secrecy secrecy =
          secrecyOf ? secrecyOf(fs::path(r->host).filename().string()) : Secrecy::kPlain;
      FileState now;
      switch (r->action) {
        case Action::kChanged: {
          if (!putBack.insert(r->host).second) break;  // with the newest entry's
          auto file = DosFile::TryOpen(dos, OpenMode::kReadWrite, secrecy);
          if (!file && !IsNotThere(file.error())) {
            throw RunTimeError(file.error(), "open " + dos, dos);
          }
          if (!file) {
            left.push_back(r->dos + ": not there to be put back (error " +
                           std::to_string(file.error()) + ")");
            break;
          }
          std::vector<Range> ranges;
          const Record* oldest = &*r;
          const auto gather = [&](const LoadedEntry& from, const Record& record) {
            if (const auto it = from.ranges.find(record.index); it != from.ranges.end()) {
              ranges.insert(ranges.end(), it->second.begin(), it->second.end());
            }
          };
          if (onlyChanged[r->host]) {
            for (const LoadedEntry& other : loaded) {
              for (const Record& record : other.parsed.records) {
                if (record.host != r->host) continue;
                gather(other, record);
                oldest = &record;  // entries newest first: the last is the oldest
              }
            }
          } else {
            putBack.erase(r->host);  // each entry's changes go back in their turn
            gather(e, *r);
          }
          PutRangesBack(*file, std::move(ranges));
          file->Seek(oldest->before.size);
          if (file->Size() != oldest->before.size) file->Truncate();
          FileTime time;
          time.stamp = oldest->before.mtime;
          if (oldest->before.mtime.tv_sec != 0) file->SetTime(time);
          file->Close();
          break;
        }
        case Action::kReplaced:
        case Action::kErased: {
          const std::string keptDos = e.dos + "\\" + r->kept;
          HostFd kept = OpenInEntry(e.folder.Get(), r->kept, O_RDONLY, keptDos);
          if (!kept.IsOpen()) {
            // A run killed before it moved the file in: the file is still in its place.
            if (!StateOfPath(r->host, now) || !now.exists)
              left.push_back(r->dos + ": its kept copy " + keptDos + " is missing");
            break;
          }
          kept = HostFd();
          PutKeptBack(e, *r, dos, secrecy);
          break;
        }
        case Action::kCreated: {
          if (!StateOfPath(r->host, now) || !now.exists) break;
          if (const Status erased = EraseFile(dos); !erased) {
            throw RunTimeError(erased.error(), "erase " + dos, dos);
          }
          break;
        }
        case Action::kMoved: {
          const std::string toDos = DosOfHost(r->toHost, r->toDos);
          // A move whose rename failed (the run then copied, or stopped) left the file
          // where it was: nothing to move back.
          FileState from;
          if (!StateOfPath(r->host, from, r->before.kind)) Fail(errno, "open", dos);
          if (from.exists && SameBytes(from, r->before)) break;
          if (!StateOfPath(r->toHost, now) || !now.exists) {
            // A run killed before the move: the file never left.
            if (!from.exists) left.push_back(r->toDos + ": not there to be moved back");
            break;
          }
          MoveBack(*r, toDos, dos);
          break;
        }
        case Action::kFolderMade:
          RemoveFolderIfEmpty(*r, left);
          break;
        case Action::kTemporary: {
          // Left only by a run that was killed: no file of the board.
          const HostWalk walk = WalkHostPath(r->host, LastLink::kKeep);
          if (walk.Ok()) (void)Sys().unlinkat(walk.folder.Get(), walk.name.c_str(), 0);
          break;
        }
        case Action::kFolderRemoved: {
          if (const Status made = MakeDirectory(dos);
              !made && made.error() != dos_error::kAccessDenied) {
            throw RunTimeError(made.error(), "mkdir " + dos, dos);
          }
          break;
        }
      }
    }
  }
  // Each file as it was before the oldest entry undone.
  std::set<std::string> verified;
  for (auto e = loaded.rbegin(); e != loaded.rend(); ++e) {
    for (const Record& r : e->parsed.records) {
      if (!HasFileState(r.action)) continue;
      if (!verified.insert(r.host).second) continue;
      FileState now;
      const FileState want = r.action == Action::kCreated ? FileState{} : r.before;
      if (!StateOfPath(r.host, now, want.kind)) continue;
      if (!SameBytes(now, want)) {
        left.push_back(r.dos + ": not as it was before entry " + std::to_string(e->parsed.number) +
                       " (" + (now.exists ? std::to_string(now.size) + " bytes" : "none") +
                       ", was " + (want.exists ? std::to_string(want.size) + " bytes" : "none") +
                       ")");
      }
    }
  }
  return left;
}

}  // namespace morvane::host
