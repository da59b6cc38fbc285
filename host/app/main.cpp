// vorlane-host: the reference host for Vorlane plug-in modules.
#include "app/app.h"
#include "io/host_io.h"

int main(int argc, char** argv) {
  return vlhost::RunHost(vlhost::io::Arguments(argc, argv), vlhost::SystemConsole());
}
