/* The least work morvane show --json and load can do, by a walk of the record's field
   table. morvane_floor LAYOUT USERFILE writes the document of show --json to standard
   output, straight from the record bytes, 1 MB of records at a time. morvane_floor
   --load LAYOUT DOCUMENT OUT reads a document in the form show --json writes and
   writes the bytes it stands for to OUT as load does: into a new file beside it, made
   durable (fsync) and renamed over OUT, 1 MB at a time; it takes no other form and
   checks nothing that form does not need. LAYOUT is the field table and the code page
   as morvane_bench writes them (see there); the floor knows no record of its own. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The room in each node: a record may have at most 256 fields and a named array at most 64
   entries, so a layout that outgrows this needs larger limits here. */
enum { kMaxFields = 256, kMaxNames = 64 };

/* One kind of the field table, as a tree. `size` is the bytes it takes in the record. `count`
   depends on the type: the capacity of a text, the number of option bits, or the entries of an
   array. */
struct Node {
  char type; /* b c o i w l t L O s a r */
  size_t size;
  size_t count;
  /* a record: its fields; an array: its element in fields[0], entry names */
  size_t nfields;
  char* names[kMaxFields];
  /* Counted from the start of the record that holds the field, so nested records add up as Emit
     and Fill go down the tree. */
  size_t offsets[kMaxFields];
  struct Node* fields[kMaxFields];
  size_t nnames;
  char* entryNames[kMaxNames];
};

/* The UTF-8 form of each code page byte, ended by the zeros that static storage starts with. */
static char glyph[256][8];
static FILE* layout;

/* Reads one node and, by recursion, those below it, in the order WriteKind wrote them. calloc
   leaves unread counts at zero, which is how an array without names is told from one with them.
   The nodes are kept until the program ends. */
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
        /* The name buffer is used again for the next entry, so each name needs its own copy. */
        n->entryNames[i] = strdup(name);
      }
      n->nfields = 1;
      n->fields[0] = ReadNode();
      break;
    case 'r':
      if (fscanf(layout, "%zu %zu", &n->size, &n->nfields) != 2) exit(3);
      for (size_t i = 0; i < n->nfields; ++i) {
        char name[128];
        /* The node of the field follows directly after its name and offset. */
        if (fscanf(layout, " F %127s %zu", name, &n->offsets[i]) != 2) exit(3);
        n->names[i] = strdup(name);
        n->fields[i] = ReadNode();
      }
      break;
    /* The remaining kinds carry only their size. */
    default:
      if (fscanf(layout, "%zu", &n->size) != 1) exit(3);
  }
  return n;
}

/* Output, in a large buffer. */
static char* out;
/* `used` bytes of `room` are filled. Writing a document sends the buffer to standard output
   through Flush; Load uses the same buffer for finished records and writes it to its own file. */
static size_t used;
static size_t room;

/* write may take fewer bytes than asked, for instance into a pipe, so it goes on from where the
   last call stopped. */
static void Flush(void) {
  size_t done = 0;
  while (done < used) {
    const ssize_t w = write(1, out + done, used - done);
    if (w <= 0) exit(4);
    done += (size_t)w;
  }
  used = 0;
}
/* Flushes at most once before copying, so one piece must not be longer than `room`. */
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
  /* The sign is taken off in unsigned arithmetic, since the smallest long has no positive
     counterpart. */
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

/* Goes byte by byte without the code page, so UTF-8 in a name passes through unchanged. */
static void PutEscaped(const char* s) {
  for (; *s; ++s) PutEscapedByte((unsigned char)*s);
}

/* Bytes from 0x80 up are written as their glyph's UTF-8; those below go through the JSON escapes,
   so a control byte comes out as an escape and not as a picture. */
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
/* Capital digits here, small ones in escapes; the documents are compared byte by byte, so the case
   matters. */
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

/* True when a bare string is enough to restore the field: the length byte is within capacity and
   every byte after the text is zero. With capacity 5, the bytes 3 A B C 0 0 are plain, but 2 A B C
   0 0 are not, because the left-over C would be lost. */
static int TextPlain(const struct Node* n, const unsigned char* p) {
  if (p[0] > n->count) return 0;
  for (size_t i = 1 + p[0]; i < n->size; ++i)
    if (p[i] != 0) return 0;
  return 1;
}
/* Tells whether a value is written on a single line, which decides the shape of the array around
   it. */
