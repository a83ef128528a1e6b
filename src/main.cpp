// The start program: runs Orlune and ends with its exit status.

#include "orlune/gui/run.h"

int main(int argc, char** argv) {
    orlune::gui::exit_process(orlune::gui::run(argc, argv));
}
