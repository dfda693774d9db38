#!/usr/bin/env python3
"""A plain Python decoder doing morvane's work, the yardstick of morvane_bench.

  morvane_decoder.py show LAYOUT USERFILE        the document of show --json, to stdout
  morvane_decoder.py load LAYOUT DOCUMENT OUT    the file's bytes from the document

LAYOUT is the field table and the code page as morvane_bench writes them; the decoder
knows no record of its own. Standard library only.
"""
import json
import struct
import sys


def read_layout(path):
    with open(path, encoding="ascii") as f:
        words = f.read().split()
    pos = 0
    glyphs = []
    for _ in range(256):
        assert words[pos] == "G"
        glyphs.append(bytes.fromhex(words[pos + 1]).decode("utf-8"))
        pos += 2

    def node():
        nonlocal pos
        t = words[pos]
        pos += 1
        n = {"type": t}
        if t in ("t", "O"):
            n["size"], n["count"] = int(words[pos]), int(words[pos + 1])
            pos += 2
        elif t == "a":
            n["size"], n["count"], names = int(words[pos]), int(words[pos + 1]), int(words[pos + 2])
            pos += 3
            n["names"] = words[pos:pos + names]
            pos += names
            n["element"] = node()
        elif t == "r":
            n["size"], count = int(words[pos]), int(words[pos + 1])
            pos += 2
            n["fields"] = []
            for _ in range(count):
                assert words[pos] == "F"
                name, offset = words[pos + 1], int(words[pos + 2])
                pos += 3
                n["fields"].append((name, offset, node()))
        else:
            n["size"] = int(words[pos])
            pos += 1
        return n

    return glyphs, node()


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


def text_plain(n, b):
    return b[0] <= n["count"] and not any(b[1 + b[0]:n["size"]])


def plain(n, b):
    if n["type"] == "t":
        return text_plain(n, b)
    return n["type"] not in ("O", "a", "r")


