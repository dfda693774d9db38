/* The least work morvane show --json can do: the same document, written straight from
   the record bytes by a walk of the record's field table, 1 MB of records at a time.
   morvane_floor LAYOUT USERFILE writes to standard output. LAYOUT is the field table
   and the code page as morvane_bench writes them (see there); the floor knows no record
   of its own. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxFields = 256, kMaxNames = 64 };

struct Node {
  char type; /* b c o i w l t L O s a r */
  size_t size;
  size_t count;
  /* a record: its fields; an array: its element in fields[0], entry names */
  size_t nfields;
  char* names[kMaxFields];
  size_t offsets[kMaxFields];
  struct Node* fields[kMaxFields];
  size_t nnames;
  char* entryNames[kMaxNames];
};

static char glyph[256][8];
static FILE* layout;

static struct Node* ReadNode(void) {
  struct Node* n = calloc(1, sizeof *n);
  char type[4];
  if (fscanf(layout, "%3s", type) != 1) exit(3);
  n->type = type[0];
  switch (n->type) {
    case 't':
    case 'O':
      if (fscanf(layout, "%zu %zu", &n->size, &n->count) != 2) exit(3);
      break;
    case 'a':
      if (fscanf(layout, "%zu %zu %zu", &n->size, &n->count, &n->nnames) != 3) exit(3);
      for (size_t i = 0; i < n->nnames; ++i) {
        char name[128];
        if (fscanf(layout, "%127s", name) != 1) exit(3);
        n->entryNames[i] = strdup(name);
      }
      n->nfields = 1;
      n->fields[0] = ReadNode();
      break;
    case 'r':
      if (fscanf(layout, "%zu %zu", &n->size, &n->nfields) != 2) exit(3);
      for (size_t i = 0; i < n->nfields; ++i) {
        char name[128];
        if (fscanf(layout, " F %127s %zu", name, &n->offsets[i]) != 2) exit(3);
        n->names[i] = strdup(name);
        n->fields[i] = ReadNode();
      }
      break;
    default:
      if (fscanf(layout, "%zu", &n->size) != 1) exit(3);
  }
  return n;
}

/* Output, in a large buffer. */
static char* out;
static size_t used;
static size_t room;

static void Flush(void) {
  size_t done = 0;
  while (done < used) {
    const ssize_t w = write(1, out + done, used - done);
    if (w <= 0) exit(4);
    done += (size_t)w;
  }
  used = 0;
}
static void Put(const char* s, size_t n) {
  if (used + n > room) Flush();
  memcpy(out + used, s, n);
  used += n;
}
static void PutC(char c) {
  if (used + 1 > room) Flush();
  out[used++] = c;
}
static void PutS(const char* s) { Put(s, strlen(s)); }
static void Pad(int n) {
  if (used + (size_t)n > room) Flush();
  memset(out + used, ' ', (size_t)n);
  used += (size_t)n;
}
static void PutNumber(long v) {
  char digits[24];
  char* p = digits + sizeof digits;
  unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
  do {
    *--p = (char)('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  Put(p, (size_t)(digits + sizeof digits - p));
}

static void PutEscapedByte(unsigned char u) {
  static const char hex[] = "0123456789abcdef";
  if (u == '"')
    PutS("\\\"");
  else if (u == '\\')
    PutS("\\\\");
  else if (u == '\b')
    PutS("\\b");
  else if (u == '\f')
    PutS("\\f");
  else if (u == '\n')
    PutS("\\n");
  else if (u == '\r')
    PutS("\\r");
  else if (u == '\t')
    PutS("\\t");
  else if (u < 0x20) {
    PutS("\\u00");
    PutC(hex[u >> 4]);
    PutC(hex[u & 15]);
  } else {
    PutC((char)u);
  }
}

static void PutEscaped(const char* s) {
  static const char hex[] = "0123456789abcdef";
  for (; *s; ++s) {
    const unsigned char u = (unsigned char)*s;
    if (u == '"')
      PutS("\\\"");
    else if (u == '\\')
      PutS("\\\\");
    else if (u == '\b')
      PutS("\\b");
    else if (u == '\f')
      PutS("\\f");
    else if (u == '\n')
      PutS("\\n");
    else if (u == '\r')
      PutS("\\r");
    else if (u == '\t')
      PutS("\\t");
    else if (u < 0x20) {
      PutS("\\u00");
      PutC(hex[u >> 4]);
      PutC(hex[u & 15]);
    } else {
      PutC((char)u);
    }
  }
}

static void PutText(const unsigned char* p, size_t n) {
  PutC('"');
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      PutEscapedByte(p[i]);
    } else {
      PutS(glyph[p[i]]);
    }
  }
  PutC('"');
}
static void PutHex(const unsigned char* p, size_t n) {
  static const char hex[] = "0123456789ABCDEF";
  PutC('"');
  for (size_t i = 0; i < n; ++i) {
    PutC(hex[p[i] >> 4]);
    PutC(hex[p[i] & 15]);
  }
  PutC('"');
}
static void PutKey(const char* k) {
  PutC('"');
  PutEscaped(k);
  PutS("\": ");
}

