/* The least work R2M's user conversion can do: the same bytes read and written, 512
   records at a time. r2m_floor DATADIR reads DATADIR/USERS.DAT (1567-byte Renegade
   accounts) and writes DATADIR/FLOOR.NEX (226-byte index entries) and DATADIR/FLOOR.MVD
   (1886-byte accounts), each block of index entries before its block of accounts. The
   fields are moved by offset with plain copies; like R2M it keeps one account buffer
   and one entry buffer that are never cleared, so the bytes behind a text keep the
   previous account's tail (except behind the password, which are cleared). Both files
   are synced before it ends, as R2M syncs what it wrote. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kIn = 1567, kUser = 1886, kEntry = 226, kBlock = 512 };

static unsigned char in[kBlock * kIn];
static unsigned char users[kBlock * kUser];
static unsigned char entries[kBlock * kEntry];
static unsigned char user[kUser];
static unsigned char entry[kEntry];

/* A short text: the length (a length above the capacity reads as the capacity), cut
   to the target's capacity, then that many characters. */
static void Text(unsigned char* to, unsigned toCap, const unsigned char* from, unsigned fromCap) {
  unsigned n = from[0] > fromCap ? fromCap : from[0];
  if (n > toCap) n = toCap;
  to[0] = (unsigned char)n;
  memcpy(to + 1, from + 1, n);
}

static void Word(unsigned char* to, int value) {
  to[0] = (unsigned char)(value & 0xFF);
  to[1] = (unsigned char)((value >> 8) & 0xFF);
}

/* Renegade flag n becomes option kOption[n]; -1: dropped. */
static const int kOption[24] = {0,  1,  2,  10, 4,  5,  6,  7,  8,  9,  -1, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 12, 13, 15, 16};

/* A text with nothing to type in it: empty, or only blanks, zero bytes and 255. */
static int Blank(const unsigned char* text, unsigned cap) {
  const unsigned n = text[0] > cap ? cap : text[0];
  for (unsigned i = 1; i <= n; ++i) {
    if (text[i] != ' ' && text[i] != 0 && text[i] != 0xFF) return 0;
  }
  return 1;
}

static void Convert(const unsigned char* r, int k) {
  static const struct {
    unsigned short to, toCap, from, fromCap;
  } texts[] = {{0, 36, 0, 36},     {37, 36, 37, 36},   {74, 20, 74, 20},   {95, 12, 95, 12},
               {108, 8, 108, 8},   {117, 8, 117, 8},   {128, 8, 126, 8},   {139, 30, 135, 30},
               {170, 30, 166, 30}, {201, 10, 197, 10}, {212, 30, 208, 35}, {243, 40, 244, 35},
               {284, 40, 280, 35}, {367, 8, 361, 8},   {467, 8, 352, 8}};
  static const struct {
    unsigned short to, from, n;
  } copies[] = {{390, 404, 1},   {391, 405, 4},  {397, 409, 4},  {403, 413, 4},  {409, 423, 2},
                {411, 425, 2},   {413, 427, 2},  {415, 417, 2},  {417, 429, 2},  {419, 431, 2},
                {421, 433, 2},   {423, 419, 2},  {425, 421, 2},  {427, 443, 5},  {432, 451, 2},
                {434, 1517, 20}, {454, 449, 2},  {456, 1551, 4}, {460, 1555, 4}, {478, 435, 2},
                {493, 437, 2},   {524, 1542, 1}, {529, 1544, 4}, {533, 1548, 1}, {534, 1550, 1},
                {535, 1564, 1}};
  const unsigned st = r[373];
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    Text(user + texts[i].to, texts[i].toCap, r + texts[i].from, texts[i].fromCap);
  }
  memset(user + 75 + user[74], 0, 20u - user[74]);
  for (size_t i = 0; i < sizeof copies / sizeof copies[0]; ++i) {
    memcpy(user + copies[i].to, r + copies[i].from, copies[i].n);
  }
  user[325] = 6;
  memcpy(user + 326, "090196", 6);
  user[365] = (st & 1) != 0;
  /* Deleted, or an account without a name or a password (record 0 is none). */
  user[366] = (st & 2) != 0 || (k > 0 && (Blank(r, 36) || Blank(r + 74, 20)));
  memset(user + 376, 0, 4);
  for (int n = 0; n < 24; ++n) {
    if ((r[370 + n / 8] >> (n % 8) & 1) != 0 && kOption[n] >= 0) {
      user[376 + kOption[n] / 8] |= (unsigned char)(1u << (kOption[n] % 8));
    }
  }
  /* AR flags: the letters A (65) to Z (90) of the Renegade set. */
  user[380] = r[375] & 0xFE;
  user[381] = r[376];
  user[382] = r[377];
  user[383] = r[378] & 0x07;
  user[384] = 0x80; /* "G" */
  memset(user + 385, 0, 3);
  user[388] = 71;
  user[389] = 71;
  Word(user + 395, 0);
  Word(user + 401, 0);
  Word(user + 464, 255);
  user[466] = 0;
  memset(user + 480, 0, 6);
  user[491] = (st & 4) != 0;
  user[492] = (st & 8) != 0;
  Word(user + 495, 0);
  Word(user + 497, -1);
  Word(user + 499, -1);
  user[501] = (st & 16) != 0;
  user[502] = (st & 32) != 0;
  user[503] = 4;
  memcpy(user + 504, "MAIN", 4);
  user[512] = (st & 64) != 0;
  user[513] = (st & 128) != 0 ? 1 : 2;
  user[514] = 1;
  memset(user + 515, 0, 6);
  user[521] = 2;
  user[522] = 1;
  user[523] = 1;
  user[525] = 0;
  user[526] = 0;
  user[527] = 200;
  user[528] = 0;
  memset(user + 536, 1, kUser - 536);

  Text(entry, 36, r, 36);
  Word(entry + 37, k);
  memset(entry + 39, 0, 104);
  entry[143] = 0;
  entry[224] = 0;
  entry[225] = user[366];
}

static int Create(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DATADIR\n", argv[0]);
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/USERS.DAT", argv[1]);
  const int source = open(path, O_RDONLY);
  struct stat st;
  if (source < 0 || fstat(source, &st) != 0) {
    perror(path);
    return 1;
  }
  const int index = Create(argv[1], "FLOOR.NEX");
  const int accounts = Create(argv[1], "FLOOR.MVD");
  if (index < 0 || accounts < 0) return 1;
  const long count = (long)(st.st_size / kIn);
  for (long k = 0; k < count;) {
    const long n = count - k < kBlock ? count - k : kBlock;
    if (pread(source, in, (size_t)n * kIn, (off_t)k * kIn) != (ssize_t)(n * kIn)) return 1;
    for (long i = 0; i < n; ++i) {
      Convert(in + i * kIn, (int)(k + i));
      memcpy(entries + i * kEntry, entry, kEntry);
      memcpy(users + i * kUser, user, kUser);
    }
    if (write(index, entries, (size_t)n * kEntry) != (ssize_t)(n * kEntry)) return 1;
    if (write(accounts, users, (size_t)n * kUser) != (ssize_t)(n * kUser)) return 1;
    k += n;
  }
  /* On disk before the end, as R2M puts every file it wrote before its last line. */
  if (fsync(index) != 0 || fsync(accounts) != 0) return 1;
  return close(source) == 0 && close(index) == 0 && close(accounts) == 0 ? 0 : 1;
}
