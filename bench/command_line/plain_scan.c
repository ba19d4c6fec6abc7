/* The plain C program the command line is held against: it reads a Paradox
 * table's header, walks the block chain with one pread a block, and decodes
 * the fields each task needs, as a C programmer would write it by hand.
 *
 *   plain_scan select TABLE FIELD TEXT SHOW...  rows whose Alpha FIELD is
 *                                               TEXT, the SHOW fields as CSV
 *   plain_scan check TABLE                      every field of every record
 *                                               decoded and checked
 *   plain_scan export TABLE                     every field as CSV
 *   plain_scan copy TABLE OUT                   the records into a new file
 *   plain_scan durable-copy TABLE OUT           the same, written under a
 *                                               temporary name, synced, then
 *                                               renamed and its folder synced
 *
 * Fields are numbered from 1. Unencrypted tables only. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kMaxFields = 256, kBlockHead = 6 };

struct table {
  int fd;
  int record_size, header_size, block_size, first_block, file_blocks, fields;
  unsigned char types[kMaxFields], sizes[kMaxFields];
  int offsets[kMaxFields];
  unsigned char* header;
  unsigned char* block;
};

static unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8u; }
static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void fail(const char* why) {
  fprintf(stderr, "plain_scan: %s\n", why);
  exit(2);
}

static void open_table(struct table* t, const char* path) {
  unsigned char start[0x78];
  t->fd = open(path, O_RDONLY);
  if (t->fd < 0 || pread(t->fd, start, sizeof start, 0) != (ssize_t)sizeof start)
    fail("cannot read the header");
  t->record_size = (int)le16(start);
  t->header_size = (int)le16(start + 2);
  t->block_size = start[5] * 1024;
  t->file_blocks = (int)le16(start + 0x0C);
  t->first_block = (int)le16(start + 0x0E);
  t->fields = (int)le16(start + 0x21);
  if (le32(start + 0x25) != 0 && le32(start + 0x25) != 0xFF00FF00u) fail("an encrypted table");
  if (t->fields <= 0 || t->fields > kMaxFields || t->record_size <= 0 || t->block_size == 0)
    fail("not a table");
  t->header = malloc((size_t)t->header_size);
  if (!t->header || pread(t->fd, t->header, (size_t)t->header_size, 0) != t->header_size)
    fail("cannot read the header");
  const int versioned = (start[4] == 0 || start[4] == 2) && start[0x39] >= 5;
  const unsigned char* list = t->header + (versioned ? 0x78 : 0x58);
  int offset = 0;
  for (int i = 0; i < t->fields; ++i) {
    t->types[i] = list[2 * i];
    t->sizes[i] = list[2 * i + 1];
    t->offsets[i] = offset;
    offset += t->sizes[i];
  }
  if (offset != t->record_size) fail("the fields do not add up to the record");
  t->block = malloc((size_t)t->block_size);
  if (!t->block) fail("out of memory");
}

/* Reads the next block of the chain into t->block; its record count, or -1 at the end. */
static int next_block(struct table* t, int* number) {
  if (*number == 0 || *number > t->file_blocks) return -1;
  const off_t at = (off_t)t->header_size + (off_t)(*number - 1) * t->block_size;
  if (pread(t->fd, t->block, (size_t)t->block_size, at) < kBlockHead) fail("a block is cut short");
  *number = (int)le16(t->block);
  const int used = (int16_t)le16(t->block + 4);
  const int rows = used < 0 ? 0 : used / t->record_size + 1;
  if (kBlockHead + rows * t->record_size > t->block_size) fail("a block claims too many rows");
  return rows;
}

/* Big-endian with the sign bit flipped; all zero bytes are a blank. */
static int blank(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return 0;
  return 1;
}
static int64_t signed_of(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  v ^= (uint64_t)1 << (8 * n - 1);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~(uint64_t)0 << (8 * n);
  return (int64_t)v;
}
static double double_of(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  v = (v >> 63) ? v ^ ((uint64_t)1 << 63) : ~v;
  double d;
  memcpy(&d, &v, sizeof d);
  return d;
}

static void civil_from_days(int64_t days, int* y, int* m, int* d) {
  /* Day 1 is 1 January of year 1; counted here from 1970-01-01. */
  int64_t z = days - 719163 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = (int)(doy - (153 * mp + 2) / 5 + 1);
  *m = (int)(mp < 10 ? mp + 3 : mp - 9);
  *y = (int)(yoe + era * 400 + (*m <= 2));
}