static int Plain(const struct Node* n, const unsigned char* p) {
  if (n->type == 't') return TextPlain(n, p);
  return n->type != 'O' && n->type != 'a' && n->type != 'r';
}

static void Emit(const struct Node* n, const unsigned char* p, int indent);

/* `indent` is the column of the closing brace; members stand two further in. The opening brace
   goes wherever the caller has stopped. */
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

/* Writes one value by its kind. Fill reads the same forms back, so a change to a form here needs
   its twin there. Numbers are put together from single bytes, low byte first, so fields need no
   alignment. */
static void Emit(const struct Node* n, const unsigned char* p, int indent) {
  switch (n->type) {
    case 'b':
      PutNumber(p[0]);
      return;
    case 'o':
      /* A stored value other than 0 or 1 is written as a number, so that load can give back the
         same byte. */
      if (p[0] <= 1)
        PutS(p[0] ? "true" : "false");
      else
        PutNumber(p[0]);
      return;
    case 'i':
      /* The cast brings back the sign: FF FF is 65535 when joined and -1 as int16_t. */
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
      /* A length byte above the capacity must not lead the text past the field. */
      const size_t shown = p[0] < n->count ? p[0] : n->count;
      if (TextPlain(n, p)) {
        PutText(p + 1, shown);
        return;
      }
      /* The long form keeps what a bare string would lose: the text as shown, and all the
         capacity's bytes in hex. */
      PutS("{\n");
      Pad(indent + 2);
      PutKey("text");
      PutText(p + 1, shown);
      PutS(",\n");
      Pad(indent + 2);
      PutKey("stored");
      PutHex(p + 1, n->count);
      /* The length is written only when the text cannot tell it. With capacity 5 and length byte
         9, "text" has 5 characters, "stored" 10 digits, and "length" is 9. */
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
      /* One bit for each code from 64 to 95. As 64 is a multiple of 8, c % 8 is the bit within the
         byte: A, 65, is bit 1 of byte 0. The backslash, 92, lies in the range and needs its
         escape. */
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
        /* Option 10 is bit 2 of byte 1. */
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
      /* Long flag arrays are written as the indexes of the entries that hold 1, with other nonzero
         values as pairs. If entry 3 holds 1 and entry 7 holds 200, this gives "set": [3] and
         "other": [[7, 200]]. Entries are one byte each, hence p[i]. */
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
      /* A single entry that is not plain moves the whole array to one entry a line. */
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

/* The document being read, in a buffer refilled ahead of each record. */
static int docFd;
/* The unread text lies from docAt up to docUsed; docRoom is the buffer's size, and docEnd is set
   once read has given 0. */
static unsigned char* doc;
static size_t docUsed, docAt, docRoom;
static int docEnd;
/* A code point's CP437 byte, or -1. */
static int byteOf[0x10000];

/* Moves the unread rest to the front and fills up the buffer, but only once less than half is
   left. Afterwards at least half of it, 512 KB, lies ahead unless the document has ended. The
   readers below never refill, so a record's text must fit in that. */
static void Refill(void) {
  if (docEnd || docUsed - docAt >= docRoom / 2) return;
  memmove(doc, doc + docAt, docUsed - docAt);
  docUsed -= docAt;
  docAt = 0;
  while (docUsed < docRoom) {
    const ssize_t n = read(docFd, doc + docUsed, docRoom - docUsed);
    if (n < 0) exit(1);
    if (n == 0) {
      docEnd = 1;
      break;
    }
    docUsed += (size_t)n;
  }
}

static void Bad(void) {
  fprintf(stderr, "morvane_floor: not show's form at byte %zu\n", docAt);
  exit(5);
}
static void Ws(void) {
  while (docAt < docUsed &&
         (doc[docAt] == ' ' || doc[docAt] == '\n' || doc[docAt] == '\r' || doc[docAt] == '\t'))
    ++docAt;
}
static void Expect(char c) {
  Ws();
  if (docAt >= docUsed || doc[docAt] != (unsigned char)c) Bad();
  ++docAt;
}
/* Skips white space but leaves the character itself unread; -1 means the buffer has no more. */
static int Peek(void) {
  Ws();
  return docAt < docUsed ? doc[docAt] : -1;
}
/* Past a key and its colon. */
static void Key(void) {
  /* The name is not compared: members are taken in the table's order. An escape counts as two
     characters, so an escaped quote does not end the name. */
  Expect('"');
  while (docAt < docUsed && doc[docAt] != '"') docAt += doc[docAt] == '\\' ? 2 : 1;
  ++docAt;
  Expect(':');
}
/* Stops at the first character after the digits, which the caller then checks with Expect or Peek. */
static long Number(void) {
  Ws();
  int negative = 0;
  long v = 0;
  if (doc[docAt] == '-') {
    negative = 1;
    ++docAt;
  }
  if (doc[docAt] < '0' || doc[docAt] > '9') Bad();
  while (doc[docAt] >= '0' && doc[docAt] <= '9') v = v * 10 + (doc[docAt++] - '0');
  return negative ? -v : v;
}
/* Setting bit 0x20 makes a capital small, so both "stored" digits and escape digits are taken: F
   becomes f and gives 15. */
static unsigned HexDigit(unsigned c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
static unsigned Hex4(const unsigned char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) v = v * 16 + HexDigit(p[i]);
  return v;
}
/* A JSON string as CP437 bytes into `to` (at most `capacity`); gives how many. */
static size_t String(unsigned char* to, size_t capacity) {
  Expect('"');
  size_t n = 0;
  for (;;) {
    unsigned c = doc[docAt];
    if (c == '"') {
      ++docAt;
      return n;
    }
    unsigned code;
    if (c == '\\') {
      const unsigned e = doc[docAt + 1];
      docAt += 2;
      switch (e) {
        case 'b':
          code = '\b';
          break;
        case 'f':
          code = '\f';
          break;
        case 'n':
          code = '\n';
          break;
        case 'r':
          code = '\r';
          break;
        case 't':
          code = '\t';
          break;
        case 'u':
          code = Hex4(doc + docAt);
          docAt += 4;
          break;
        default:
          /* The quote and the backslash stand for themselves after a backslash. */
          code = e;
      }
    } else if (c < 0x80) {
      code = c;
      ++docAt;
    } else if (c < 0xE0) {
      /* Two bytes of UTF-8: C3 A9 gives 3 * 64 + 41 = 233, or 0xE9. */
      code = (c & 0x1F) << 6 | (doc[docAt + 1] & 0x3F);
      docAt += 2;
    } else {
      /* Three bytes: E2 96 88 gives 0x2588. */
      code = (c & 0x0F) << 12 | (unsigned)(doc[docAt + 1] & 0x3F) << 6 |
             (unsigned)(doc[docAt + 2] & 0x3F);
      docAt += 3;
    }
    /* A character without a code page byte, or one more than the field holds, ends the run rather
       than being replaced or cut. */
    if (code > 0xFFFF || byteOf[code] < 0 || n >= capacity) Bad();
    to[n++] = (unsigned char)byteOf[code];
  }
}
/* Takes exactly n pairs of digits; the closing quote must follow at once. */
static void HexBytes(unsigned char* to, size_t n) {
  Expect('"');
  for (size_t i = 0; i < n; ++i, docAt += 2)
    to[i] = (unsigned char)(HexDigit(doc[docAt]) << 4 | HexDigit(doc[docAt + 1]));
  Expect('"');
}
/* Only sets bits, so the caller has to clear the field first. Number 10 sets bit 2 of bits[1]. */
static void Numbers(unsigned char* bits) {
  Expect('[');
  if (Peek() == ']') {
    ++docAt;
    return;
  }
  for (;;) {
    const long i = Number();
    bits[i / 8] |= (unsigned char)(1 << (i % 8));
    if (Peek() == ']') break;
    Expect(',');
  }
  ++docAt;
}

static void Fill(const struct Node* n, unsigned char* p);

/* Writes only the bytes its fields cover and leaves others as the buffer had them, so the table
   has to list spare bytes as fields too. */
static void FillRecord(const struct Node* n, unsigned char* p) {
  Expect('{');
  for (size_t i = 0; i < n->nfields; ++i) {
    if (i > 0) Expect(',');
    Key();
    Fill(n->fields[i], p + n->offsets[i]);
  }
  Expect('}');
}

/* The reverse of Emit: the kind, not the document, decides which form is expected, except where a
   field has two forms and the next character tells them apart. */
static void Fill(const struct Node* n, unsigned char* p) {
  long v;
  switch (n->type) {
    case 'b':
      p[0] = (unsigned char)Number();
      return;
    case 'o':
      /* The first letter settles it; the rest of the word is skipped uncompared. */
      if (Peek() == 't') {
        p[0] = 1;
        docAt += 4;
      } else if (Peek() == 'f') {
        p[0] = 0;
        docAt += 5;
      } else {
        p[0] = (unsigned char)Number();
      }
      return;
    case 'i':
    case 'w':
      /* Signed and unsigned share this, since only the low 16 bits are kept: -1 and 65535 both
         become FF FF. */
      v = Number();
      p[0] = (unsigned char)v;
      p[1] = (unsigned char)(v >> 8);
      return;
    case 'l':
      v = Number();
      for (int i = 0; i < 4; ++i) p[i] = (unsigned char)((unsigned long)v >> (8 * i));
      return;
    case 'c':
      String(p, 1);
      return;
    case 't': {
      /* A bare string means that everything after the text is zero, the rule TextPlain applies
         when writing. */
      memset(p, 0, n->size);
      if (Peek() == '"') {
        p[0] = (unsigned char)String(p + 1, n->count);
        return;
      }
      /* {"text", "stored"[, "length"]}: the stored bytes, the text laid over them. */
      unsigned char text[256];
      Expect('{');
      Key();
      const size_t length = String(text, n->count);
      Expect(',');
      Key();
      HexBytes(p + 1, n->count);
      memcpy(p + 1, text, length);
      /* Right unless a "length" follows, which then replaces it with the byte that exceeded the
         capacity. */
      p[0] = (unsigned char)length;
      if (Peek() == ',') {
        ++docAt;
        Key();
        p[0] = (unsigned char)Number();
      }
      Expect('}');
      return;
    }
    case 'L': {
      /* Codes 64 to 95 make at most 32 letters, one a bit. */
      unsigned char letters[32];
      const size_t count = String(letters, sizeof letters);
      memset(p, 0, n->size);
      for (size_t i = 0; i < count; ++i)
        p[(letters[i] - 64) / 8] |= (unsigned char)(1 << (letters[i] % 8));
      return;
    }
    case 'O':
      /* Numbers sets the listed bits only, so those not listed must already be zero. */
      memset(p, 0, n->size);
      Numbers(p);
      return;
    case 's':
      HexBytes(p, n->size);
      return;
    case 'r':
      FillRecord(n, p);
      return;
    case 'a': {
      const struct Node* e = n->fields[0];
      if (n->nnames > 0) {
        Expect('{');
        for (size_t i = 0; i < n->count; ++i) {
          if (i > 0) Expect(',');
          Key();
          Fill(e, p + i * e->size);
        }
        Expect('}');
        return;
      }
      /* Must be the same test as in Emit, or the two would expect different forms for one array. */
      if (e->type == 'o' && n->count >= 32) {
        /* Entries in neither list are zero. */
        memset(p, 0, n->count);
        Expect('{');
        Key();
        Expect('[');
        /* An empty list and a finished one both stop on the closing bracket, which the line after
           the loop passes. */
        if (Peek() != ']') {
          for (;;) {
            p[Number()] = 1;
            if (Peek() == ']') break;
            Expect(',');
          }
        }
        ++docAt;
        /* "other" is written only when it has an entry, so the first pair is read without a check
           for an empty list. */
        if (Peek() == ',') {
          ++docAt;
          Key();
          Expect('[');
          for (;;) {
            Expect('[');
            const long i = Number();
            Expect(',');
            p[i] = (unsigned char)Number();
            Expect(']');
            if (Peek() == ']') break;
            Expect(',');
          }
          ++docAt;
        }
        Expect('}');
        return;
      }
      Expect('[');
      for (size_t i = 0; i < n->count; ++i) {
        if (i > 0) Expect(',');
        Fill(e, p + i * e->size);
      }
      Expect(']');
      return;
    }
  }
}

/* Turns the document back into records. OUT is replaced only by the final rename, so a run that
   stops earlier leaves it as it was. */
static int Load(const struct Node* record, const char* document, const char* target) {
  docFd = open(document, O_RDONLY);
  if (docFd < 0) {
    perror(document);
    return 1;
  }
  docRoom = 1 << 20;
  doc = malloc(docRoom);
  Refill();
  /* Straight to the records; the members before them are show's. */
  for (;;) {
    /* Looks for the quoted name, 9 characters, with at least one more after it. There is no refill
       here, so it has to lie within the first buffer. */
    if (docAt + 10 > docUsed) Bad();
    if (memcmp(doc + docAt, "\"records\"", 9) == 0) break;
    ++docAt;
  }
  docAt += 9;
  Expect(':');
  Expect('[');

  char temporary[4096];
  /* Beside the target, and so in the same directory, where rename can put the new file in place in
     one step. */
  snprintf(temporary, sizeof temporary, "%s.floor-new", target);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(temporary);
    return 1;
  }
  out = malloc(room);
  if (Peek() != ']') {
    for (;;) {
      /* Done between records, where no reader holds a position in the buffer. */
      Refill();
      /* Records are built in place in the output buffer, so a full one must fit before the next is
         begun; blocks written are whole records. */
      if (used + record->size > room) {
        if (write(fd, out, used) != (ssize_t)used) return 1;
        used = 0;
      }
      FillRecord(record, (unsigned char*)out + used);
      used += record->size;
      if (Peek() == ']') break;
      Expect(',');
    }
  }
  /* The last block must be on the disk before the name points at it, so fsync comes before the
     rename; an error that only close reports counts as well. */
  if (write(fd, out, used) != (ssize_t)used || fsync(fd) != 0 || close(fd) != 0) return 1;
  if (rename(temporary, target) != 0) {
    perror(target);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const int loading = argc == 5 && strcmp(argv[1], "--load") == 0;
  if (argc != 3 && !loading) {
    fprintf(stderr, "usage: %s LAYOUT USERFILE | --load LAYOUT DOCUMENT OUT\n", argv[0]);
    return 2;
  }
  /* Drops "--load", so that LAYOUT is argv[1] and the next file argv[2] in both forms. */
  if (loading) ++argv;
  layout = fopen(argv[1], "r");
  if (!layout) return 1;
  for (int b = 0; b < 256; ++b) {
    char hex[32];
    if (fscanf(layout, " G %31s", hex) != 1) return 3;
    /* Two digits a byte: "C3A9" becomes C3 and A9. */
    for (size_t i = 0; hex[2 * i] && hex[2 * i + 1]; ++i) {
      unsigned v;
      sscanf(hex + 2 * i, "%2x", &v);
      glyph[b][i] = (char)v;
    }
  }
  const struct Node* record = ReadNode();
  fclose(layout);
  /* The buffer size for both directions; Load allocates by it, so it is set first. */
  room = 1 << 20;
  if (loading) {
    /* Turns the glyph table round for String. -1 marks code points without a byte, since 0 is
       itself a byte; the decoding below matches String's, so text written through the glyphs finds
       its byte again. */
    for (int c = 0; c < 0x10000; ++c) byteOf[c] = -1;
    for (int b = 0; b < 256; ++b) {
      const unsigned char* g = (const unsigned char*)glyph[b];
      unsigned code = g[0];
      if (g[0] >= 0xE0)
        code = (g[0] & 0x0Fu) << 12 | (g[1] & 0x3Fu) << 6 | (g[2] & 0x3Fu);
      else if (g[0] >= 0x80)
        code = (g[0] & 0x1Fu) << 6 | (g[1] & 0x3Fu);
      byteOf[code] = b;
    }
    return Load(record, argv[2], argv[3]);
  }
  out = malloc(room);

  const int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[2]);
    return 1;
  }
  /* Whole records only: a shorter piece at the end of the file is not counted. */
  const size_t count = (size_t)st.st_size / record->size;
  /* With records of 1,000 bytes, a block would hold 1,048 of them. */
  const size_t perBlock = (1 << 20) / record->size;
  unsigned char* block = malloc(perBlock * record->size);
  /* The document names the file without its directories. */
  const char* name = strrchr(argv[2], '/');
  name = name ? name + 1 : argv[2];
  PutS("{\n  \"file\": \"");
  PutEscaped(name);
  PutS("\",\n  \"kind\": \"users\",\n  \"recordSize\": ");
  PutNumber((long)record->size);
  PutS(",\n  \"records\": [");
  for (size_t k = 0; k < count;) {
    const size_t n = count - k < perBlock ? count - k : perBlock;
    /* The offset is worked out from the record number; a read that gives less than the whole block
       ends the run with 1. */
    if (pread(fd, block, n * record->size, (off_t)(k * record->size)) !=
        (ssize_t)(n * record->size))
      return 1;
    for (size_t i = 0; i < n; ++i) {
      /* k + i counts across blocks, so only the very first record goes without a comma. */
      PutS(k + i == 0 ? "\n" : ",\n");
      Pad(4);
      EmitRecord(record, block + i * record->size, 4);
    }
    k += n;
  }
  /* Without records the array closes on its own line as []. */
  if (count > 0) PutS("\n  ");
  PutS("]\n}\n");
  /* Sends what is still in the buffer; a document smaller than the buffer is written only here. */
  Flush();
  return 0;
}