def emit(n, b, indent, glyphs, out):
    t = n["type"]
    pad = " " * (indent + 2)
    if t == "b":
        out.append(str(b[0]))
    elif t == "o":
        out.append(("true" if b[0] else "false") if b[0] <= 1 else str(b[0]))
    elif t == "i":
        out.append(str(struct.unpack_from("<h", b)[0]))
    elif t == "w":
        out.append(str(struct.unpack_from("<H", b)[0]))
    elif t == "l":
        out.append(str(struct.unpack_from("<i", b)[0]))
    elif t == "c":
        out.append(quoted(glyphs[b[0]]))
    elif t == "t":
        shown = min(b[0], n["count"])
        text = quoted("".join(glyphs[c] for c in b[1:1 + shown]))
        if text_plain(n, b):
            out.append(text)
        else:
            members = ['"text": ' + text, '"stored": "' + b[1:n["size"]].hex().upper() + '"']
            if b[0] > n["count"]:
                members.append('"length": ' + str(b[0]))
            out.append("{\n" + ",\n".join(pad + m for m in members) + "\n" + " " * indent + "}")
    elif t == "L":
        letters = "".join(chr(c) for c in range(64, 96) if (b[(c - 64) // 8] >> (c % 8)) & 1)
        out.append(quoted(letters))
    elif t == "O":
        members = [str(i) for i in range(n["count"]) if (b[i // 8] >> (i % 8)) & 1]
        out.append("[" + ", ".join(members) + "]")
    elif t == "s":
        out.append('"' + bytes(b[:n["size"]]).hex().upper() + '"')
    elif t == "r":
        emit_record(n, b, indent, glyphs, out)
    elif t == "a":
        e = n["element"]
        entries = [b[i * e["size"]:(i + 1) * e["size"]] for i in range(n["count"])]
        if n["names"]:
            out.append("{\n")
            for i, name in enumerate(n["names"]):
                if i:
                    out.append(",\n")
                out.append(pad + quoted(name) + ": ")
                emit(e, entries[i], indent + 2, glyphs, out)
            out.append("\n" + " " * indent + "}")
        elif e["type"] == "o" and n["count"] >= 32:
            values = b[:n["count"]]
            members = [pad + '"set": [' + ", ".join(str(i) for i, v in enumerate(values) if v == 1) + "]"]
            other = [(i, v) for i, v in enumerate(values) if v > 1]
            if other:
                inner = ",\n".join(" " * (indent + 4) + "[%d, %d]" % p for p in other)
                members.append(pad + '"other": [\n' + inner + "\n" + pad + "]")
            out.append("{\n" + ",\n".join(members) + "\n" + " " * indent + "}")
        elif all(plain(e, x) for x in entries):
            parts = []
            for x in entries:
                one = []
                emit(e, x, indent, glyphs, one)
                parts.append("".join(one))
            out.append("[" + ", ".join(parts) + "]")
        else:
            out.append("[\n")
            for i, x in enumerate(entries):
                if i:
                    out.append(",\n")
                out.append(pad)
                emit(e, x, indent + 2, glyphs, out)
            out.append("\n" + " " * indent + "]")


def emit_record(n, b, indent, glyphs, out):
    out.append("{\n")
    pad = " " * (indent + 2)
    for i, (name, offset, field) in enumerate(n["fields"]):
        if i:
            out.append(",\n")
        out.append(pad + quoted(name) + ": ")
        emit(field, b[offset:offset + field["size"]], indent + 2, glyphs, out)
    out.append("\n" + " " * indent + "}")


def show(layout_path, user_file):
    glyphs, record = read_layout(layout_path)
    size = record["size"]
    write = sys.stdout.write
    name = user_file.rsplit("/", 1)[-1]
    write('{\n  "file": %s,\n  "kind": "users",\n  "recordSize": %d,\n  "records": [' % (quoted(name), size))
    with open(user_file, "rb") as f:
        k = 0
        while True:
            b = f.read(size)
            if len(b) < size:
                break
            out = ["\n" if k == 0 else ",\n", "    "]
            emit_record(record, b, 4, glyphs, out)
            write("".join(out))
            k += 1
    write("\n  " if k else "")
    write("]\n}\n")


def no_repeated_keys(pairs):
    d = {}
    for k, v in pairs:
        if k in d:
            raise ValueError("the key %r is given twice" % k)
        d[k] = v
    return d


def fill(n, v, out, glyph_bytes):
    t = n["type"]
    if t == "b":
        out += bytes([v])
    elif t == "o":
        out += bytes([1 if v is True else 0 if v is False else v])
    elif t == "i":
        out += struct.pack("<h", v)
    elif t == "w":
        out += struct.pack("<H", v)
    elif t == "l":
        out += struct.pack("<i", v)
    elif t == "c":
        out += bytes([glyph_bytes[v]])
    elif t == "t":
        field = bytearray(n["size"])
        text = v if isinstance(v, str) else v["text"]
        if isinstance(v, dict) and "stored" in v:
            field[1:] = bytes.fromhex(v["stored"])
        chars = bytes(glyph_bytes[c] for c in text)
        if len(chars) > n["count"]:
            raise ValueError("a text over its capacity")
        field[1:1 + len(chars)] = chars
        field[0] = v["length"] if isinstance(v, dict) and "length" in v else len(chars)
        out += field
    elif t == "L":
        bits = bytearray(4)
        for c in v:
            code = ord(c)
            bits[(code - 64) // 8] |= 1 << (code % 8)
        out += bits
    elif t == "O":
        bits = bytearray(n["size"])
        for i in v:
            bits[i // 8] |= 1 << (i % 8)
        out += bits
    elif t == "s":
        out += bytes.fromhex(v)
    elif t == "r":
        for name, _offset, field in n["fields"]:
            fill(field, v[name], out, glyph_bytes)
    elif t == "a":
        e = n["element"]
        if n["names"]:
            for name in n["names"]:
                fill(e, v[name], out, glyph_bytes)
        elif isinstance(v, dict):
            table = bytearray(n["count"])
            for i in v["set"]:
                table[i] = 1
            for i, b in v.get("other", []):
                table[i] = b
            out += table
        else:
            for x in v:
                fill(e, x, out, glyph_bytes)


def load(layout_path, document, out_path):
    glyphs, record = read_layout(layout_path)
    glyph_bytes = {g: i for i, g in enumerate(glyphs)}
    with open(document, encoding="utf-8") as f:
        doc = json.load(f, object_pairs_hook=no_repeated_keys)
    with open(out_path, "wb") as out:
        for r in doc["records"]:
            b = bytearray()
            fill(record, r, b, glyph_bytes)
            assert len(b) == record["size"]
            out.write(b)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "show":
        show(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "load":
        load(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
