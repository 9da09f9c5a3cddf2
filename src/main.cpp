#include "app/run.h"
#include "host/qt/qt_host_builder.h"

int main(int argc, char** argv) {
  velunor::host::qt::QtHostBuilder builder(argc, argv);
  velunor::app::run(builder);
}
