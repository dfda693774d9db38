/* The least work MVFLAGS option 1 can do: the same in-place edit of the same bytes,
   1 MB at a time, a block written only when it changed. mvflags_floor [--sync |
   --sync-early] USERFILE LETTERS adds LETTERS ("@" to "_") to the AF flags (offset 384
   of each 1886-byte account record) of records 1 to N - 1. With --sync the file is put
   on disk (fsync) before it is closed, as MVFLAGS does with every file it wrote before
   its success text: the durable edit. --sync-early also starts the writeback of every
   8 MB written as it goes (sync_file_range), as MVFLAGS's file service does. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecordSize = 1886, kAFFlags = 384, kRecordsPerBlock = (1 << 20) / kRecordSize };

static unsigned char block[kRecordsPerBlock * kRecordSize];

int main(int argc, char** argv) {
  const int early = argc == 4 && strcmp(argv[1], "--sync-early") == 0;
  const int sync = early || (argc == 4 && strcmp(argv[1], "--sync") == 0);
  if (argc != 3 + sync) {
    fprintf(stderr, "usage: %s [--sync] USERFILE LETTERS\n", argv[0]);
    return 2;
  }
  argv += sync;
  unsigned char mask[4] = {0, 0, 0, 0};
  for (const char* p = argv[2]; *p != '\0'; ++p) {
    const int c = (unsigned char)*p;
    if (c >= 64 && c <= 95) mask[(c - 64) / 8] |= (unsigned char)(1u << (c % 8));
  }
  const int fd = open(argv[1], O_RDWR);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  const long count = (long)(st.st_size / kRecordSize);
  size_t unstarted = 0;
  for (long k = 1; k < count;) {
    const long n = count - k < kRecordsPerBlock ? count - k : kRecordsPerBlock;
    const size_t bytes = (size_t)n * kRecordSize;
    const off_t at = (off_t)k * kRecordSize;
    if (pread(fd, block, bytes, at) != (ssize_t)bytes) return 1;
    int changed = 0;
    for (long i = 0; i < n; ++i) {
      unsigned char* flags = block + i * kRecordSize + kAFFlags;
      for (int b = 0; b < 4; ++b) {
        changed |= (flags[b] | mask[b]) != flags[b];
        flags[b] |= mask[b];
      }
    }
    /* A block that holds the letters already is not written again. */
    if (changed && pwrite(fd, block, bytes, at) != (ssize_t)bytes) return 1;
    if (changed && early && (unstarted += bytes) >= (8 << 20)) {
      (void)sync_file_range(fd, at + (off_t)bytes - (off_t)unstarted, (off_t)unstarted,
                            SYNC_FILE_RANGE_WRITE);
      unstarted = 0;
    }
    k += n;
  }
  if (sync && fsync(fd) != 0) return 1;
  return close(fd) == 0 ? 0 : 1;
}
