// The rows of a data call in a compact form, for handing them to another
// thread: a slot of 24 bytes a value, the texts one after another in one
// buffer, the names once.  The thread that calls the module reads the
// module's list into it and frees the list's items at once (while they are
// still in its cache); the thread that writes the rows unpacks them into a
// RowSet of its own.  What goes from one thread to the other, and from one
// core's cache to another's, is then a few bytes a value rather than a
// whole Field each.
//
//   PackedRows packed;
//   packed.KeepOnly({"TEMP"});
//   ReadRows(list, packed);      // sdk_lists.h, on the calling thread; EmptyModuleList(list) after
//   RowSet rows;
//   packed.Unpack(rows);         // on the writer's thread: the same as ReadRows(list, rows)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vorlane/sdk.h>

#include "client/values.h"

namespace vlhost {

class PackedRows {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Keeps the names, so that reading the next call's rows allocates
  // nothing once it has held rows that large.
  void clear();
  // As RowSet::KeepOnly.
  void KeepOnly(std::vector<std::string> names);

  // The next value, of the field at this position of its row; false when
  // the field is not kept.
  bool Add(std::size_t position, std::string_view name, const VlVariant& value);
  void EndRow() { ends_.push_back(static_cast<uint32_t>(slots_.size())); }

  // Into rows, cleared first; their storage is reused.
  void Unpack(RowSet& rows) const;

 private:
  struct Slot {
    uint32_t name;  // in names_
    uint16_t vt;
    uint8_t kind;
    uint8_t b;
    union {
      int64_t i;
      double d;
    };
    uint32_t textAt;
    uint32_t textLength;
  };
  // The name of the field at a position of the row, as last seen there.
  struct Seen {
    bool known = false, keep = false;
    std::string name;
    uint32_t index = 0;  // in names_
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> ends_;  // one past each row's last slot
  std::u16string texts_;
  std::vector<std::string> names_;  // UTF-8
  std::vector<std::string> keep_;
  std::vector<Seen> seen_;  // by position in the row
};

}  // namespace vlhost