/* One field as CSV text (lines end in CR LF, as RFC 4180 has them): text quoted where it must be, Latin-1 bytes as UTF-8. */
static void put_field(const struct table* t, int f, const unsigned char* p, FILE* out) {
  const int n = t->sizes[f];
  if (t->types[f] == 0x01) {
    const unsigned char* end = memchr(p, 0, (size_t)n);
    const int len = end ? (int)(end - p) : n;
    const int quote = memchr(p, ',', (size_t)len) || memchr(p, '"', (size_t)len);
    if (quote) putc_unlocked('"', out);
    for (int i = 0; i < len; ++i) {
      if (p[i] < 0x80) {
        if (p[i] == '"') putc_unlocked('"', out);
        putc_unlocked(p[i], out);
      } else {
        putc_unlocked(0xC0 | p[i] >> 6, out);
        putc_unlocked(0x80 | (p[i] & 0x3F), out);
      }
    }
    if (quote) putc_unlocked('"', out);
    return;
  }
  if (blank(p, n)) return;
  int y, m, d;
  switch (t->types[f]) {
    case 0x03: case 0x04: case 0x16:
      fprintf(out, "%lld", (long long)signed_of(p, n));
      break;
    case 0x02:
      civil_from_days(signed_of(p, 4), &y, &m, &d);
      fprintf(out, "%04d-%02d-%02d", y, m, d);
      break;
    case 0x05: case 0x06:
      fprintf(out, "%.15g", double_of(p));
      break;
    case 0x09:
      fputs(p[0] == 0x81 ? "true" : "false", out);
      break;
    default:
      break;
  }
}

/* Whether a field's bytes can be a value of its type. */
static int sound_field(const struct table* t, int f, const unsigned char* p) {
  const int n = t->sizes[f];
  switch (t->types[f]) {
    case 0x01: {
      const unsigned char* end = memchr(p, 0, (size_t)n);
      return !end || blank(end, n - (int)(end - p));
    }
    case 0x02: {
      if (blank(p, 4)) return 1;
      const int64_t days = signed_of(p, 4);
      int y, m, d;
      if (days < 1) return 0;
      civil_from_days(days, &y, &m, &d);
      return y <= 9999;
    }
    case 0x05: case 0x06: {
      if (blank(p, 8)) return 1;
      const double v = double_of(p);
      return v == v;
    }
    case 0x09:
      return p[0] == 0 || p[0] == 0x80 || p[0] == 0x81;
    case 0x14: {
      if (blank(p, 4)) return 1;
      const int64_t ms = signed_of(p, 4);
      return ms >= 0 && ms < 86400000;
    }
    default:
      return 1;
  }
}

static void put_names(const struct table* t, const int* fields, int count, FILE* out) {
  /* The names follow the field list: types, a table name pointer, field name pointers,
   * the table name, then the names one after another. */
  const int versioned = t->header[0x39] >= 5 && (t->header[4] == 0 || t->header[4] == 2);
  const unsigned char* p = t->header + (versioned ? 0x78 : 0x58) + 2 * t->fields + 4 +
                           4 * t->fields + (t->header[0x39] >= 12 ? 261 : 79);
  const char* names[kMaxFields];
  for (int i = 0; i < t->fields; ++i) {
    names[i] = (const char*)p;
    p += strlen((const char*)p) + 1;
  }
  for (int i = 0; i < count; ++i) fprintf(out, "%s%s", i ? "," : "", names[fields[i]]);
  fputs("\r\n", out);
}

static int select_rows(struct table* t, int field, const char* text, const int* shown, int count) {
  const size_t len = strlen(text);
  if (t->types[field] != 0x01 || (int)len > t->sizes[field]) fail("compare one Alpha field");
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  put_names(t, shown, count, stdout);
  int number = t->first_block;
  for (int rows; (rows = next_block(t, &number)) >= 0;) {
    for (int r = 0; r < rows; ++r) {
      const unsigned char* rec = t->block + kBlockHead + r * t->record_size;
      const unsigned char* p = rec + t->offsets[field];
      if (memcmp(p, text, len) != 0 || ((int)len < t->sizes[field] && p[len] != 0)) continue;
      for (int i = 0; i < count; ++i) {
        if (i) putc_unlocked(',', stdout);
        put_field(t, shown[i], rec + t->offsets[shown[i]], stdout);
      }
      fputs("\r\n", stdout);
    }
  }
  return fflush(stdout) == 0 ? 0 : 2;
}

static int check_rows(struct table* t) {
  long long records = 0, bad = 0;
  int blocks = 0;
  int number = t->first_block;
  for (int rows; (rows = next_block(t, &number)) >= 0; ++blocks) {
    for (int r = 0; r < rows; ++r, ++records) {
      const unsigned char* rec = t->block + kBlockHead + r * t->record_size;
      for (int f = 0; f < t->fields; ++f)
        if (!sound_field(t, f, rec + t->offsets[f])) {
          printf("block %d, record %lld, field %d: not a value of its type\n", blocks + 1,
                 records + 1, f + 1);
          ++bad;
        }
    }
  }
  printf("%lld records in %d blocks: %s\n", records, blocks, bad ? "damaged" : "sound");
  return bad ? 1 : 0;
}