static int TextPlain(const struct Node* n, const unsigned char* p) {
  if (p[0] > n->count) return 0;
  for (size_t i = 1 + p[0]; i < n->size; ++i)
    if (p[i] != 0) return 0;
  return 1;
}
static int Plain(const struct Node* n, const unsigned char* p) {
  if (n->type == 't') return TextPlain(n, p);
  return n->type != 'O' && n->type != 'a' && n->type != 'r';
}

static void Emit(const struct Node* n, const unsigned char* p, int indent);

static void EmitRecord(const struct Node* n, const unsigned char* p, int indent) {
  PutS("{\n");
  for (size_t i = 0; i < n->nfields; ++i) {
    if (i > 0) PutS(",\n");
    Pad(indent + 2);
    PutKey(n->names[i]);
    Emit(n->fields[i], p + n->offsets[i], indent + 2);
  }
  PutC('\n');
  Pad(indent);
  PutC('}');
}

static void Emit(const struct Node* n, const unsigned char* p, int indent) {
  switch (n->type) {
    case 'b':
      PutNumber(p[0]);
      return;
    case 'o':
      if (p[0] <= 1)
        PutS(p[0] ? "true" : "false");
      else
        PutNumber(p[0]);
      return;
    case 'i':
      PutNumber((int16_t)(p[0] | p[1] << 8));
      return;
    case 'w':
      PutNumber((uint16_t)(p[0] | p[1] << 8));
      return;
    case 'l':
      PutNumber((int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                          (uint32_t)p[3] << 24));
      return;
    case 'c':
      PutText(p, 1);
      return;
    case 't': {
      const size_t shown = p[0] < n->count ? p[0] : n->count;
      if (TextPlain(n, p)) {
        PutText(p + 1, shown);
        return;
      }
      PutS("{\n");
      Pad(indent + 2);
      PutKey("text");
      PutText(p + 1, shown);
      PutS(",\n");
      Pad(indent + 2);
      PutKey("stored");
      PutHex(p + 1, n->count);
      if (p[0] > n->count) {
        PutS(",\n");
        Pad(indent + 2);
        PutKey("length");
        PutNumber(p[0]);
      }
      PutC('\n');
      Pad(indent);
      PutC('}');
      return;
    }
    case 'L':
      PutC('"');
      for (int c = 64; c <= 95; ++c) {
        if (!((p[(c - 64) / 8] >> (c % 8)) & 1)) continue;
        if (c == '\\') PutC('\\');
        PutC((char)c);
      }
      PutC('"');
      return;
    case 'O': {
      int first = 1;
      PutC('[');
      for (size_t i = 0; i < n->count; ++i) {
        if (!((p[i / 8] >> (i % 8)) & 1)) continue;
        if (!first) PutS(", ");
        first = 0;
        PutNumber((long)i);
      }
      PutC(']');
      return;
    }
    case 's':
      PutHex(p, n->size);
      return;
    case 'r':
      EmitRecord(n, p, indent);
      return;
    case 'a': {
      const struct Node* e = n->fields[0];
      if (n->nnames > 0) {
        PutS("{\n");
        for (size_t i = 0; i < n->count; ++i) {
          if (i > 0) PutS(",\n");
          Pad(indent + 2);
          PutKey(n->entryNames[i]);
          Emit(e, p + i * e->size, indent + 2);
        }
        PutC('\n');
        Pad(indent);
        PutC('}');
        return;
      }
      if (e->type == 'o' && n->count >= 32) {
        int other = 0, first = 1;
        for (size_t i = 0; i < n->count; ++i) other |= p[i] > 1;
        PutS("{\n");
        Pad(indent + 2);
        PutKey("set");
        PutC('[');
        for (size_t i = 0; i < n->count; ++i) {
          if (p[i] != 1) continue;
          if (!first) PutS(", ");
          first = 0;
          PutNumber((long)i);
        }
        PutC(']');
        if (other) {
          PutS(",\n");
          Pad(indent + 2);
          PutKey("other");
          PutS("[\n");
          first = 1;
          for (size_t i = 0; i < n->count; ++i) {
            if (p[i] <= 1) continue;
            if (!first) PutS(",\n");
            first = 0;
            Pad(indent + 4);
            PutC('[');
            PutNumber((long)i);
            PutS(", ");
            PutNumber(p[i]);
            PutC(']');
          }
          PutC('\n');
          Pad(indent + 2);
          PutC(']');
        }
        PutC('\n');
        Pad(indent);
        PutC('}');
        return;
      }
      int plain = 1;
      for (size_t i = 0; i < n->count && plain; ++i) plain = Plain(e, p + i * e->size);
      if (plain) {
        PutC('[');
        for (size_t i = 0; i < n->count; ++i) {
          if (i > 0) PutS(", ");
          Emit(e, p + i * e->size, indent);
        }
        PutC(']');
        return;
      }
      PutS("[\n");
      for (size_t i = 0; i < n->count; ++i) {
        if (i > 0) PutS(",\n");
        Pad(indent + 2);
        Emit(e, p + i * e->size, indent + 2);
      }
      PutC('\n');
      Pad(indent);
      PutC(']');
      return;
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s LAYOUT USERFILE\n", argv[0]);
    return 2;
  }
  layout = fopen(argv[1], "r");
  if (!layout) return 1;
  for (int b = 0; b < 256; ++b) {
    char hex[32];
    if (fscanf(layout, " G %31s", hex) != 1) return 3;
    for (size_t i = 0; hex[2 * i] && hex[2 * i + 1]; ++i) {
      unsigned v;
      sscanf(hex + 2 * i, "%2x", &v);
      glyph[b][i] = (char)v;
    }
  }
  const struct Node* record = ReadNode();
  fclose(layout);
  room = 1 << 20;
  out = malloc(room);

  const int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[2]);
    return 1;
  }
  const size_t count = (size_t)st.st_size / record->size;
  const size_t perBlock = (1 << 20) / record->size;
  unsigned char* block = malloc(perBlock * record->size);
  const char* name = strrchr(argv[2], '/');
  name = name ? name + 1 : argv[2];
  PutS("{\n  \"file\": \"");
  PutEscaped(name);
  PutS("\",\n  \"kind\": \"users\",\n  \"recordSize\": ");
  PutNumber((long)record->size);
  PutS(",\n  \"records\": [");
  for (size_t k = 0; k < count;) {
    const size_t n = count - k < perBlock ? count - k : perBlock;
    if (pread(fd, block, n * record->size, (off_t)(k * record->size)) !=
        (ssize_t)(n * record->size))
      return 1;
    for (size_t i = 0; i < n; ++i) {
      PutS(k + i == 0 ? "\n" : ",\n");
      Pad(4);
      EmitRecord(record, block + i * record->size, 4);
    }
    k += n;
  }
  if (count > 0) PutS("\n  ");
  PutS("]\n}\n");
  Flush();
  return 0;
}
