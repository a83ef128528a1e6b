// The start program: runs Orlune with the production adapters and ends with
// its exit status.

#include "orlune/adapters/wiring/production_adapters.h"
#include "orlune/gui/run.h"

int main(int argc, char** argv) {
    return orlune::gui::run(argc, argv, orlune::adapters::wiring::make_production_adapters());
}