static int export_rows(struct table* t) {
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int all[kMaxFields];
  for (int f = 0; f < t->fields; ++f) all[f] = f;
  put_names(t, all, t->fields, stdout);
  int number = t->first_block;
  for (int rows; (rows = next_block(t, &number)) >= 0;) {
    for (int r = 0; r < rows; ++r) {
      const unsigned char* rec = t->block + kBlockHead + r * t->record_size;
      for (int f = 0; f < t->fields; ++f) {
        if (f) putc_unlocked(',', stdout);
        put_field(t, f, rec + t->offsets[f], stdout);
      }
      fputs("\r\n", stdout);
    }
  }
  return fflush(stdout) == 0 ? 0 : 2;
}

/* The header as it is, then the records block by block in chain order, the
 * blocks numbered afresh. Synced before it is closed when `durable`. */
static int copy_rows(struct table* t, const char* path, int durable) {
  const int out = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) fail("cannot make the copy");
  unsigned char* fresh = calloc(1, (size_t)t->block_size);
  if (!fresh) fail("out of memory");
  const int per = (t->block_size - kBlockHead) / t->record_size;
  int written = 0, filled = 0;
  long long records = 0;
  off_t at = t->header_size;
  int number = t->first_block;
  for (int rows; (rows = next_block(t, &number)) >= 0;) {
    for (int r = 0; r < rows; ++r, ++records) {
      memcpy(fresh + kBlockHead + filled * t->record_size,
             t->block + kBlockHead + r * t->record_size, (size_t)t->record_size);
      if (++filled < per) continue;
      ++written;
      fresh[0] = (unsigned char)(written + 1);
      fresh[1] = (unsigned char)((written + 1) >> 8);
      fresh[2] = (unsigned char)(written - 1);
      fresh[3] = (unsigned char)((written - 1) >> 8);
      const int used = (filled - 1) * t->record_size;
      fresh[4] = (unsigned char)used;
      fresh[5] = (unsigned char)(used >> 8);
      if (pwrite(out, fresh, (size_t)t->block_size, at) != t->block_size) fail("cannot write");
      at += t->block_size;
      filled = 0;
      memset(fresh, 0, (size_t)t->block_size);
    }
  }
  if (filled > 0) {
    ++written;
    fresh[2] = (unsigned char)(written - 1);
    fresh[3] = (unsigned char)((written - 1) >> 8);
    const int used = (filled - 1) * t->record_size;
    fresh[4] = (unsigned char)used;
    fresh[5] = (unsigned char)(used >> 8);
    if (pwrite(out, fresh, (size_t)t->block_size, at) != t->block_size) fail("cannot write");
  } else if (written > 0) {
    /* The last full block names no next one. */
    const unsigned char none[2] = {0, 0};
    if (pwrite(out, none, 2, at - t->block_size) != 2) fail("cannot write");
  }
  unsigned char* h = t->header;
  h[0x06] = (unsigned char)records;
  h[0x07] = (unsigned char)(records >> 8);
  h[0x08] = (unsigned char)(records >> 16);
  h[0x09] = (unsigned char)(records >> 24);
  h[0x0A] = h[0x0C] = (unsigned char)written;
  h[0x0B] = h[0x0D] = (unsigned char)(written >> 8);
  h[0x0E] = written > 0;
  h[0x0F] = 0;
  h[0x10] = (unsigned char)written;
  h[0x11] = (unsigned char)(written >> 8);
  if (pwrite(out, h, (size_t)t->header_size, 0) != t->header_size ||
      (durable && fsync(out) != 0) || close(out) != 0)
    fail("cannot write");
  return 0;
}

/* The copy as a careful program makes it: whole and durable before it has
 * its name, and the name durable too. */
static int durable_copy(struct table* t, const char* path) {
  char part[4096], folder[4096];
  if (snprintf(part, sizeof part, "%s.part", path) >= (int)sizeof part) fail("a path too long");
  copy_rows(t, part, 1);
  if (rename(part, path) != 0) fail("cannot name the copy");
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (slash) *slash = 0; else strcpy(folder, ".");
  const int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) fail("cannot sync the folder");
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: plain_scan select|check|export|copy|durable-copy TABLE ...");
  struct table t;
  open_table(&t, argv[2]);
  if (!strcmp(argv[1], "check")) return check_rows(&t);
  if (!strcmp(argv[1], "export")) return export_rows(&t);
  if (!strcmp(argv[1], "copy") && argc == 4) return copy_rows(&t, argv[3], 0);
  if (!strcmp(argv[1], "durable-copy") && argc == 4) return durable_copy(&t, argv[3]);
  if (!strcmp(argv[1], "select") && argc >= 5) {
    int shown[kMaxFields];
    const int count = argc - 5;
    if (count > kMaxFields) fail("too many fields");
    for (int i = 0; i < count; ++i) {
      shown[i] = atoi(argv[5 + i]) - 1;
      if (shown[i] < 0 || shown[i] >= t.fields) fail("no such field");
    }
    const int field = atoi(argv[3]) - 1;
    if (field < 0 || field >= t.fields) fail("no such field");
    return select_rows(&t, field, argv[4], shown, count);
  }
  fail("usage: plain_scan select|check|export|copy|durable-copy TABLE ...");
  return 2;
}
