/*
 * Turns a --postgres address into settings, and stored rows into the text that COPY reads.
 * ParsePostgresUrl takes the table name out of the address and passes the other parameters on.
 * AppendCopyLine builds one line per row: it checks each present value against its column's type,
 * escapes text, and writes NULL for what does not fit. Nothing here needs a connection or keeps
 * state between calls.
 */
#include "output/postgres_sink.h"

#include <cmath>

#include "io/host_io.h"

namespace vlhost {

namespace {

[[noreturn]] void Bad(const std::string& message) { throw HostError(kExitUsage, message); }

// In COPY's text format a tab ends a field, a newline ends a row and a backslash starts an escape.
// Doubling the backslash also keeps a text of \N from being read as NULL.
void AppendCopyText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': break;  // a text value cannot hold it
      default: out += c;
    }
  }
}

// False when the value does not fit the column's type.
bool AppendCopyValue(std::string& out, const Value& v, ItemType type, std::string& scratch) {
  const bool finite = v.kind != Value::Kind::Double || std::isfinite(v.d);
  switch (type) {
    case ItemType::Integer:
    case ItemType::Int64:
      // The comma appends first and then returns true; the lines below use the same form.
      if (v.kind == Value::Kind::Bool) return out += v.b ? "1" : "0", true;
      // Currency counts ten-thousandths: 120000 is written as 12, while 125000 (12.5) does not fit
      // a whole-number column.
      if (v.kind == Value::Kind::Currency && v.i % 10000 == 0) return out += std::to_string(v.i / 10000), true;
      // A Double is refused here even when it is whole, such as 3.0.
      if (v.kind != Value::Kind::Int) return false;
      break;
    case ItemType::Boolean:
      if (v.kind == Value::Kind::Int) return out += v.i ? "t" : "f", true;
      if (v.kind != Value::Kind::Bool) return false;
      return out += v.b ? "t" : "f", true;
    case ItemType::Float:
      // These are the names PostgreSQL reads for such floats. Finite values go on to the common
      // end below.
      if (v.kind == Value::Kind::Double && !finite) return out += std::isnan(v.d) ? "NaN" : v.d > 0 ? "Infinity" : "-Infinity", true;
      [[fallthrough]];
    case ItemType::Currency:
      // For a Currency column NaN and the infinities end here as misfits; a Float column has
      // already written them.
      if (!finite || (v.kind != Value::Kind::Int && v.kind != Value::Kind::Double && v.kind != Value::Kind::Currency))
        return false;
      break;
    case ItemType::Date:
    case ItemType::Time:
    case ItemType::DateTime: {
      if (v.kind != Value::Kind::Date) return false;
      DateStyle style = type == ItemType::Date ? DateStyle::Date : type == ItemType::Time ? DateStyle::Time : DateStyle::DateTime;
      std::optional<std::string> text = FormatOleDate(v.d, style);
      // A date that cannot be formatted counts as a misfit.
      if (!text) return false;
      out += *text;
      return true;
    }
    case ItemType::Bytes:
    case ItemType::Blob: {
      if (v.kind != Value::Kind::Text) return false;
      static const char kHex[] = "0123456789abcdef";
      out += "\\\\x";  // bytea's hex form, its backslash doubled for COPY
      // Each byte gives two digits, the high half first: "AB" becomes 4142.
      for (unsigned char b : io::Utf16ToAnsi(v.text)) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      return true;
    }
    default:
      if (v.kind == Value::Kind::Unsupported) return false;
      break;
  }
  // Cleared because AppendValue adds to what is there. The text goes through scratch and not
  // straight to out, since it still has to be escaped.
  scratch.clear();
  AppendValue(scratch, v, type);
  AppendCopyText(out, scratch);
  return true;
}

}  // namespace

PostgresSettings ParsePostgresUrl(std::string_view url) {
  PostgresSettings s;
  // The scheme keeps its "://". An address without one gives an empty scheme and is refused just
  // below.
  std::string_view scheme = url.substr(0, url.find("://") == std::string_view::npos ? 0 : url.find("://") + 3);
  if (scheme != "postgresql://" && scheme != "postgres://")
    Bad("bad PostgreSQL address: expected postgresql://[USER@]HOST[:PORT]/DATABASE[?table=NAME]");
  std::string_view rest = url.substr(scheme.size());
  std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  // A colon before the last '@' means a password, one after it a port. The message replaces what
  // stands between the scheme and the '@' with dots.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos)
    Bad("bad PostgreSQL address " + std::string(scheme) + "..." + std::string(rest.substr(at)) +
        ": give the password in --postgres-password-file, PGPASSWORD or ~/.pgpass, not in the address");
  std::size_t q = rest.find('?');
  std::string kept;
  bool tableGiven = false;
  if (q != std::string_view::npos) {
    std::string_view params = rest.substr(q + 1);
    // Takes one parameter per turn. "?table=line1&sslmode=require" sets the table to line1 and
    // keeps "?sslmode=require"; if table= comes twice, the last one wins.
    while (!params.empty()) {
      std::size_t amp = params.find('&');
      std::string_view p = params.substr(0, amp);
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
      if (p.substr(0, 6) == "table=") {
        s.table = std::string(p.substr(6));
        tableGiven = true;
      } else if (p.substr(0, 9) == "password=") {
        Bad("bad PostgreSQL address: give the password in --postgres-password-file, PGPASSWORD or ~/.pgpass, "
            "not in the address");
      } else if (!p.empty()) {
        kept += (kept.empty() ? "?" : "&") + std::string(p);
      }
    }
  }
  // Without table= the default name from PostgresSettings stays and is not checked.
  if (tableGiven && !ValidTableName(s.table))
    Bad("bad PostgreSQL address: table '" + s.table + "' is not a table name (letters, digits, _, one SCHEMA.)");
  s.conninfo = std::string(scheme) + std::string(rest.substr(0, q)) + kept;
  s.shown = s.conninfo;
  return s;
}

// The order is time, host, source, then the items, and must match the column list that COPY is
// given. items needs an entry for every value of the row.
void AppendCopyLine(std::string& out, const StoredRow& row, const std::string& hostName,
                    const std::vector<Column>& items, uint64_t& misfits) {
  out += FormatUtcMs(row.receivedMs);
  out += '\t';
  AppendCopyText(out, hostName);
  out += '\t';
  AppendCopyText(out, row.source);
  std::string scratch;
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    out += '\t';
    const Value& v = row.values[i];
    if (v.absent()) {
      // Written unescaped, so COPY reads NULL. An absent value is no misfit and is not counted.
      out += "\\N";
      continue;
    }
    const std::size_t start = out.size();
    if (!AppendCopyValue(out, v, items[i].type, scratch)) {
      // Cuts the field back to its start, so that \N stands alone in it.
      out.resize(start);
      out += "\\N";
      ++misfits;
    }
  }
  out += '\n';
}

}  // namespace vlhost
