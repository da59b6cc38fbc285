// The Windows build has no PostgreSQL client library: --postgres says so.
#include "output/postgres_sink.h"

#include "io/host_io.h"

namespace vlhost {

// Empty, but defined: the unique_ptr to it needs a complete type where the constructor and
// destructor are compiled.
struct PostgresSink::Conn {};

PostgresSink::PostgresSink(PostgresSettings settings, std::vector<Column> columns, Log log)
    : settings_(std::move(settings)), log_(std::move(log)), copier_(columns), queue_(1) {
  // The constructor always throws, so no object exists for the methods below; they are there to
  // satisfy the linker.
  throw HostError(kExitUsage, "--postgres: this build of vorlane-host has no PostgreSQL client; use the Linux build");
}
PostgresSink::~PostgresSink() = default;
void PostgresSink::Row(std::string_view, RowView) {}
uint64_t PostgresSink::Finish(uint32_t) { return 0; }
PostgresSink::Stats PostgresSink::stats() const { return {}; }
std::string PostgresSink::Summary() const { return {}; }

}  // namespace vlhost
